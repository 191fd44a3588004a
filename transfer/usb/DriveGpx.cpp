/*
 * Finds, through an XML handler, the byte ranges of a GPX file's head, of its elements of one kind
 * and of its root end tag, and copies those ranges out unchanged. ReadDriveGpx extracts these from
 * the unit's Current.gpx into an output file. WriteDriveGpx checks that the input is GPX holding
 * the chosen elements, removes Temp files older than Current.gpx, and writes the input whole under
 * the first free Temp name. Whole files are read through TransferFile and written through
 * platform::AtomicFile, and each failure becomes a message in `error`.
 */
#include "transfer/usb/DriveGpx.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "common/CLocale.h"
#include "common/XmlReader.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "transfer/common/TransferFile.h"

namespace {

// The tags are matched against element names; the names appear in the "File does not contain"
// message.
constexpr GpxElement kWaypoints{"wpt", "USR Waypoints"};
constexpr GpxElement kRoutes{"rte", "Routes"};
constexpr GpxElement kTracks{"trk", "Tracks"};

bool IsDataElement(std::string_view name) { return name == "wpt" || name == "rte" || name == "trk"; }

// Where a GPX file's head ends, its elements of one kind and its root's end tag lie.
class GpxLayout : public XmlHandler {
public:
    explicit GpxLayout(std::string_view tag) : tag_(tag) {}

    std::string root;
    size_t headEnd = 0, closeBegin = 0, closeEnd = 0;
    std::vector<std::pair<size_t, size_t>> elements;

    void StartElement(const XmlElement& e) override {
        // headEnd starts at the end of the root's start tag, so a file whose first child is data
        // keeps only that start tag as its head.
        if (e.depth == 1) {
            root = e.name;
            headEnd = e.contentBegin;
        } else if (e.depth == 2 && IsDataElement(e.name)) {
            // Set when a data element starts, so that element's own end, and every later child, no
            // longer extends the head.
            dataSeen_ = true;
        }
    }
    void EndElement(const XmlElement& e, std::string_view) override {
        if (e.depth == 1) {
            // From the end of the root's content to the end of the root element, which is the span
            // of the end tag copied last.
            closeBegin = e.contentEnd;
            closeEnd = e.end;
        } else if (e.depth == 2 && e.name == tag_) {
            // For tag "rte", a file holding metadata, wpt, rte, wpt gives a head through
            // "</metadata>" followed by the single rte range; the wpt elements are left out.
            elements.emplace_back(e.begin, e.end);
        } else if (e.depth == 2 && !dataSeen_ && e.name != "extensions") {
            headEnd = e.end;
        }
    }

private:
    std::string_view tag_;
    bool dataSeen_ = false;
};

// The layout of a GPX text; false with the message when it is not well-formed XML or not GPX.
bool ReadGpxLayout(const std::string& text, GpxLayout& layout, std::string& error) {
    std::string why;
    if (!ReadXml(text, layout, why)) {
        error = "not well-formed XML (" + why + ")";
        return false;
    }
    // Checked only after a successful parse, so well-formed XML with another root is refused by
    // name.
    if (layout.root != "gpx") {
        error = "not a GPX file (its root element is " + layout.root + ")";
        return false;
    }
    return true;
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
    TransferFile file;
    if (!file.OpenRead(path)) {
        error = StringFormatC("Unable to Open '%s' for reading", path.c_str());
        return false;
    }
    const int64_t size = file.Size();
    // A negative size gives an empty buffer, and the check below turns it into a read error. A
    // short read is an error too.
    text.assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size < 0 || file.Read(text.data(), text.size()) != text.size()) {
        error = StringFormatC("Unable to read '%s'", path.c_str());
        return false;
    }
    return true;
}

bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
    platform::AtomicFile out;
    if (!out.Open(path, platform::AtomicFile::Start::Empty)) {
        // EIO stands in when errno is 0, so the message never reports success as its reason.
        error = StringFormatC("Unable to Open '%s' for writing: %s", path.c_str(), std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    if (out.Write(text.data(), text.size()) && out.Commit()) return true;
    // AtomicFile's own error number comes first, then errno, then EIO. The file is abandoned
    // before the error is returned.
    const int reason = out.ErrorNumber() != 0 ? out.ErrorNumber() : errno != 0 ? errno : EIO;
    out.Abandon();
    error = StringFormatC("Unable to write '%s': %s", path.c_str(), std::strerror(reason));
    return false;
}

// The modification time in nanoseconds; false when the file is missing.
bool ModifiedAt(const std::string& path, long long& at) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Whole nanoseconds, so the age check in WriteDriveGpx also tells apart writes within the same
    // second.
    at = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

std::string TempName(const std::string& folder, int n) {
    // n = 0 gives "/Temp.gpx" and n = 3 gives "/Temp3.gpx".
    return folder + (n == 0 ? std::string("/Temp.gpx") : StringFormatC("/Temp%d.gpx", n));
}

}  // namespace

const GpxElement* GpxElementOf(int database) {
    switch (database) {
        case 1: return &kWaypoints;
        case 2: return &kRoutes;
        case 5: return &kTracks;
        default: return nullptr;
    }
}

bool ExtractGpxElements(const std::string& current, const GpxElement& element, std::string& out, std::string& error) {
    GpxLayout layout(element.tag);
    if (!ReadGpxLayout(current, layout, error)) return false;
    // The output is the head bytes, then each chosen element in document order, then the end tag.
    // Text between the elements is not copied.
    out.assign(current, 0, layout.headEnd);
    for (const auto& [begin, end] : layout.elements) out.append(current, begin, end - begin);
    out.append(current, layout.closeBegin, layout.closeEnd - layout.closeBegin);
    return true;
}

bool ReadDriveGpx(const std::string& current, const GpxElement& element, const std::string& output,
                  std::string& error) {
    std::string text, out;
    // The resolved path is used both for the read and in the messages.
    const std::string path = platform::ResolveCase(current);
    if (!ReadWhole(path, text, error)) return false;
    if (!ExtractGpxElements(text, element, out, error)) {
        error = StringFormatC("Unable to read '%s': ", path.c_str()) + error;
        return false;
    }
    return WriteWhole(output, out, error);
}

bool WriteDriveGpx(const std::string& folder, const GpxElement& element, const std::string& input,
                   std::string& written, std::string& error) {
    std::string text;
    if (!ReadWhole(input, text, error)) return false;
    GpxLayout layout(element.tag);
    if (!ReadGpxLayout(text, layout, error)) {
        error = StringFormatC("Unable to read '%s': ", input.c_str()) + error;
        return false;
    }
    // An input without the chosen element is refused before anything in the unit's folder is
    // touched.
    if (layout.elements.empty()) {
        error = StringFormatC("File does not contain %s", element.name);
        return false;
    }
    const std::string current = platform::ResolveCase(folder + "/Current.gpx");
    long long currentAt = 0;
    // Without Current.gpx there is no age to compare with, and the missing file is reported as an
    // open failure.
    if (!ModifiedAt(current, currentAt)) {
        error = StringFormatC("Unable to Open '%s' for reading", current.c_str());
        return false;
    }
    // Temporaries the unit has had since it last wrote Current.gpx.
    long long at = 0;
    // The scan stops at the first missing number. With Temp.gpx newer and Temp1.gpx older than
    // Current.gpx, only Temp1.gpx is removed, and the loop below then picks Temp1.gpx as the new
    // name.
    for (int n = 0; ModifiedAt(platform::ResolveCase(TempName(folder, n)), at); ++n) {
        if (at < currentAt) platform::RemoveQuietly(platform::ResolveCase(TempName(folder, n)));
    }
    int n = 0;
    while (platform::FileExists(TempName(folder, n))) ++n;
    written = TempName(folder, n);
    // The whole input text is written, not only its chosen elements.
    return WriteWhole(written, text, error);
}
