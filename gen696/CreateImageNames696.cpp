#include "gen696/CreateImageNames696.h"

#include <algorithm>
#include <cstring>

#include "common/CLocale.h"
#include "gen/api/RecordCoding.h"
#include "gen/api/Database.h"
#include "gen/api/App.h"
#include "gen/api/Model.h"
#include "gen696/ImageFile696.h"
#include "gen696/SectionFile696.h"
#include "gen696/PointIndexes696.h"

namespace ci696 {

namespace {

constexpr int kSectionNames = 3;
constexpr uint32_t kLongestLetterBits = 9;   // the escape and five bits

bool RemoveUnusedNames(const OperationContext& c) { return !c.settings || c.settings->optimise; }

// The first 8 bytes of a text (zeros after its end), most significant first: ordering by it
// and then by the text is ordering by the text.
uint64_t TextKey(const char* text) {
    uint64_t key = 0;
    int k = 0;
    for (; k < 8 && text[k]; ++k) key = key << 8 | static_cast<uint8_t>(text[k]);
    return key << (8 * (8 - k) % 64);
}

bool SameText(const NamesPhase::KeptName& a, const NamesPhase::KeptName& b) {
    return a.key == b.key && a.key2 == b.key2 && std::strcmp(a.text, b.text) == 0;
}

// The order of the names table: by the text.
bool TextBefore(const NamesPhase::KeptName& a, const NamesPhase::KeptName& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.key2 != b.key2) return a.key2 < b.key2;
    return std::strcmp(a.text, b.text) < 0;
}

}  // namespace

StepStatus NamesPhase::Scan(OperationContext& c, WholeCalls& whole) {
    if (c.calls > 0 && whole.Until() != 0) return whole.Answer(c);
    if (c.calls == 0) {
        scanned_ = load_.Take();
        dbif_close<NameRecord>();   // the texts are kept; a closed file gives its cached pages back
        nameTexts_.reserve(scanned_.size());
        if (SerialsAlwaysPass(scanned_, [](const NameRecord& rec) { return rec.nsno; })) {
            // Checked once for the highest: Take then checks none.
            int32_t highest = highestName_;
            for (const NameRecord& rec : scanned_) highest = std::max(highest, rec.nsno);
            if (highest > highestName_) {
                CheckRecordSerial(kFileNames, highest);
                highestName_ = highest;
            }
            for (const NameRecord& rec : scanned_) Take(rec);
            const auto count = static_cast<uint32_t>(scanned_.size());
            EndScan();
            Table<NameRecord>().swap(scanned_);
            return whole.Done(c, count);
        }
    }
    if (c.calls >= scanned_.size()) {
        EndScan();
        Table<NameRecord>().swap(scanned_);
        return StepStatus::Next;
    }
    Take(scanned_[c.calls]);
    return StepStatus::Again;
}

void NamesPhase::Take(const NameRecord& rec) {
    ++nameCount_;
    if (rec.nsno > highestName_) {
        CheckRecordSerial(kFileNames, rec.nsno);   // the name table has a place for each serial
        highestName_ = rec.nsno;
    }
    NameText& t = nameTexts_.emplace_back();
    std::memcpy(t.text, rec.nname, sizeof t.text);
    t.text[sizeof t.text - 1] = 0;
    t.nsno = rec.nsno;
    if (blankName_ < 0 && t.text[std::strspn(t.text, " ")] == 0) blankName_ = rec.nsno;
}

void NamesPhase::EndScan() {
    nsocc_.assign(static_cast<size_t>(highestName_ + 1), 0);
    // The texts stay as they are from here: they are put in order while the names are flagged.
    sorting_.Start([this] { SortAll(); });
}

// Keeps the blank name in the table, for the pointer that stands for "no name" points at it.
void NamesPhase::KeepBlank() {
    if (blankName_ >= 0) {
        nsocc_[static_cast<size_t>(blankName_)] = 1;
    } else {
        needBlank_ = true;
    }
}

void NamesPhase::Beyond(uint32_t number, const char* kind) {
    ProgramError(StringFormatC("Program error: %s value (%d) too large", kind, static_cast<int>(number)));
}

void NamesPhase::Flag(uint32_t number, const char* kind) {
    if (!FlagPoint(number == kNoNameNumber696 ? -1 : static_cast<int32_t>(number))) Beyond(number, kind);
}

bool NamesPhase::FlagPoint(int32_t number) {
    if (number < 0 || static_cast<uint32_t>(number) == kNoNameNumber696) {
        KeepBlank();
        return true;
    }
    if (number > highestName_) return false;
    nsocc_[static_cast<size_t>(number)] = 1;
    return true;
}

StepStatus NamesPhase::FlagSectionFile(OperationContext& c, const SectionFileDecl696& decl) {
    const GenResult visited = VisitDatRecords696(
        DbFolder(c), decl, {29, 33, 39, 40}, [this](int section, const uint8_t* rec, size_t size) {
            if (section == 29 && size >= 9) Flag(rec[6] | (rec[7] << 8) | (rec[8] << 16), "FSS name");
            if (section == 33 && size >= 19) Flag(rec[10] | (rec[11] << 8) | (rec[18] << 16), "TCC name");
            if ((section == 39 || section == 40) && size >= 27) {
                Flag(rec[21] | (rec[22] << 8) | (rec[23] << 16), "controller name");
                Flag(rec[24] | (rec[25] << 8) | (rec[26] << 16), "airspace name");
            }
        });
    if (!visited) return Abort(c, Framed(visited.text));
    return StepStatus::Next;
}

NamesPhase::KeptName NamesPhase::KeptNameOf(const char* text, int32_t serial) {
    return {TextKey(text), strnlen(text, 8) == 8 ? TextKey(text + 8) : 0, text, serial};
}

// By the first 8 bytes (two passes of the word sort, the low half first), then each run of the
// same first 8 bytes by the rest.
void NamesPhase::Sort(Table<KeptName>* names) {
    Table<KeptName>& list = *names;
    const uint32_t n = static_cast<uint32_t>(list.size());
    SortWords696 words;
    words.reserve(n);
    for (uint32_t i = 0; i < n; ++i) words.push_back((list[i].key & 0xFFFFFFFF) << 32 | i);
    SortWordsByKey696(&words);
    for (uint64_t& w : words) {
        const auto i = static_cast<uint32_t>(w);
        w = (list[i].key >> 32) << 32 | i;
    }
    SortWordsByKey696(&words);
    // Each place j takes the name at index words[j], cycle by cycle in place.
    std::vector<bool> placed(n, false);
    for (uint32_t j = 0; j < n; ++j) {
        if (placed[j]) continue;
        const KeptName first = list[j];
        uint32_t k = j;
        for (;;) {
            placed[k] = true;
            const auto from = static_cast<uint32_t>(words[k]);
            if (from == j) {
                list[k] = first;
                break;
            }
            list[k] = list[from];
            k = from;
        }
    }
    for (uint32_t first = 0; first < n;) {
        uint32_t end = first + 1;
        while (end < n && list[end].key == list[first].key) ++end;
        if (end - first > 1) std::sort(list.begin() + first, list.begin() + end, TextBefore);
        first = end;
    }
}

// Every name of the names file in the order of its text, a leading blank left off.
void NamesPhase::SortAll() {
    sorted_.clear();
    sorted_.reserve(nameTexts_.size() + 1);
    for (const NameText& name : nameTexts_) {
        const int32_t nsno = name.nsno;
        if (nsno < 0 || static_cast<size_t>(nsno) >= nsocc_.size()) continue;
        const char* text = name.text;
        if (text[0] == ' ' && text[1] != 0) ++text;
        sorted_.push_back(KeptNameOf(text, nsno));
    }
    Sort(&sorted_);
}

// Section 3: the kept names in the order of their text, coded one behind the other. A name
// kept with a leading blank is coded, and so sorted, without it: the table stays in the order
// of what it holds. Names of the same text are coded once, whatever their order among
// themselves. Worked out whole, where each name begins as well.
void NamesPhase::Code(bool removeUnused) {
    namePos_.assign(nsocc_.size(), UINT32_MAX);
    names_.clear();
    namesBit_ = 0;
    namesCoded_ = 0;
    if (sorting_.Started()) {
        sorting_.Join();
    } else {
        SortAll();
    }
    kept_.clear();
    kept_.swap(sorted_);
    if (removeUnused) {
        std::erase_if(kept_, [this](const KeptName& k) { return !nsocc_[static_cast<size_t>(k.serial)]; });
    }
    if (needBlank_) {   // where "no name" points
        const KeptName blank{TextKey(" "), 0, " ", -1};
        kept_.insert(std::upper_bound(kept_.begin(), kept_.end(), blank, TextBefore), blank);
    }
    // Room for the table at once: no letter takes more than its longest code.
    uint64_t bits = 0;
    for (size_t i = 0; i < kept_.size(); ++i) {
        if (i == 0 || !SameText(kept_[i - 1], kept_[i])) bits += kLongestLetterBits * std::strlen(kept_[i].text) + kNameEndBits;
    }
    names_.assign(static_cast<size_t>(bits / 8 + 2), 0);
    uint32_t lastNameBit = 0;
    for (size_t i = 0; i < kept_.size(); ++i) {
        const KeptName& kept = kept_[i];
        const int32_t serial = kept.serial;
        // Names of the same text (" X" is coded as "X") share one entry.
        if (i > 0 && SameText(kept_[i - 1], kept)) {
            if (serial >= 0) namePos_[static_cast<size_t>(serial)] = lastNameBit;
            continue;
        }
        if (serial >= 0) namePos_[static_cast<size_t>(serial)] = namesBit_;
        lastNameBit = namesBit_;
        namesBit_ = EncodeNameText(kept.text, namesBit_, names_.data());
        ++namesCoded_;
    }
    names_.resize((namesBit_ + 7) / 8);
}

void NamesPhase::BeginCoding(const OperationContext& c) {
    coding_.Start([this, removeUnused = RemoveUnusedNames(c)] { Code(removeUnused); });
}

StepStatus NamesPhase::Write(OperationContext& c, ImageFile696& image, WholeCalls& whole) {
    if (c.calls > 0) return whole.Answer(c);
    if (coding_.Started()) {
        coding_.Join();
    } else {
        Code(RemoveUnusedNames(c));
    }
    ready_ = true;
    // The progress counts a call per kept name; the table goes in at the last.
    const auto last = static_cast<uint32_t>(kept_.size());
    if (!image.SetDirectoryEntry(kSectionNames, image.End(), namesCoded_, 1) ||
        !image.Append(names_.data(), names_.size())) {
        return whole.FailedWrite(c, last);
    }
    Table<uint8_t>().swap(names_);
    Table<KeptName>().swap(kept_);
    Table<NameText>().swap(nameTexts_);
    return whole.Done(c, last);
}

GenResult NamesPhase::PointerOf(int32_t number, NamePointer696* out) const {
    if (number < 0) {
        *out = {0, 7};
        return GenResult::Ok();
    }
    if (static_cast<size_t>(number) >= namePos_.size() || namePos_[static_cast<size_t>(number)] == UINT32_MAX) {
        return GenResult::Internal(StringFormatC("Program error: cannot find name sno %d", number));
    }
    const uint32_t pos = namePos_[static_cast<size_t>(number)];
    if (pos / 8 > 0x1FFFFF) {
        return GenResult::Data(StringFormatC("name sno %d: offset %x does not fit its 21 bits", number, pos / 8));
    }
    *out = {pos / 8, 7 - static_cast<int>(pos % 8)};
    return GenResult::Ok();
}

bool NamesPhase::Begins(uint32_t number, uint32_t* offset, int* bit) const {
    if (!ready_ || number >= namePos_.size() || namePos_[number] == UINT32_MAX) return false;
    const uint32_t pos = namePos_[number];
    *offset = pos / 8;
    *bit = 7 - static_cast<int>(pos % 8);
    return true;
}

}  // namespace ci696
