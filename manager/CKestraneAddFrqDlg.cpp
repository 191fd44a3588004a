/*
 * Runs an airport's comms-frequency dialog and turns its texts into the stored frequency record
 * and a restriction string. FillFrequencyDialog splits a stored entry into texts and snapshots
 * them in shown. OnOk reads the controls back and calls validate, which ValidateFrequency serves:
 * each group of texts the user left as shown keeps its stored value, and the rest are rebuilt. The
 * restriction string is a length byte, a flag byte and then the flagged parts in the order
 * bearings, below, above, remote VOR, text; ShowRestriction and BuildRestriction use that same
 * order. WriteRestrChain and EraseRestrChain keep it as linked RESTR records of eight bytes each.
 */
#include "manager/CKestraneAddFrqDlg.h"

#include <cctype>
#include <cstring>

#include "common/Bits.h"
#include "common/Frequency.h"
#include "common/IdentDigits.h"
#include "common/LetterText.h"
#include "common/SixBitCode.h"
#include "manager/AirportChildren.h"
#include "manager/ChangeJournal.h"
#include "manager/HighestRecord.h"
#include "manager/KestraneDatabase.h"
#include "manager/LineFormats.h"
#include "manager/ManagerSettings.h"
#include "platform/MessageBox.h"

namespace {

using Self = CKestraneAddFrqDlg;

// The sixteen type rows of the legacy database. In the newer form, FreqTypeWord gives forty rows,
// indexed the same way as the list box.
const char* const kLegacyRows[16] = {"ATIS", "TAXI", "Clrnce", "Ground", "Tower", "Unicom", "Multi", "Other",
                                     "Dep",  "App",  "Arr",    "ClassB", "TMA",   "CTA",    "ClassC", "TRSA"};

// Drops trailing spaces and control characters only; leading blanks stay.
std::string TrimRight(std::string text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    return text;
}

int RowCount() { return Manager().Legacy() ? 16 : 40; }

std::string RowText(int row) {
    // The newer form keeps the type in bits 8 and up of the type word, so row 3 is asked for as
    // 768.
    return Manager().Legacy() ? kLegacyRows[row] : FreqTypeWord(static_cast<int32_t>(row) << 8, false);
}

// A blank altitude reads as 0, which BuildRestriction treats as no limit. Any text that strtol
// does not consume whole, such as "12ft", fails.
bool ReadAltitude(const std::string& text, long* value) {
    const std::string t = TrimRight(text);
    if (t.empty()) {
        *value = 0;
        return true;
    }
    char* end = nullptr;
    *value = std::strtol(t.c_str(), &end, 10);
    return *end == '\0';
}

void Fail(const char* text) { platform::ShowMessage(text); }

// The restriction string's parts in the dialog's texts.
void ShowRestriction(CKestraneAddFrqDlg& d, const std::vector<uint8_t>& s) {
    char text[kFrequencyTextSize + 4];
    if (s.size() < 2) return;
    // s[0] is the length byte and s[1] the flags. Each part is read only while enough bytes
    // remain, so a short string shows only its leading parts.
    const unsigned flags = s[1];
    size_t p = 2;
    auto has = [&](size_t n) { return p + n <= s.size(); };
    // Bearings take two bytes, and flags 64 and 128 add 256 to the first and second.
    // BuildRestriction stores 0 as 360, which is byte 104 with flag 64; it reads back as
    // (104+256)%360 = 0 and shows as 000.
    if ((flags & 1) && has(2)) {
        std::snprintf(text, sizeof text, "%03d-%03d ", (s[p] + ((flags & 64) ? 256 : 0)) % 360,
                      (s[p + 1] + ((flags & 128) ? 256 : 0)) % 360);
        d.bearings = text;
        p += 2;
    }
    // Below comes before above in the string, although flag 4 is below and flag 2 is above. Each
    // is a little-endian word offset by 5000: bytes 0x40,0x1F make 8000, which shows as 3000.
    for (auto [bit, out] : {std::pair<unsigned, std::string*>{4, &d.below}, {2, &d.above}}) {
        if ((flags & bit) && has(2)) {
            *out = std::to_string((s[p] | (s[p + 1] << 8)) - 5000);
            p += 2;
        }
    }
    if ((flags & 8) && has(3)) {
        // The three bytes are stored last-first, so reversing them gives the order the six-bit
        // unpacker reads.
        const uint8_t stored[3] = {s[p + 2], s[p + 1], s[p]};
        char ident[5];
        UnpackSixBitIdent(ident, stored);
        d.remoteVor = ident;
        p += 3;
    }
    // The upper seven bits of the text's first byte give the part's byte count, capped at what
    // remains of the string.
    if ((flags & 16) && has(1)) {
        char letters[128];
        UnpackLetterText(s.data() + p, std::min<size_t>(s[p] >> 1, s.size() - p), letters, sizeof letters, 7);
        d.text = letters;
    }
}

}  // namespace

CKestraneAddFrqDlg::CKestraneAddFrqDlg()
    : platform::Dialog({kResourceId,
                        "Add or Change a Comms Frequency",
                        {platform::ListBoxControl(kHeader, ""), platform::ListBoxControl(kTypes, "Type"),
                         platform::EditControl(kFrequency, "Frequency", 10),
                         platform::StaticControl("-------------------- Restrictions --------------------"),
                         platform::EditControl(kBearings, "Bearings", 10), platform::EditControl(kBelow, "Below", 8),
                         platform::EditControl(kAbove, "Above", 8), platform::EditControl(kRemoteVor, "remVOR", 3),
                         platform::EditControl(kText, "Text", 127),
                         platform::DropListControl(kTxRx, "TX/RX", {"-----", "TX", "RX"}),
                         platform::ButtonControl(platform::kIdOk, "OK", true),
                         platform::ButtonControl(platform::kIdCancel, "Cancel")}}) {}

bool CKestraneAddFrqDlg::OnInit() {
    // type -1 means a frequency being added.
    SetCaption(type < 0 ? "Add a Frequency" : "Change a Frequency");
    AddString(kHeader, TrimRight(header));
    for (int row = 0; row < RowCount(); ++row) AddString(kTypes, RowText(row));
    SetCurSel(kTypes, type);
    SetItemText(kFrequency, frequency);
    SetItemText(kBearings, bearings);
    SetItemText(kBelow, below);
    SetItemText(kAbove, above);
    SetItemText(kRemoteVor, remoteVor);
    SetItemText(kText, text);
    SetCurSel(kTxRx, txRx);
    // The older form stores no TX/RX mark (its f431 is -1), so the list is disabled there.
    EnableItem(kTxRx, !Manager().Legacy());
    return true;
}

void CKestraneAddFrqDlg::OnOk() {
    type = GetCurSel(kTypes);
    frequency = GetItemText(kFrequency);
    bearings = GetItemText(kBearings);
    below = GetItemText(kBelow);
    above = GetItemText(kAbove);
    remoteVor = GetItemText(kRemoteVor);
    text = GetItemText(kText);
    // No selection (-1) counts as the dashed row 0.
    txRx = std::max(0, GetCurSel(kTxRx));
    if (!validate || validate()) End(platform::kIdOk);
}

// The names file is opened only if it is closed, and closed only if it was opened here, so a
// caller's open file stays open.
std::string FormatAirportHeader() {
    const dfAPTS& a = *KestraneDb().apts;
    KestraneDatabase& db = KestraneDb();
    const bool held = db.names->IsOpen();
    if (!held) (void)db.names->Open();
    std::string city = GetNameText(a.acity);
    // The airport keeps its '@' mark in afuel bit 256 when a212025 is -1, and in bit 32 otherwise.
    // A set mark puts a space before the last two characters of the city text.
    if (a.afuel & (a.a212025 == -1 ? 256 : 32)) InsertBeforeLastTwo(city, ' ');
    const std::string facility = GetNameText(a.afacil);
    if (!held) db.names->Close();
    char ident[9] = {};
    std::memcpy(ident, a.aident, 8);
    DecodeIdentDigits(ident);
    return "APT " + std::string(ident) + " " + city + " (" + facility + ")";
}

void FillFrequencyDialog(CKestraneAddFrqDlg& d, const FrequencyEntry& e) {
    const bool legacy = Manager().Legacy();
    char text[kFrequencyTextSize + 4];
    // Frequencies are held in hundredths of MHz: 11850 shows as "118.50".
    std::snprintf(text, sizeof text, "%3d.%02d", e.freq / 100, e.freq % 100);
    std::string f = text;
    // The newer form shows a third decimal. A second decimal of 2 or 7 implies a 5, so 118.52
    // shows as 118.525. Otherwise f431 bit 32 picks 5 or 0, and ValidateFrequency sets that bit by
    // the same rule.
    if (!legacy) f += (f.size() > 5 && (f[5] == '2' || f[5] == '7')) || (e.f431 != -1 && (e.f431 & 32)) ? '5' : '0';
    // ftype bit 128 is the '*' mark; ValidateFrequency writes it from bit 64 of the parsed type.
    if (e.ftype & 128) f += '*';
    d.frequency = f;
    // A record in the newer form (f431 not -1) keeps its type in bits 8-13 and TX/RX in bits
    // 21-22. The older form keeps the type in the low four bits.
    d.type = e.f431 != -1 ? (e.ftype >> 8) & 63 : e.ftype & 15;
    d.txRx = e.f431 != -1 ? (e.f431 >> 21) & 3 : 0;
    d.heldRestriction = e.restriction;
    ShowRestriction(d, e.restriction);
    // shown snapshots the texts just filled, so ValidateFrequency can tell which groups the user
    // left alone. heldRestriction keeps the exact stored string for that case.
    d.shown = d.Current();
}

namespace {

// The restriction string of the dialog's texts into s (its length byte left 0); false after a
// message.
bool BuildRestriction(CKestraneAddFrqDlg& d, std::vector<uint8_t>& s) {
    const std::string bearings = TrimRight(d.bearings);
    if (!bearings.empty()) {
        // The text must be exactly seven characters, with digits on both sides of a dash at index
        // 3.
        bool ok = bearings.size() == 7;
        for (size_t i = 0; ok && i < 7; ++i) ok = i == 3 ? bearings[i] == '-' : std::isdigit(static_cast<unsigned char>(bearings[i]));
        if (!ok) {
            Fail("Bearing format must be ddd-ddd");
            return false;
        }
        int b1 = std::atoi(bearings.substr(0, 3).c_str());
        int b2 = std::atoi(bearings.substr(4, 3).c_str());
        // 0 and anything past 359 are stored as 360. Its low byte, 104, together with flag 64 or
        // 128, reads back as 0.
        if (b1 < 1 || b1 > 359) b1 = 360;
        if (b2 < 1 || b2 > 359) b2 = 360;
        s[1] |= 1 | (b1 > 255 ? 64 : 0) | (b2 > 255 ? 128 : 0);
        s.push_back(static_cast<uint8_t>(b1));
        s.push_back(static_cast<uint8_t>(b2));
    }
    const struct {
        const std::string& text;
        uint8_t flag;
        const char* message;
    } heights[] = {{d.below, 4, "Below altitude out of range"}, {d.above, 2, "Above altitude out of range"}};
    // After adding 5000, an altitude must fit an unsigned 16-bit word, hence the range
    // -5000..60535. A value of 0 stores nothing.
    for (const auto& h : heights) {
        long v = 0;
        if (!ReadAltitude(h.text, &v) || v < -5000 || v > 60535) {
            Fail(h.message);
            return false;
        }
        if (v == 0) continue;
        s[1] |= h.flag;
        s.push_back(static_cast<uint8_t>((v + 5000) & 255));
        s.push_back(static_cast<uint8_t>((v + 5000) >> 8));
    }
    std::string vor = TrimRight(d.remoteVor);
    if (!vor.empty()) {
        uint8_t packed[3] = {};
        uint32_t bit = 0;
        for (int i = 0; i < 3; ++i) {
            const char c = i < static_cast<int>(vor.size()) ? static_cast<char>(std::toupper(static_cast<unsigned char>(vor[i]))) : '\0';
            // Each of the three characters gives six bits from the low five bits of its
            // upper-cased code, and short idents are padded with zeros. A fourth zero group fills
            // out the 24 bits.
            bit = PutBits(bit, 6, packed, static_cast<uint32_t>(static_cast<unsigned char>(c)) & 31);
        }
        PutBits(bit, 6, packed, 0);
        s[1] |= 8;
        // Stored last-first, as ShowRestriction expects when it reverses them.
        s.insert(s.end(), {packed[2], packed[1], packed[0]});
    }
    const std::string words = TrimRight(d.text);
    if (!words.empty()) {
        uint8_t field[320] = {};
        const uint32_t n = PackLetterText(words.c_str(), 127, 7, field);
        // n is the packed length in bits. The first byte's upper seven bits take the byte count
        // n/8+1: 100 bits give 13 bytes and add 26.
        field[0] |= static_cast<uint8_t>(2 * (n / 8) + 2);
        s[1] |= 16;
        // Its readers (the list, the journal, this dialog) unpack a bounded number of bits: a
        // text that would not read back whole is refused as one too long for the field.
        char back[128];
        UnpackLetterText(field, n / 8 + 1, back, sizeof back, 7);
        if (s.size() + n / 8 + 1 > CKestraneAddFrqDlg::kMaxRestriction ||
            std::strlen(back) < std::min<size_t>(words.size(), 127)) {
            Fail("Restriction text too long");
            return false;
        }
        s.insert(s.end(), field, field + n / 8 + 1);
    }
    // The whole string, length byte included, must stay within kMaxRestriction.
    if (s.size() > CKestraneAddFrqDlg::kMaxRestriction) {
        Fail("Restriction text too long");
        return false;
    }
    // The length byte counts the bytes after itself. With no part chosen it stays 0, which callers
    // take as no restriction.
    if (s[1] != 0) s[0] = static_cast<uint8_t>(s.size() - 1);
    return true;
}

}  // namespace

bool ValidateFrequency(CKestraneAddFrqDlg& d) {
    // Cleared first, so a refused or empty restriction leaves no string for the caller to store.
    d.restriction.clear();
    const bool legacy = Manager().Legacy();
    dfFREQ3& f = *KestraneDb().freq3;
    if (d.type < 0 || d.type >= RowCount()) {
        Fail("You must choose one of the frequency types");
        return false;
    }
    using F = CKestraneAddFrqDlg::Fields;
    const F now = d.Current();
    // True only on a change, when every listed field equals its value in shown. On an add shown is
    // empty, so nothing counts as kept.
    const auto kept = [&](auto F::*... fields) { return d.shown && ((now.*fields == (*d.shown).*fields) && ...); };
    char text[160];
    std::snprintf(text, sizeof text, "%s", d.frequency.c_str());
    const std::string typed = TrimRight(d.frequency);
    int32_t value = 0, flag = 0;
    // A frequency and type left untouched are not reparsed. value and flag stay 0, and the stored
    // ftype and freq carry over through taken.
    const bool frequencyKept = kept(&F::frequency, &F::type);
    if (!frequencyKept && ParseFrequency(text, 2, &value, &flag) != 0) {
        Fail("Frequency must be in range 108 to 150 MHz");
        return false;
    }
    const bool restrictionKept = kept(&F::bearings, &F::below, &F::above, &F::remoteVor, &F::text);
    std::vector<uint8_t> s = {0, 0};
    if (!restrictionKept && !BuildRestriction(d, s)) return false;
    // An untouched restriction reuses the stored string; one shorter than two bytes becomes the
    // empty {0, 0}.
    if (restrictionKept) s = d.heldRestriction.size() > 1 ? d.heldRestriction : std::vector<uint8_t>{0, 0};
    const bool allKept = frequencyKept && restrictionKept && kept(&F::txRx);
    // The 696 batch update gives a TX or RX mark without restrictions a chain of its own (no
    // parts): so does the manager, so that the journal's replay stores the same.
    if (!legacy && !allKept && s[0] == 0 && d.txRx != 0) s = {1, 0};
    FreqRecord taken = f;
    // f431 -1 marks an older-form record. It is cleared to 0 before bits are set in it, so the
    // masks below do not keep every other bit set.
    if (!legacy && !allKept && taken.f431 == -1) taken.f431 = 0;
    if (!frequencyKept) {
        if (legacy) {
            taken.ftype = d.type | flag;
        } else {
            // t's bit 6 becomes ftype bit 7, the '*' mark that FillFrequencyDialog reads. t
            // shifted by 8 gives the type field, read back as (ftype >> 8) & 63.
            const int t = (flag >> 1) | d.type;
            taken.ftype = FreqTypeIndex(t & 63) | ((t & 64) << 1) | (t << 8);
            // "118.505" sets bit 32, but "118.525" does not, because its 2 already implies the 5.
            // The indices assume the ddd.ddd layout of a 108-150 MHz frequency.
            const bool five = typed.size() > 6 && typed[6] == '5' && typed[5] != '2' && typed[5] != '7';
            taken.f431 = (taken.f431 & ~32) | (five ? 32 : 0);
        }
        taken.freq = value;
    }
    if (legacy) {
        taken.f431 = -1;  // as the older form stores it
    } else if (!allKept) {
        taken.f431 = (taken.f431 & ~(3 << 21)) | (d.txRx << 21);
        // Bits 16-20 tell the parts the restriction holds, as the batch update sets them.
        if (!restrictionKept) taken.f431 = (taken.f431 & ~(31 << 16)) | ((s[1] & 31) << 16);
    }
    // The journal carries the frequency as one batch line, which the batch update reads whole
    // only up to its width: a restriction that would not fit is refused here, not cut there.
    if (s[0] != 0 && FormatFrequencyJournalLine(taken, s).size() > kJournalLineWidth) {
        Fail("Restriction text too long");
        return false;
    }
    if (s[0] != 0) d.restriction = s;
    // The freq3 object is written only here, so a refusal above leaves it as it was.
    f.ftype = taken.ftype;
    if (!legacy) f.f431 = taken.f431;
    f.freq = taken.freq;
    return true;
}

int32_t WriteRestrChain(const std::vector<uint8_t>& s) {
    // An empty string or a zero length byte writes nothing and returns 0, meaning no chain.
    if (s.empty() || s[0] == 0) return 0;
    dfRESTR& r = *KestraneDb().restr;
    const bool held = r.IsOpen();
    if (!held && r.Open() != 0) return 0;
    // New records take consecutive numbers above the highest in the file.
    const int32_t first = HighestRecordNumber(r, "rcsno", r.rcsno) + 1;
    // Eight bytes go in each record. A 20-byte string fills 3 records, numbered first to first+2;
    // each rcnxt names the next and the last is 0. The last record holds 4 bytes and zero padding.
    const size_t records = (s.size() + 7) / 8;
    for (size_t i = 0; i < records; ++i) {
        r.rcsno = first + static_cast<int32_t>(i);
        r.rcnxt = i + 1 < records ? r.rcsno + 1 : 0;
        std::memset(r.rcres, 0, sizeof r.rcres);
        std::memcpy(r.rcres, s.data() + 8 * i, std::min<size_t>(8, s.size() - 8 * i));
        // A failed insert shows a message and the loop carries on; first is returned either way.
        if (r.Insert() != 0) platform::ShowMessage("Add RESTR failed");
    }
    if (!held) r.Close();
    return first;
}

void EraseRestrChain(int32_t first) {
    dfRESTR& r = *KestraneDb().restr;
    const bool held = r.IsOpen();
    if (!held && r.Open() != 0) return;
    r.SelectIndex("rcsno");
    // Follows rcnxt from first until it is 0, a find or erase fails, or 64 records are done. That
    // is four times the 16 records a 128-byte string needs.
    for (int32_t next = first, guard = 0; next != 0 && guard < 64; ++guard) {
        r.rcsno = next;
        if (r.Find() != 0 || r.Erase() != 0) {
            platform::ShowMessage("Erase RESTR failed");
            break;
        }
        next = r.rcnxt;
    }
    if (!held) r.Close();
}
