// Add, Change and Delete of airports, intersections, NDBs, VORs and user waypoints, and the
// user waypoints' Batch Dump.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "common/IdentDigits.h"
#include "dblib/DbDir.h"
#include "dblib/dfAPPR.h"
#include "dblib/dfLWPT.h"
#include "manager/AirportChildren.h"
#include "manager/CKestraneAdchDialog.h"
#include "manager/CKestraneAddFrqDlg.h"
#include "manager/CKestraneDelDialog.h"
#include "manager/CKestraneUsrAddChgDialog.h"
#include "manager/ChangeJournal.h"
#include "manager/HeldFiles.h"
#include "manager/KestraneDatabase.h"
#include "manager/LineFormats.h"
#include "manager/ManagerSettings.h"
#include "manager/RecordViews.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"

namespace {

KestraneDatabase& Db() { return KestraneDb(); }

// Builds the message as the operation, a space, the kind's word and "failed", so Report("Insert",
// "APT") shows "Insert APT failed".
void Report(const char* what, const char* word) {
    platform::ShowMessage(std::string(what) + " " + word + " failed");
}

// What differs between the four waypoint kinds of CKestraneAdchDialog.
struct WaypointKind {
    // Chooses the journal lines written for the kind; kJournalApt also turns on the airport-only
    // steps: AddMode 4, line numbers shifted by 7 bits, closing the child files and journaling or
    // erasing children.
    JournalType type;
    const char* word;
    RecordFile* file;
    // Points into the held record buffer; an add fills it from TakeNewRecordNumber before store,
    // and it is read again after Amend or Erase for the children of an airport.
    int32_t* number;
    // Eight bytes are copied and compared, so a changed ident can be told from the buffer after
    // the dialog.
    char* ident;
    // An add sets it to -1 before the dialog opens; a delete reads it for the country text of the
    // confirmation.
    int32_t* country;
    std::function<bool()> olderForm;                 // the held record's form
    // Receives the negation of the older form, so the argument is true for the newer layout.
    std::function<WaypointBindings(bool form696)> bindings;
    std::function<bool()> at;                        // the held record's '@' mark
    std::function<void(bool at, bool add)> store;    // fields set before Insert or Amend
};

// Gives the dialog mode of an add; EditWaypoint ORs kChange in for a change. Airports give 4 and
// intersections 5; NDBs and VORs give 3 with the legacy setting and 4 without it.
int AddMode(JournalType type) {
    if (type == kJournalApt) return 4;
    if (type == kJournalInt) return 5;
    return Manager().Legacy() ? 3 : 4;
}

// Gives the afuel bit holding an airport's '@' mark, which moves with the record form: 256 in the
// older form, 32 in the newer.
int32_t AirportAtBit(bool olderForm) { return olderForm ? 256 : 32; }

// autc of an airport without a time zone.
constexpr int32_t kNoTimeZone = 31;

// Every lambda captures the database's apts buffer by reference, so it acts on whatever airport
// that buffer holds when it is called. The older form is the one whose a212025 is -1.
WaypointKind AirportKind() {
    dfAPTS& a = *Db().apts;
    return {kJournalApt, "APT", &a, &a.asno, a.aident, &a.acountry,
            [&a] { return a.a212025 == -1; },
            [&a](bool form696) {
                WaypointBindings b;
                b.ident = a.aident;
                b.latitude = &a.alat;
                b.longitude = &a.along;
                b.facility = &a.afacil;
                b.city = &a.acity;
                b.country = &a.acountry;
                b.height = &a.aheight;
                b.fuel = &a.afuel;
                // Only the newer form binds the time-zone field.
                if (form696) b.utc = &a.autc;
                return b;
            },
            [&a] { return (a.afuel & AirportAtBit(a.a212025 == -1)) != 0; },
            [&a](bool at, bool add) {
                // On an add the form is set from the legacy setting, and that decides which '@'
                // bit is used below.
                if (add) {
                    if (Manager().Legacy()) {
                        a.a212025 = -1;
                        a.a221507 = 0;
                        a.autc = kNoTimeZone;  // as the batch update gives a new airport
                    } else {
                        a.a212025 = 0;
                        a.a221507 = 0x100000;
                    }
                    a.afuel |= 1;
                }
                // Runs after the add branch, so a new airport takes the bit of the form just set.
                // A legacy add sets a212025 to -1, which gives bit 256.
                const int32_t bit = AirportAtBit(a.a212025 == -1);
                // Only the '@' bit changes, and the other afuel bits stay. For example, afuel 0x21
                // in the newer form with the mark cleared becomes 0x01.
                a.afuel = at ? a.afuel | bit : a.afuel & ~bit;
            }};
}

// Intersections carry no '@' mark: the getter is always false, and store ignores the flag, so a
// change leaves the buffer as the dialog left it.
WaypointKind IntersectionKind() {
    dfINTS& i = *Db().ints;
    return {kJournalInt, "INT", &i, &i.isno, i.iident, &i.icountry, [&i] { return i.iflags == -1; },
            [](bool form696) { return IntersectionBindings(form696); }, [] { return false; },
            [&i](bool, bool add) {
                // The resets below apply to a new record only.
                if (!add) return;
                i.icompat = 0;
                if (Manager().Legacy()) {
                    i.iflags = -1;
                    i.iname = i.iparent = -1;
                } else {
                    i.iflags &= 256;  // the VRP mark alone
                }
            }};
}

// The '@' mark of an NDB is bit 0 of bcompat, and the bindings are the same in both forms.
WaypointKind NdbKind() {
    dfNDBS& n = *Db().ndbs;
    return {kJournalNdb, "NDB", &n, &n.bsno, n.bident, &n.bcountry, [&n] { return n.bflags == -1; },
            [&n](bool) {
                WaypointBindings b;
                b.ident = n.bident;
                b.latitude = &n.blat;
                b.longitude = &n.blong;
                b.facility = &n.bfacil;
                b.city = &n.bcity;
                b.country = &n.bcountry;
                b.frequency = &n.bfreq;
                b.flags = &n.bcompat;
                return b;
            },
            [&n] { return (n.bcompat & 1) != 0; },
            [&n](bool at, bool add) {
                // Runs on both add and change, before the add mask, so the mark survives the mask.
                n.bcompat = (n.bcompat & ~1) | (at ? 1 : 0);
                if (add) {
                    // Keeps only the bits of values 1 and 4; for example, bcompat 0x0F with the
                    // mark set becomes 0x05.
                    n.bcompat &= 1 | 4;
                    // The -1 here is the value that olderForm tests, so a legacy add is read back
                    // later as the older form.
                    n.bflags = Manager().Legacy() ? -1 : 0;
                }
            }};
}

// The '@' mark of a VOR is bit 0 of vdme, and v221817 == -1 marks the older form.
WaypointKind VorKind() {
    dfVORS& v = *Db().vors;
    return {kJournalVor, "VOR", &v, &v.vsno, v.vident, &v.vcountry, [&v] { return v.v221817 == -1; },
            [](bool form696) { return VorBindings(form696); }, [&v] { return (v.vdme & 1) != 0; },
            [&v](bool at, bool add) {
                v.vdme = (v.vdme & ~1) | (at ? 1 : 0);
                // Bit 0 was set just before, so the mask keeps the mark; for example, 0x00030001
                // becomes 0x0001.
                if (add) v.vdme &= 0xFFFF;  // a new VOR keeps nothing of the record held before
                // A legacy add writes the older-form marker and zeroes vtr and vmag; a newer add
                // writes 0 to the marker, and a change touches neither.
                if (add && Manager().Legacy()) {
                    v.v221817 = -1;
                    v.vtr = 0;
                    v.vmag = 0;
                } else if (add) {
                    v.v221817 = 0;
                }
            }};
}

// The ident field is eight bytes and need not end in a NUL. Copying it into a zeroed nine-byte
// buffer gives a terminated string for the in-place decode.
std::string DecodedIdent(const char* ident) {
    char text[9] = {};
    std::memcpy(text, ident, 8);
    DecodeIdentDigits(text);
    return text;
}

// The ADD lines of an airport's runways and frequencies (the airport held in apts).
void JournalAirportChildren(int32_t asno) {
    KestraneDatabase& db = Db();
    struct Child {
        RecordFile* file;
        const char* index;
        int32_t* parent;
        JournalType type;
    } children[] = {{db.rwy3.get(), "raptno", &db.rwy3->raptno, kJournalRwy},
                    {db.freq3.get(), "faptno", &db.freq3->faptno, kJournalFrq}};
    for (const Child& c : children) {
        const bool held = c.file->IsOpen();
        // A child file that will not open is skipped without a message.
        if (!held && c.file->Open() != 0) continue;
        c.file->SelectIndex(c.index);
        *c.parent = asno;
        // When Find fails, ReadCurrent is tried. Either way, the loop runs only while the loaded
        // record's parent equals asno, so an airport without children writes nothing and the walk
        // stops at the first record of another airport.
        for (bool ok = c.file->Find() == 0 || c.file->ReadCurrent() == 0; ok && *c.parent == asno;
             ok = c.file->Next(1) == 0)
            WriteJournalLine(kJournalAdd, c.type);
        if (!held) c.file->Close();
    }
}

// Erases an airport's runways, frequencies with their restriction chains, approaches and local
// waypoints.
void EraseAirportChildren(int32_t asno);

// For an airport it also closes the runway, frequency and restriction files, which the child steps
// may have left open.
void CloseKindFiles(const WaypointKind& kind) {
    kind.file->Close();
    if (kind.type == kJournalApt) {
        Db().rwy3->Close();
        Db().freq3->Close();
        Db().restr->Close();
    }
}

// Add: the dialog, a new record number, store, Insert, then an ADD line and a view line. Change:
// the DEL line of the old record is formatted first, the dialog values are stored, Amend runs,
// then DEL and ADD lines are journaled. Every early return skips the journal.
void EditWaypoint(CKestraneScrollView& view, const WaypointKind& kind, bool change) {
    BusyMark busy(view);
    // A change needs a selected line; an add does not.
    if (change && view.SelectedLine() < 0) return;
    if (!change) *kind.country = -1;
    view.ReloadSelected(false);
    // A change takes the form from the held record and an add takes it from the legacy setting.
    // The bindings then get the newer-form flag, which is what binds an airport's utc.
    const bool olderForm = change ? kind.olderForm() : Manager().Legacy();
    CKestraneAdchDialog d;
    d.mode = AddMode(kind.type) | (change ? CKestraneAdchDialog::kChange : 0);
    d.olderForm = olderForm;
    d.at = change && kind.at();
    BindWaypointDialog(d, kind.bindings(!olderForm), change);
    // The dialog calls this on OK; when validation fails, the selected record is reloaded before
    // the dialog stays open.
    d.validate = [&] {
        if (ValidateWaypoint(d)) return true;
        view.ReloadSelected(false);
        return false;
    };
    // A cancel reloads the selected record, so the buffer is not left holding the dialog's values.
    if (d.RunModal() != platform::kIdOk) {
        view.ReloadSelected(false);
        return;
    }
    if (!change) {
        *kind.number = view.TakeNewRecordNumber();
        kind.store(d.at, true);
        // An open failure returns without a message and without closing anything.
        if (kind.file->Open() != 0) return;
        if (kind.file->Insert() != 0) {
            Report("Insert", kind.word);
        } else {
            WriteJournalLine(kJournalAdd, kind.type);
            const int32_t number = *kind.number;
            // An airport's view line is its number shifted left by 7, so its runway and frequency
            // rows can use the low 7 bits. Airport 12 gives 1536.
            view.InsertLine(kind.type == kJournalApt ? number << 7 : number);
        }
        CloseKindFiles(kind);
        return;
    }
    view.ReloadSelected(true);
    // Formatted before any dialog value is stored, so the DEL line carries the old key.
    const std::string oldKey = FormatJournalLine(kJournalDel, kind.type);
    char oldIdent[8];
    std::memcpy(oldIdent, kind.ident, 8);
    view.ReloadSelected(true);  // the journal line may have loaded other records
    // Validation runs again on the reloaded buffer, and its result decides whether Amend is tried.
    // A failed validation is also reported as "Amend <kind> failed".
    const bool stored = ValidateWaypoint(d);
    kind.store(d.at, false);
    // Read before the files are closed; the child journal needs the airport number.
    const int32_t number = *kind.number;
    const bool ok = stored && kind.file->Amend() == 0;
    if (!ok) Report("Amend", kind.word);
    CloseKindFiles(kind);
    if (ok) {
        // A new ident is a new key: the other database drops the old record first.
        const bool rekeyed = std::memcmp(oldIdent, kind.ident, 8) != 0;
        // The DEL line goes first, then the ADD line, then an airport's children under the new
        // ident. When the ident is unchanged, only the ADD line is written.
        if (rekeyed) WriteJournalText(oldKey);
        WriteJournalLine(kJournalAdd, kind.type);
        if (rekeyed && kind.type == kJournalApt) JournalAirportChildren(number);
    }
    // Runs whether or not Amend succeeded.
    view.Invalidate();
}

// Confirms, formats the DEL line, erases the record and, for an airport, its children, then writes
// the DEL line and drops `lines` view lines from firstLine.
void DeleteWaypoint(CKestraneScrollView& view, const WaypointKind& kind, int firstLine, int lines) {
    BusyMark busy(view);
    if (view.SelectedLine() < 0) return;
    view.ReloadSelected(false);
    // snprintf cuts the text at 95 characters, so a long country name is truncated rather than
    // overflowing.
    char description[96];
    {
        // The country file is held only for the country-text lookup inside this block.
        HeldFiles held{Db().country.get()};
        std::snprintf(description, sizeof description, "%s %s (%s)", kind.word, DecodedIdent(kind.ident).c_str(),
                      GetCountryText(*kind.country).c_str());
    }
    if (!ConfirmDeletion(description)) return;
    view.ReloadSelected(true);
    const std::string line = FormatJournalLine(kJournalDel, kind.type);
    view.ReloadSelected(true);
    // Kept for the child erase, which runs after the airport record is gone.
    const int32_t number = *kind.number;
    const bool ok = kind.file->Erase() == 0;
    if (!ok) Report("Erase", kind.word);
    CloseKindFiles(kind);
    // A failed Erase writes no DEL line, removes no view line and erases no children.
    if (!ok) return;
    if (kind.type == kJournalApt) EraseAirportChildren(number);
    WriteJournalText(line);
    view.RemoveLines(firstLine, lines);
}

// The selected line and, for an airport, its row lines.
int AirportLineCount(const CKestraneScrollView& view, int airportLine) {
    const auto& lines = view.Lines();
    const uint32_t base = static_cast<uint32_t>(lines[static_cast<size_t>(airportLine)]) & ~127u;
    int n = 1;
    while (airportLine + n < view.LineCount() &&
           (static_cast<uint32_t>(lines[static_cast<size_t>(airportLine + n)]) & ~127u) == base)
        ++n;
    return n;
}

// Erases every record of `file` whose airport field (index `index`) holds `asno`; with `chain`,
// the restriction chain each record names goes with it.
template <class File, class Record>
void EraseByAirport(File& file, const char* index, int32_t Record::*airport, int32_t asno, const char* word,
                    int32_t Record::*chain = nullptr) {
    if (file.Open() != 0) return;
    file.SelectIndex(index);
    for (;;) {
        file.*airport = asno;
        if (!((file.Find() == 0 || file.ReadCurrent() == 0) && file.*airport == asno)) break;
        // The chain head is read before Erase, while the record is still loaded.
        const int32_t first = chain ? file.*chain : 0;
        if (file.Erase() != 0) {
            Report("Erase", word);
            break;
        }
        if (chain) EraseRestrChain(first);
    }
    // The file is closed even if it was already open on entry; when Open fails, nothing is closed.
    file.Close();
}

// A record file the manager does not keep open for its run, closed.
template <class File>
File ClosedFile() {
    // Builds the file from the .dta and .dtx paths of its kFileName, in close mode.
    return File(DbFilePath(File::kFileName, "dta"), DbFilePath(File::kFileName, "dtx"), IsamMgr::kModeClose);
}

// Runways go first, then frequencies with their restriction chains, then approaches and local
// waypoints. Each is a separate pass with its own report.
void EraseAirportChildren(int32_t asno) {
    KestraneDatabase& db = Db();
    EraseByAirport(*db.rwy3, "raptno", &RwyRecord::raptno, asno, "RWY");
    EraseByAirport(*db.freq3, "faptno", &FreqRecord::faptno, asno, "FRQ", &FreqRecord::frsno);
    // Its approaches and local waypoints go too: no record is left naming an airport that is gone.
    dfAPPR approaches = ClosedFile<dfAPPR>();
    EraseByAirport(approaches, "paptno", &ApprRecord::paptno, asno, "APPR");
    dfLWPT locals = ClosedFile<dfLWPT>();
    EraseByAirport(locals, "laptno", &LwptRecord::laptno, asno, "LWPT");
}

}  // namespace

int CKestraneAView::SelectedAirportLine() const {
    int line = SelectedLine();
    while (line > 0 && (static_cast<uint32_t>(Lines()[static_cast<size_t>(line)]) & 127u) != 0) --line;
    return line;
}

void CKestraneAView::OnAddApt() { EditWaypoint(*this, AirportKind(), false); }
void CKestraneAView::OnChgApt() { EditWaypoint(*this, AirportKind(), true); }
// Removes the airport line together with every row line under it.
void CKestraneAView::OnDelApt() {
    if (SelectedLine() < 0) return;
    const int first = SelectedAirportLine();
    DeleteWaypoint(*this, AirportKind(), first, AirportLineCount(*this, first));
}

void CKestraneAView::OnAddRecord() {
    // With no selection the add is always an airport. Otherwise the drawn part picks it: 2 is a
    // runway, 1 or 3 is a frequency, and anything else is an airport.
    const int part = SelectedLine() < 0 ? 0 : DrawnPart();
    if (part == 2) OnAddRwy();
    else if (part == 1 || part == 3) OnAddFrq();
    else OnAddApt();
}

void CKestraneAView::OnChangeRecord() {
    const int part = DrawnPart();
    if (part == 2) OnChgRwy();
    else if (part == 1 || part == 3) OnChgFrq();
    else OnChgApt();
}

void CKestraneAView::OnDeleteRecord() {
    const int part = DrawnPart();
    if (part == 2) OnDelRwy();
    else if (part == 1 || part == 3) OnDelFrq();
    else OnDelApt();
}

void CKestraneIView::OnAddInt() { EditWaypoint(*this, IntersectionKind(), false); }
void CKestraneIView::OnChgInt() { EditWaypoint(*this, IntersectionKind(), true); }
// These kinds have no row lines, so only the selected line is removed.
void CKestraneIView::OnDelInt() { DeleteWaypoint(*this, IntersectionKind(), SelectedLine(), 1); }
void CKestraneNView::OnAddNdb() { EditWaypoint(*this, NdbKind(), false); }
void CKestraneNView::OnChgNdb() { EditWaypoint(*this, NdbKind(), true); }
void CKestraneNView::OnDelNdb() { DeleteWaypoint(*this, NdbKind(), SelectedLine(), 1); }
void CKestraneVView::OnAddVor() { EditWaypoint(*this, VorKind(), false); }
void CKestraneVView::OnChgVor() { EditWaypoint(*this, VorKind(), true); }
void CKestraneVView::OnDelVor() { DeleteWaypoint(*this, VorKind(), SelectedLine(), 1); }

void CKestraneUView::OnAddUsr() {
    BusyMark busy(*this);
    dfUSR& u = *Db().usr;
    CKestraneUsrAddChgDialog d;
    // Validation of an add gets no previous ident.
    d.validate = [&] { return ValidateUsrWaypoint(d, false, ""); };
    if (d.RunModal() != platform::kIdOk) return;
    // The record number and icon are set after the dialog, and the dialog's validation fills the
    // rest of the buffer.
    u.usno = TakeNewRecordNumber();
    u.uicon = d.icon;
    // An open failure returns without a message, and no line is added.
    if (u.Open() != 0) return;
    if (u.Insert() != 0) {
        Report("Insert", "USR");
    } else {
        WriteJournalLine(kJournalAdd, kJournalUsr);
        InsertLine(u.usno);
    }
    u.Close();
}

void CKestraneUView::OnChgUsr() {
    BusyMark busy(*this);
    if (SelectedLine() < 0) return;
    dfUSR& u = *Db().usr;
    ReloadSelected(false);
    CKestraneUsrAddChgDialog d;
    FillUsrDialog(d);
    // Kept from the filled dialog, before any edit, for both validations and for the comparison
    // after Amend.
    const std::string oldIdent = d.ident;
    d.validate = [&] {
        if (ValidateUsrWaypoint(d, true, oldIdent)) return true;
        ReloadSelected(false);
        return false;
    };
    if (d.RunModal() != platform::kIdOk) {
        ReloadSelected(false);
        return;
    }
    ReloadSelected(true);
    // Formatted after the reload and before Amend, so it carries the old ident.
    const std::string oldLine = FormatJournalLine(kJournalDel, kJournalUsr);
    // The comma operator sets the icon only once validation passes; a failed validation skips
    // Amend and reports the same way as a failed Amend.
    const bool ok = ValidateUsrWaypoint(d, true, oldIdent) && (u.uicon = d.icon, u.Amend() == 0);
    if (!ok) Report("Amend", "USR");
    u.Close();
    if (ok) {
        WriteJournalLine(kJournalAdd, kJournalUsr);
        // Here the ADD line comes first and the DEL line of the old ident follows, only when the
        // ident changed; the ident is compared up to its first NUL.
        if (std::string(u.uident, strnlen(u.uident, sizeof u.uident)) != oldIdent) WriteJournalText(oldLine);
    }
    Invalidate();
}

void CKestraneUView::OnDelUsr() {
    BusyMark busy(*this);
    if (SelectedLine() < 0) return;
    dfUSR& u = *Db().usr;
    ReloadSelected(false);
    if (!ConfirmDeletion("USR " + std::string(u.uident, strnlen(u.uident, sizeof u.uident)))) return;
    ReloadSelected(true);
    const std::string line = FormatJournalLine(kJournalDel, kJournalUsr);
    const bool ok = u.Erase() == 0;
    if (!ok) Report("Erase", "USR");
    u.Close();
    if (!ok) return;
    WriteJournalText(line);
    RemoveLines(SelectedLine() < 0 ? 0 : SelectedLine(), 1);
}

// Points the journal stream at the chosen file, so FormatJournalLine and WriteJournalText produce
// batch lines there; the stream is restored after the file is closed.
void CKestraneUView::OnBatchDump() {
    platform::FileDialogRequest request;
    request.save = true;
    request.title = "Export a File of USR Waypoints in Batch Format";
    request.filters = platform::ParseFilterList("Text Files [*.txt]|*.txt||");
    request.defaultExtension = "txt";
    if (!platform::RunFileDialog(request)) return;
    std::string path = request.fileName;
    // Adds ".txt" only when no '.' follows the last '/': "dir.v2/name" becomes "dir.v2/name.txt",
    // and "name.txt" is kept.
    if (path.find('.', path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/')) == std::string::npos)
        path += ".txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        platform::ShowMessage("File Open failed");
        return;
    }
    FILE* journal = JournalStream();
    // From here until the restore, every journal write goes to the export file.
    JournalStream() = file;
    int skipped = 0;
    {
        platform::WaitCursor wait;
        dfUSR& u = *Db().usr;
        if (u.Open() == 0) {
            u.SelectIndex("uident");
            u.Rewind();
            // Walks every user waypoint in ident order from the start.
            while (u.Next(1) == 0) {
                const std::string line = FormatJournalLine(kJournalAdd, kJournalUsr);
                // A waypoint from an import may hold what the batch text cannot carry.
                const std::string name = line.substr(line.rfind('|') + 1);
                const std::string ident(u.uident, strnlen(u.uident, sizeof u.uident));
                // Only a line with exactly five '|', no "//", a non-empty name and a non-empty
                // ident is written; every other line is counted.
                if (name.empty() || std::count(line.begin(), line.end(), '|') != 5 ||
                    line.find("//") != std::string::npos || ident.empty()) {
                    ++skipped;
                    continue;
                }
                WriteJournalText(line);
            }
            u.Close();
        }
    }
    std::fclose(file);
    JournalStream() = journal;
    if (skipped > 0) {
        char text[64];
        // The message reports the count, for example "3 waypoints could not be written".
        std::snprintf(text, sizeof text, "%d waypoints could not be written", skipped);
        platform::ShowMessage(text);
    }
}
