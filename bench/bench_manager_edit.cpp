// The manager's edits run headless through their dialogs (answers given in code): 2,000 Change
// USR and 2,000 Add FRQ commands, each kind in five paired rounds with the change journal
// pointed at nothing and on, in turns. Printed: the time per edit without and with the
// journal, and their ratio as the median of the rounds' with its range (a range across 1.00
// means the journal's cost is below what the run can tell).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchManagerFolder.h"
#include "bench/Rounds.h"
#include "manager/ChangeJournal.h"
#include "manager/KestraneDatabase.h"
#include "manager/ManagerSettings.h"
#include "manager/RecordViews.h"
#include "platform/App.h"
#include "platform/HeadlessUi.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each kind of edit is split evenly over the 2 * bench::kRounds rounds as kEdits / (2 * kRounds)
// per round; integer division drops any remainder, so fewer than kEdits edits may run.
constexpr int kEdits = 2000;
constexpr int kAirports = 25;  // 80 frequencies each: rows stay below the 127 of an airport

// Takes the vector by value, so the caller's seconds stay as they are and the scaled copy is
// returned.
std::vector<double> Micro(std::vector<double> seconds) {
    for (double& s : seconds) s *= 1e6;
    return seconds;
}

// Builds one country and one name, both numbered 1. It then adds kEdits USR records numbered
// 1..kEdits and kAirports airports that point at country 1 and name 1. Each fixed field is zeroed
// before snprintf, so the bytes after the terminator are zero. Airport idents run "KBAA".."KBAY":
// for n = 24, n / 26 is 0 and n % 26 is 24.
void Build() {
    KestraneDatabase& db = KestraneDb();
    (void)db.country->Open();
    db.country->csno = 1;
    std::memcpy(db.country->cid, "XX  ", 4);
    std::snprintf(db.country->cname, sizeof db.country->cname, "BENCHLAND");
    (void)db.country->Insert();
    db.country->Close();
    (void)db.names->Open();
    db.names->nsno = 1;
    std::snprintf(db.names->nname, sizeof db.names->nname, "BENCH FIELD");
    (void)db.names->Insert();
    db.names->Close();
    (void)db.usr->Open();
    for (int n = 0; n < kEdits; ++n) {
        db.usr->usno = n + 1;
        std::memset(db.usr->uident, 0, sizeof db.usr->uident);
        std::snprintf(db.usr->uident, sizeof db.usr->uident, "U%04d", n);
        db.usr->ulat = n * 1000;
        db.usr->ulong = -n * 1000;
        std::memset(db.usr->uname, 0, sizeof db.usr->uname);
        std::snprintf(db.usr->uname, sizeof db.usr->uname, "POINT %d", n);
        db.usr->uicon = 0x120003;
        (void)db.usr->Insert();
    }
    db.usr->Close();
    (void)db.apts->Open();
    for (int n = 0; n < kAirports; ++n) {
        db.apts->asno = n + 1;
        std::memset(db.apts->aident, 0, sizeof db.apts->aident);
        std::snprintf(db.apts->aident, sizeof db.apts->aident, "KB%c%c", 'A' + n / 26, 'A' + n % 26);
        db.apts->acountry = 1;
        db.apts->afacil = db.apts->acity = 1;
        db.apts->a212025 = -1;
        (void)db.apts->Insert();
    }
    db.apts->Close();
}

void Click(CKestraneScrollView& view, int line) { view.OnLButtonDown(0, {20, line * 16 + 8}); }

// Searches the view's line words in a straight loop and returns the first index holding word, or
// -1 when none does.
int LineOf(const CKestraneScrollView& view, int32_t word) {
    for (int i = 0; i < view.LineCount(); ++i) {
        if (view.Lines()[static_cast<size_t>(i)] == word) return i;
    }
    return -1;
}

}  // namespace

int main() {
    platform::App app;
    auto owned = std::make_unique<platform::HeadlessUi>();
    platform::HeadlessUi& ui = *owned;
    ui.SetStreams(nullptr, stderr);
    app.SetUi(std::move(owned));
    const std::string dir = OpenManagerScratch("bench-manager-edit");
    // An empty path means the scratch folder could not be set up, so the benchmark stops with
    // status 1.
    if (dir.empty()) return 1;
    Build();
    Manager().kindVote = -1;
    // The stream is saved here so the rounds can switch between it and nullptr, and it is put back
    // after the rounds end.
    FILE* journal = JournalStream();

    // Both lists are loaded to completion before timing, so loading is not counted in the edits.
    CKestraneUView users;
    users.OnUpdate(nullptr, 1);
    while (!users.IsComplete()) users.IdleStep();
    CKestraneAView airports;
    airports.OnUpdate(nullptr, 1);
    while (!airports.IsComplete()) airports.IdleStep();

    // Indexed by the bool on: slot 0 collects rounds with the journal off, slot 1 rounds with it
    // on.
    std::vector<double> usr[2], frq[2];  // per round: [journal off, on]
    int nextUsr = 0, nextFrq = 0;
    const int count = kEdits / (2 * bench::kRounds);
    for (int round = 0; round < 2 * bench::kRounds; ++round) {
        // Odd rounds turn the journal on, so each off round is followed by its paired on round.
        const bool on = round % 2 == 1;
        JournalStream() = on ? journal : nullptr;
        auto start = Clock::now();
        for (int i = 0; i < count; ++i, ++nextUsr) {
            // The answer is queued before the command that opens the dialog, so the headless
            // dialog takes it at once.
            ui.AddAnswer({"Add or Change USR Waypoint", {{"Name", "RENAMED " + std::to_string(nextUsr)}}, "OK"});
            // nextUsr keeps counting across rounds, so each of the kEdits lines is clicked once in
            // all.
            Click(users, nextUsr);
            users.OnChgUsr();
        }
        // Each round's time is divided by its edit count to give seconds per edit.
        usr[on].push_back(std::chrono::duration<double>(Clock::now() - start).count() / count);
        start = Clock::now();
        for (int i = 0; i < count; ++i, ++nextFrq) {
            const int airport = nextFrq % kAirports;
            char frequency[16];
            // For example, nextFrq = 1234 gives 118 + 12 % 10 = 120 and 1234 % 100 = 34, so the
            // text is "120.34".
            std::snprintf(frequency, sizeof frequency, "%d.%02d", 118 + nextFrq / 100 % 10, nextFrq % 100);
            ui.AddAnswer({"Add a Frequency", {{"Type", "Tower"}, {"Frequency", frequency}, {"Below", "1500"}}, "OK"});
            // An airport's own line holds its number shifted left 7 bits; for example, airport
            // index 3 gives (3 + 1) << 7 = 512. The low 7 bits are left for its rows.
            Click(airports, LineOf(airports, (airport + 1) << 7));
            airports.OnAddFrq();
        }
        frq[on].push_back(std::chrono::duration<double>(Clock::now() - start).count() / count);
    }
    JournalStream() = journal;
    auto report = [](const char* what, const std::vector<double>* t) {
        bench::Paired p;
        // work is the journal-on series and floor the journal-off series, so Ratio reads
        // with/without.
        p.work = t[1];
        p.floor = t[0];
        std::printf("%-12s us per edit without the journal %s, with it %s; with/without %s\n", what,
                    bench::Text(bench::RangeOf(Micro(t[0])), 1).c_str(), bench::Text(bench::RangeOf(Micro(t[1])), 1).c_str(),
                    bench::Text(p.Ratio()).c_str());
    };
    report("Change USR:", usr);
    report("Add FRQ:", frq);
    KestraneDb().Release();
    std::filesystem::remove_all(dir);
    return 0;
}
