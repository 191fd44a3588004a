/*
 * Keeps named values in one INI file per key and program, with no state between calls but the file
 * itself. Every read loads and parses the whole file. Every write or removal parses it, edits the
 * sections in memory and writes the formatted text to a temporary file that is renamed over the
 * old one. Parse keeps each line it cannot use as a raw entry, so that Format writes it back
 * unchanged. Values pass through Encode on writing and Decode on reading so that any bytes survive
 * the round trip, and section and value names compare without ASCII case.
 */
#include "platform/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {
namespace {

// A value, or a line that is not one (kept as it stands, so that a rewrite
// loses nothing of a damaged file).
struct Entry {
    std::string name;
    std::string value;  // decoded
    // A raw entry keeps the whole original line in value with an empty name, and Format writes it
    // back as it was.
    bool raw = false;
};
// Sections keep file order. A header repeated in the file gives a second Section, which Find also
// searches but Update never edits.
struct Section {
    std::string name;
    std::vector<Entry> entries;
    bool headerless = false;  // lines before the first section header
};
using IniData = std::vector<Section>;

// Compares ASCII letters without case and every other byte exactly, so names in UTF-8 match only
// byte for byte; tolower only ever sees values below 0x80.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80) {
            if (std::tolower(x) != std::tolower(y)) return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

// Only blanks and tabs count as blanks here; an all-blank text gives an empty string.
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A value needs quotes when Decode would otherwise change it or when it would split the line.
// Decode trims blanks and tabs and strips surrounding quotes, and a line feed would end the line.
// Example: " a" unquoted would read back as "a".
bool NeedsQuotes(const std::string& v) {
    if (!v.empty() && (v.front() == '"' || v.front() == ' ' || v.back() == ' ' || v.front() == '\t' || v.back() == '\t')) return true;
    for (unsigned char c : v) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Inside quotes, backslash and quote are escaped so that Decode finds the true closing quote.
// Other control bytes without a short escape become a backslash, x and two upper-case hex digits.
// A value that needs no quotes is written as it is, backslashes included, since Decode leaves
// unquoted text alone.
std::string Encode(const std::string& v) {
    if (!NeedsQuotes(v)) return v;
    std::string out = "\"";
    for (unsigned char c : v) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Value of one hex digit, or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Unescapes the trimmed text only when it has at least two characters and both starts and ends
// with a quote, so a lone quote stays as it is.
std::string Decode(const std::string& raw) {
    std::string v = Trim(raw);
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return v;
    std::string in = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A backslash as the last character inside the quotes is kept literally.
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        char n = in[++i];
        switch (n) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'x':
            // Needs two hex digits after the x; otherwise the backslash and x are kept and the
            // characters after them are read as plain text.
            if (i + 2 < in.size() && HexDigit(in[i + 1]) >= 0 && HexDigit(in[i + 2]) >= 0) {
                out += static_cast<char>(HexDigit(in[i + 1]) * 16 + HexDigit(in[i + 2]));
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        default: out += n; break;  // \\, \" and anything else: the character itself
        }
    }
    return out;
}

// Splits on line feeds and drops a trailing carriage return, so CRLF and LF files both parse.
// Blank lines are dropped and so vanish on the next rewrite.
IniData Parse(const std::string& text) {
    IniData data;
    std::size_t pos = 0;
    Section* current = nullptr;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = Trim(line);
        if (t.empty()) continue;
        // A header is a trimmed line that starts with '[' and holds a ']'. Its name is the trimmed
        // text up to the first ']', and anything after that is ignored. Example: "[ Main ] x"
        // names section "Main".
        if (t[0] == '[' && t.find(']') != std::string::npos) {
            data.push_back(Section{Trim(t.substr(1, t.find(']') - 1)), {}, false});
            current = &data.back();
            continue;
        }
        // Lines before any header go into one headerless section, and all of them are kept raw, so
        // Find and Update never see them as values.
        if (!current) {
            data.push_back(Section{"", {}, true});
            current = &data.back();
        }
        // The name is cut at the first '=', so an '=' inside a value stays in the value.
        std::size_t eq = line.find('=');
        std::string name = eq == std::string::npos ? "" : Trim(line.substr(0, eq));
        if (current->headerless || name.empty() || t[0] == ';' || t[0] == '#') {
            current->entries.push_back(Entry{"", line, true});  // comment or damaged line
            continue;
        }
        std::string value = Decode(line.substr(eq + 1));
        // A name repeated in one section keeps the place of its first entry and the value of its
        // last one. Example: a=1 then A=2 leaves one entry a with value 2.
        bool replaced = false;
        for (Entry& e : current->entries) {
            if (!e.raw && SameName(e.name, name)) {
                e.value = value;
                replaced = true;
            }
        }
        if (!replaced) current->entries.push_back(Entry{name, value, false});
    }
    return data;
}

// Sections with no entries are left out, header included. Sections are separated by one empty
// line, and every line ends in CRLF.
std::string Format(const IniData& data) {
    std::string out;
    for (const Section& s : data) {
        if (s.entries.empty()) continue;
        if (!out.empty()) out += "\r\n";
        if (!s.headerless) out += "[" + s.name + "]\r\n";
        for (const Entry& e : s.entries) {
            out += e.raw ? e.value : e.name + "=" + Encode(e.value);
            out += "\r\n";
        }
    }
    return out;
}

// Reads in binary so that carriage returns reach Parse unchanged; false only when the file cannot
// be opened.
bool ReadWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

// Creates each prefix of the path that ends at a '/', then the whole path, and accepts ones that
// already exist. Example: "/a/b" tries "/a" and then "/a/b", skipping the empty prefix before the
// leading slash.
bool MakeFolders(const std::string& path) {
    std::string built;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        built = path.substr(0, slash);
        if (!built.empty() && ::mkdir(built.c_str(), 0777) != 0 && errno != EEXIST) return false;
        pos = slash + 1;
    }
    return true;
}

// Writes to a temporary file beside the target, named with the process id, and then renames it
// over the target, so a reader sees either the whole old file or the whole new one.
bool WriteAtomically(const std::string& path, const std::string& text) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!MakeFolders(folder)) return false;
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    // Retries an interrupted write and goes on after a partial one until every byte is written.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushes the data to disk before the rename makes the new file visible under the target's
    // name.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    // On any failure the temporary file is removed and the target is left untouched.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The new name reaches the disk with the folder.
    return platform::SyncParentFolder(path);
}

// Names are stored as given, and Parse trims them, splits at '=' and treats a leading '[' as a
// header. A name with outer blanks, '[', ']', '=' or a control character could therefore not be
// read back.
bool ValidName(const std::string& n) {
    if (Trim(n).empty() || Trim(n) != n) return false;
    for (unsigned char c : n) {
        if (c < 0x20 || c == '[' || c == ']' || c == '=' || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

// XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise the base is HOME/.config, or
// ./.config when HOME is unset or empty.
std::string Settings::FilePath() const {
    if (key_.empty() || program_.empty()) return "";
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    // The key and program become single path components.
    auto component = [](std::string s) {
        // Slashes and backslashes become '_', and "." or ".." becomes "_", so each name stays one
        // folder level. Example: key "a/b" and program ".." give base/a_b/_.ini.
        for (char& c : s) {
            if (c == '/' || c == '\\') c = '_';
        }
        if (s == "." || s == "..") s = "_";
        return s;
    };
    return base + "/" + component(key_) + "/" + component(program_) + ".ini";
}

// Reads and parses the whole file on each call. Sections are searched in file order, so a repeated
// header is searched as well when the first one lacks the name. The headerless part never yields a
// value.
std::optional<std::string> Settings::Find(const std::string& section, const std::string& name) const {
    std::string path = FilePath();
    std::string text;
    if (path.empty() || !ReadWhole(path, text)) return std::nullopt;
    IniData data = Parse(text);
    for (const Section& s : data) {
        if (s.headerless || !SameName(s.name, section)) continue;
        for (const Entry& e : s.entries) {
            if (!e.raw && SameName(e.name, name)) return e.value;
        }
    }
    return std::nullopt;
}

std::string Settings::ReadString(const std::string& section, const std::string& name,
                                 const std::string& def) const {
    return Find(section, name).value_or(def);
}

// Decode has already trimmed the stored text, but a quoted value can still hold blanks, so blanks
// and tabs are skipped on both sides of the number. Examples: " -7 " gives -7, while "12x" and ""
// give the default.
int Settings::ReadInt(const std::string& section, const std::string& name, int def) const {
    auto v = Find(section, name);
    if (!v) return def;
    const char* s = v->c_str();
    while (*s == ' ' || *s == '\t') ++s;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(s, &end, 10);
    // The range check matters where long is wider than int: there 3000000000 parses without ERANGE
    // but exceeds INT_MAX.
    if (end == s || errno == ERANGE || n < INT_MIN || n > INT_MAX) return def;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return def;
    return static_cast<int>(n);
}

namespace {

// Names are checked before any file access. A missing or unreadable file starts from no sections.
// A null value removes the name.
bool Update(const std::string& path, const std::string& section, const std::string& name,
            const std::string* value) {
    if (path.empty() || !ValidName(section) || !ValidName(name)) return false;
    std::string text;
    IniData data;
    if (ReadWhole(path, text)) data = Parse(text);
    Section* target = nullptr;
    // Only the first section with the name is edited.
    for (Section& s : data) {
        if (!s.headerless && SameName(s.name, section)) {
            target = &s;
            break;
        }
    }
    if (!value) {
        // Removing from an absent section writes nothing and succeeds.
        if (!target) return true;
        // Every entry of that name goes. If the section ends up empty, Format leaves it out,
        // header and all.
        std::erase_if(target->entries, [&](const Entry& e) { return !e.raw && SameName(e.name, name); });
    } else {
        if (!target) {
            // A new section goes at the end of the file, with the name as given.
            data.push_back(Section{section, {}, false});
            target = &data.back();
        }
        bool set = false;
        for (Entry& e : target->entries) {
            if (!e.raw && SameName(e.name, name)) {
                e.value = *value;
                set = true;
            }
        }
        // A new name goes after the section's existing entries.
        if (!set) target->entries.push_back(Entry{name, *value, false});
    }
    // The file is rewritten even when nothing changed, as when an absent name is removed. The
    // rewrite also drops blank lines and ends every line in CRLF.
    return WriteAtomically(path, Format(data));
}

}  // namespace

// An empty FilePath makes Update fail, so a write before key and program are set returns false.
bool Settings::WriteString(const std::string& section, const std::string& name, const std::string& value) {
    return Update(FilePath(), section, name, &value);
}

// Stored as decimal text, which ReadInt parses back.
bool Settings::WriteInt(const std::string& section, const std::string& name, int value) {
    return WriteString(section, name, std::to_string(value));
}

bool Settings::Remove(const std::string& section, const std::string& name) {
    return Update(FilePath(), section, name, nullptr);
}

}  // namespace platform
