// The six readers on damaged copies of the samples and of files of every kind: whatever the
// damage, reading ends without a fault (the sanitizer build watches) and every stored record
// has a six-digit hexadecimal id.
#include <gtest/gtest.h>

#include <random>

#include "sidedata/flarm/ButterflyFile.h"
#include "sidedata/flarm/DbTextFile.h"
#include "sidedata/flarm/FlarmViewFile.h"
#include "sidedata/flarm/HexFlnFile.h"
#include "sidedata/flarm/ShiftedXmlFile.h"
#include "platform/testsupport/FuzzBudget.h"
#include "sidedata/flarm/tests/FlarmTestSupport.h"

using namespace flarmtest;

namespace {

// Builds eight files: the two samples, the sample records plus thirty made-up ones written by each
// of five writers, and a small Glidernet text. Together they give the detector every kind it
// knows.
std::vector<std::string> Fixtures() {
    ListedMemory m;
    m.Read(ReadBytes(SamplePath("data.fln")));
    for (int i = 0; i < 30; ++i) {
        char id[8];
        // The ids DD0000 + 37 * i are six hex digits and all distinct, from DD0000 to DD0431.
        std::snprintf(id, sizeof id, "%06X", 0xDD0000 + i * 37);
        // Every third record, starting with the first, carries the OGN flag, and odd records get a
        // COMPID.
        m.Commit({id, "Pilot \xFC" + std::to_string(i), "Field", "D-" + std::to_string(1000 + i), "Discus",
                  i % 2 ? "X" + std::to_string(i) : "", "12" + std::to_string(i % 10) + ".5"},
                 i % 3 == 0);
    }
    // A six-digit hex version is set, so writers that write a version line produce one that reads
    // back.
    m.memory.version = "00ab12";
    std::vector<std::string> files = {ReadBytes(SamplePath("data.fln")), ReadBytes(SamplePath("lx.fln"))};
    std::string out;
    WriteButterflyFile(m.memory, out);
    files.push_back(out);
    for (auto write : {WriteFlarmViewFile, WriteHexFlnFile, WriteShiftedXmlFile}) {
        out.clear();
        write(m.memory, out);
        files.push_back(out);
    }
    out.clear();
    WriteDbTextFile(m.memory, "db.txt", out);
    files.push_back(out);
    files.emplace_back(
        "#DEVICE_TYPE,DEVICE_ID,AIRCRAFT_MODEL,REGISTRATION,CN,TRACKED,IDENTIFIED\n"
        "'F','DD0001','ASK-21','D-1234','AB','Y','Y'\n'O','DD0002','Paraglider','','','Y','N'\n"
        "'I','DD0003','LS-4','D-5678','K4','N','Y'\n");
    return files;
}

// One damage of a few kinds: flipped bytes, a cut, a dropped or repeated piece, a long line.
std::string Damage(const std::string& file, std::mt19937& rng) {
    std::string d = file;
    // pick(0) gives 0 rather than taking a remainder modulo zero.
    auto pick = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); };
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !d.empty(); ++e) {
        size_t at = pick(d.size());
        switch (rng() % 6) {
        case 0: d[at] = static_cast<char>(rng()); break;
        // One of 11 bytes that the parsers react to: NUL, line breaks, the quote, '|', tag
        // characters, '&', ':' and hex digits.
        case 1: d[at] = "\0\n\x0b'|<>&:0F"[rng() % 11]; break;
        case 2: d.resize(at); break;
        case 3: d.erase(at, pick(64)); break;
        // Repeats up to 199 bytes that follow the chosen position.
        case 4: d.insert(at, d.substr(at, pick(200))); break;
        // Inserts a run of up to 599 equal bytes, which can give lines longer than the 255 bytes
        // ReadUntil keeps.
        case 5: d.insert(at, std::string(pick(600), static_cast<char>(rng()))); break;
        }
    }
    return d;
}

}  // namespace

TEST(FlarmFuzz, DamagedFilesOfEveryKindReadWithoutFault) {
    suitetest::FuzzBudget budget(20261210, 1500, "flarm files");
    std::mt19937 rng(budget.Seed());
    std::vector<std::string> files = Fixtures();
    ASSERT_EQ(files.size(), 8u);
    int kinds[7] = {};
    // Each file's first 16 bytes are classified the way Read does it. The six readable kinds must
    // each appear at least once, and the last slot has room for kKindUnknown.
    for (const std::string& f : files) ++kinds[DetectFileKind(std::string_view(f).substr(0, 16))];
    for (int k = 0; k < 6; ++k) EXPECT_GT(kinds[k], 0) << FlarmFileKindNames[k];
    while (budget.Next()) {
        const long round = budget.Done() - 1;
        for (const std::string& f : files) {
            std::string damaged = Damage(f, rng);
            ListedMemory m;
            // Listing is turned on in every fifth round, which sends records through the listing
            // path instead of the merge.
            m.memory.listing = round % 5 == 0;
            // Odd rounds use the file name OGNdb.txt, which marks DB text records with the OGN
            // flag.
            FlarmFileKind kind = m.Read(damaged, round % 2 ? "OGNdb.txt" : "x.txt");
            ASSERT_LE(kind, kKindUnknown);
            for (const FlarmRecord& r : m.memory.Records()) {
                ASSERT_EQ(std::strlen(r.FlarmID), 6u);
                ASSERT_TRUE(IsHexId(r.FlarmID));
            }
            // What was read can always be written again.
            if (m.memory.HasRecords()) {
                // A damaged read may have set another version or none, so a valid one is set
                // before writing.
                m.memory.version = "00ab12";
                std::string out;
                WriteButterflyFile(m.memory, out);
                WriteShiftedXmlFile(m.memory, out);
            }
        }
    }
}
