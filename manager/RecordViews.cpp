/*
 * Implements the six record-list windows on the shared scroll view, each bound at construction to
 * its record file, number and ident indexes, number, ident and country fields, and load-failure
 * message. Each kind supplies its line formatting and name filter, and a negative line word always
 * draws the maximum line. The airport window packs each line word as the airport number shifted
 * left by 7, with the row (0 the airport, 1.. its runway and frequency rows) in the low 7 bits.
 * ReadLine loads the record for a word and returns the row plus 128, which FormatLine and
 * PartOfSelected turn back into the row. The route window lists whole routes in route-number
 * order.
 */
#include "manager/RecordViews.h"

#include <cstring>
#include <utility>

#include "manager/AirportChildren.h"
#include "manager/KestraneDatabase.h"
#include "manager/LineFormats.h"
#include "manager/ManagerSettings.h"
#include "platform/App.h"

namespace {

// An empty prefix always matches, so an empty filter passes every record.
bool BeginsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Facility name, or a set city name that differs from it, begins with the name filter.
bool NamesPass(int32_t facility, int32_t city) {
    // A city counts as set when positive, or when zero in the older form; a city equal to the
    // facility is not tested a second time.
    const std::string& filter = Manager().nameFilter;
    if (BeginsWith(GetNameText(facility), filter)) return true;
    const bool citySet = city > 0 || (city == 0 && Manager().Legacy());
    return city != facility && citySet && BeginsWith(GetNameText(city), filter);
}

KestraneDatabase& Db() { return KestraneDb(); }

}  // namespace

CKestraneAView::CKestraneAView()
    : CKestraneScrollView({'A', Db().apts.get(), "asno", "aident", &Db().apts->asno, Db().apts->aident,
                           &Db().apts->acountry, "Load APT 0x%x failed"}) {
    // Each command id is paired with its handler, and each is registered below with an enabler for
    // that id.
    const std::pair<unsigned, void (CKestraneAView::*)()> commands[] = {
        {kCmdAddApt, &CKestraneAView::OnAddApt}, {kCmdChgApt, &CKestraneAView::OnChgApt},
        {kCmdDelApt, &CKestraneAView::OnDelApt}, {kCmdAddRwy, &CKestraneAView::OnAddRwy},
        {kCmdChgRwy, &CKestraneAView::OnChgRwy}, {kCmdDelRwy, &CKestraneAView::OnDelRwy},
        {kCmdAddFrq, &CKestraneAView::OnAddFrq}, {kCmdChgFrq, &CKestraneAView::OnChgFrq},
        {kCmdDelFrq, &CKestraneAView::OnDelFrq}};
    // Enabled by the drawn part of the selected line: 0 the airport, 1 and 3 a frequency, 2 a runway.
    auto enabler = [this](unsigned id) {
        // Evaluated each time the command state is asked for, so it follows the current selection
        // and drawn part.
        return [this, id](platform::CommandState& s) {
            const bool selected = SelectedLine() >= 0;
            const int part = DrawnPart();
            switch (id) {
            case kCmdAddApt: s.enabled = true; break;
            case kCmdChgApt:
            case kCmdDelApt: s.enabled = selected && part == 0; break;
            case kCmdChgRwy:
            case kCmdDelRwy: s.enabled = selected && part == 2; break;
            case kCmdChgFrq:
            case kCmdDelFrq: s.enabled = selected && (part == 1 || part == 3); break;
            // Add runway and add frequency need only some selected line.
            default: s.enabled = selected; break;
            }
        };
    };
    for (const auto& [id, handler] : commands) Commands().Add(id, [this, h = handler] { (this->*h)(); }, enabler(id));
}

// The base's destructor would close the airport file alone.
CKestraneAView::~CKestraneAView() {
    if (HoldsIdleFiles()) ReleaseIdleFiles();
}

// The restriction file is opened first; if it or any later file fails, every file of the window is
// closed and -1 returned.
int CKestraneAView::OpenFiles() {
    if (Db().restr->Open() != 0) {
        CloseFiles();
        return -1;
    }
    return OpenFilesToDraw();
}

int CKestraneAView::OpenFilesToDraw() {
    KestraneDatabase& db = Db();
    // Runway and frequency files are opened before the airport file itself.
    if (db.rwy3->Open() != 0 || db.freq3->Open() != 0 || CKestraneScrollView::OpenFiles() != 0) {
        CloseFiles();
        return -1;
    }
    return 0;
}

void CKestraneAView::CloseFiles() {
    CKestraneScrollView::CloseFiles();
    CloseFile(*Db().rwy3);
    CloseFile(*Db().freq3);
    CloseFile(*Db().restr);
}

int CKestraneAView::AppendRecordLines(int32_t number) {
    const uint32_t base = static_cast<uint32_t>(number) << 7;
    if (!AppendLine(static_cast<int32_t>(base))) return 0;
    const int rows = LoadAirportChildren();
    int added = 1;
    for (int row = 1; row <= rows && AppendLine(static_cast<int32_t>(base | static_cast<uint32_t>(row))); ++row)
        ++added;
    return added;
}

// The airport is reloaded only when the current record, the loaded children or the current-record
// flag disagree with the line's number. Stepping from the previous line's airport is tried before
// a keyed search. Example: word 642 gives airport 5 and returns 130; a failed search is reported
// and returns 0.
int32_t CKestraneAView::ReadLine(int index) {
    const uint32_t word = static_cast<uint32_t>(lines_.at(static_cast<size_t>(index)));
    const int32_t number = static_cast<int32_t>(word >> 7);
    dfAPTS& apts = *Db().apts;
    if (apts.asno != number || AirportRows().airport != number || !apts.HasCurrent()) {
        const int32_t previous =
            index > 0 ? static_cast<int32_t>(static_cast<uint32_t>(lines_[static_cast<size_t>(index) - 1]) >> 7) : -1;
        // When the previous line is the same airport, stepping would not move, so the search by
        // number is used.
        if (previous == number || !StepToRecord(previous, number)) {
            apts.SelectIndex("asno");
            apts.asno = number;
            if (apts.Find() != 0) {
                ReportLoadFailure(number);
                return 0;
            }
            AlignIdentIndex(number);
        }
        LoadAirportChildren();
    }
    return static_cast<int32_t>(word & 127) + 128;
}

// Word 128 is the airport line; 129 and up are the child rows 1 and up.
void CKestraneAView::FormatLine(int32_t word) {
    if (word < 0) return FormatMaximumLine();
    const int row = word - 128;
    if (row == 0) FormatAirportLine();
    else FormatAirportRow(row);
}

// The airport line is always part 0; a row whose frequency entry has a restriction longer than one
// byte is part 3; any other row gives the part last clicked.
int CKestraneAView::PartOfSelected(int32_t word) const {
    const int row = word - 128;
    if (row <= 0) return 0;
    if (AirportRows().frequencies[row - 1].restriction.size() > 1) return 3;
    return clickedPart_;
}

// Part 0 maps to change airport, 2 to delete runway, and 1 or 3 to delete frequency.
unsigned CKestraneAView::LineCommand() const {
    switch (DrawnPart()) {
    case 0: return kCmdChgApt;
    case 2: return kCmdDelRwy;
    default: return kCmdDelFrq;
    }
}

bool CKestraneAView::PassesNameFilter() { return NamesPass(Db().apts->afacil, Db().apts->acity); }

// After an edit, the selected airport's child lines are brought in line with its reloaded rows.
// The selection is first walked back to the line whose low 7 bits are 0. Example: 3 child lines
// but now 4 rows inserts word base | 4 after the third.
void CKestraneAView::RelistSelectedAirport() {
    if (selected_ < 0) return;
    int airportLine = selected_;
    const uint32_t base = static_cast<uint32_t>(lines_[static_cast<size_t>(airportLine)]) & ~127u;
    while (airportLine > 0 && (static_cast<uint32_t>(lines_[static_cast<size_t>(airportLine)]) & 127u) != 0)
        --airportLine;
    // If the files cannot be opened the list stays as it was.
    if (OpenFiles() != 0) return;
    ReadLine(airportLine);
    CloseFiles();
    const int rows = LoadAirportChildren();
    int have = 0;
    while (airportLine + 1 + have < count_ &&
           (static_cast<uint32_t>(lines_[static_cast<size_t>(airportLine + 1 + have)]) & ~127u) == base)
        ++have;
    // The selection moves to the airport line only when the row count changed, since a removed row
    // may have been selected.
    if (have != rows) selected_ = airportLine;
    while (have < rows) {
        ++have;
        lines_.insert(lines_.begin() + airportLine + have, static_cast<int32_t>(base | static_cast<uint32_t>(have)));
        ++count_;
        // Scroll sizes are recomputed after each inserted or removed line so they match count_.
        ApplyScrollSizes();
    }
    while (have > rows) {
        lines_.erase(lines_.begin() + airportLine + have);
        --have;
        --count_;
        ApplyScrollSizes();
    }
    RedrawSelected();
}

CKestraneIView::CKestraneIView()
    : CKestraneScrollView({'I', Db().ints.get(), "isno", "iident", &Db().ints->isno, Db().ints->iident,
                           &Db().ints->icountry, "Load INT 0x%x failed"}) {}

void CKestraneIView::FormatLine(int32_t word) {
    if (word < 0) FormatMaximumLine();
    else FormatIntLine();
}

bool CKestraneIView::PassesNameFilter() {
    const dfINTS& i = *Db().ints;
    // Records whose iflags is -1 or -2 pass the name filter whatever their names.
    return i.iflags == -1 || i.iflags == -2 || NamesPass(i.iname, i.iparent);
}

CKestraneNView::CKestraneNView()
    : CKestraneScrollView({'N', Db().ndbs.get(), "bsno", "bident", &Db().ndbs->bsno, Db().ndbs->bident,
                           &Db().ndbs->bcountry, "Load NDB 0x%x failed"}) {}

void CKestraneNView::FormatLine(int32_t word) {
    if (word < 0) FormatMaximumLine();
    else FormatNdbLine();
}

bool CKestraneNView::PassesNameFilter() { return NamesPass(Db().ndbs->bfacil, Db().ndbs->bcity); }

CKestraneVView::CKestraneVView()
    : CKestraneScrollView({'V', Db().vors.get(), "vsno", "vident", &Db().vors->vsno, Db().vors->vident,
                           &Db().vors->vcountry, "Load VOR 0x%x failed"}) {}

void CKestraneVView::FormatLine(int32_t word) {
    if (word < 0) FormatMaximumLine();
    else FormatVorLine();
}

bool CKestraneVView::PassesNameFilter() { return NamesPass(Db().vors->vfacil, Db().vors->vcity); }

CKestraneUView::CKestraneUView()
    : CKestraneScrollView({'U', Db().usr.get(), "usno", "uident", &Db().usr->usno, Db().usr->uident, nullptr,
                           "Load USR 0x%x failed"}) {
    Commands().Add(kCmdBatchDump, [this] { OnBatchDump(); });
    Commands().Add(kCmdIcons,
                   [this] {
                       Manager().icons = !Manager().icons;
                       Invalidate();
                   },
                   [](platform::CommandState& s) { s.checked = Manager().icons; });
    Commands().Add(kCmdImportUsr, [this] { OnImportUsr(); });
    Commands().Add(kCmdExportUsr, [this] { OnExportUsr(); });
    Commands().Add(kCmdClearUsr, [this] { OnClearUsr(); }, ClearEnabled());
}

void CKestraneUView::FormatLine(int32_t word) {
    if (word < 0) FormatMaximumLine();
    else FormatUsrLine();
}

bool CKestraneUView::PassesNameFilter() {
    const dfUSR& u = *Db().usr;
    const std::string& filter = Manager().nameFilter;
    // The name is compared as a fixed-width byte field, so it needs no terminator; a name shorter
    // than the filter fails.
    return strnlen(u.uname, sizeof u.uname) >= filter.size() && std::memcmp(u.uname, filter.data(), filter.size()) == 0;
}

CKestraneRView::CKestraneRView()
    : CKestraneScrollView({'R', Db().rte.get(), "rtsno", "rtno", &Db().rte->rtsno, nullptr, nullptr,
                           "Load RTE wpt 0x%x failed"}) {
    Commands().Add(kCmdImportRte, [this] { OnImportRte(); });
    Commands().Add(kCmdExportRte, [this] { OnExportRte(); });
    Commands().Add(kCmdClearRte, [this] { OnClearRte(); }, ClearEnabled());
    Commands().Add(kCmdConvertRte, [this] { OnConvertRte(); });
}

void CKestraneRView::FormatLine(int32_t word) {
    if (word < 0) FormatMaximumLine();
    else FormatRteLine();
}

bool CKestraneRView::Position(bool fresh) {
    // A fresh listing restarts at route 0; true while any route is left to load.
    if (fresh) nextRoute_ = 0;
    Db().rte->SelectIndex("rtno");
    return nextRoute_ < kRoutes;
}

// Whole routes, by route number: each route's records in order of rtorder (0 the title).
bool CKestraneRView::LoadRecords(int count, bool) {
    dfRTE& rte = *Db().rte;
    int added = 0;
    while (nextRoute_ < kRoutes) {
        // One slot per rtorder 0-63; orders outside that range are dropped, and a repeated order
        // keeps the last record read.
        int32_t byOrder[64];
        std::fill(std::begin(byOrder), std::end(byOrder), -1);
        rte.SelectIndex("rtno");
        rte.rtno = nextRoute_;
        // When the keyed search fails the current record is read anyway, and the loop's route test
        // rejects one that belongs to another route.
        bool ok = rte.Find() == 0 || rte.ReadCurrent() == 0;
        for (; ok && rte.rtno == nextRoute_; ok = rte.Next(1) == 0) {
            if (rte.rtorder >= 0 && rte.rtorder < 64) byOrder[rte.rtorder] = rte.rtsno;
        }
        ++nextRoute_;
        // Empty slots hold -1 and are skipped, so gaps in rtorder leave no lines.
        for (int32_t number : byOrder) {
            if (number < 0) continue;
            // A refused line ends loading with false, though nextRoute_ has already moved past
            // this route.
            if (!AppendLine(number)) return false;
            ++added;
        }
        // Loading stops only after a whole route. Example: count 10 and a first route of 12
        // records appends 12, then returns whether routes remain.
        if (added >= count) return nextRoute_ < kRoutes;
    }
    return false;
}
