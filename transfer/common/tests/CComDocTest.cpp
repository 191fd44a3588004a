/*
 * Tests CComDoc's log and listing. The log drops old lines past a limit behind a marker line. A
 * Gar listing stands in for the log while it is open, and lines added meanwhile show once it
 * closes. SaveAs writes CR LF lines, replaces an existing file without leaving a temporary one,
 * and reports failures with the path and the system's reason.
 */
#include "transfer/common/CComDoc.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "transfer/common/tests/TransferTestSupport.h"

using namespace transfertest;

namespace {

class CComDocTest : public TempFolder {};

TEST_F(CComDocTest, TheListingStandsInForTheLogWhileOpen) {
    CComDoc doc;
    // 2001 lines leave 1751: the truncation marker followed by the last 1750 lines.
    for (int i = 0; i < 2001; ++i) doc.AddLine("line " + std::to_string(i));
    EXPECT_EQ(doc.GetLineCount(), 1751);
    EXPECT_EQ(doc.GetLine(0), "*** Scroll Truncated ***");
    doc.ReplaceLastLine("line 2001 again");
    EXPECT_EQ(doc.GetLine(1750), "line 2001 again") << "same first 6 characters";
    ASSERT_TRUE(doc.SaveAs(Path("log.txt"), false));
    std::string log;
    for (int i = 0; i < doc.GetLineCount(); ++i) log += doc.GetLine(i) + "\r\n";
    const Bytes savedLog = Read("log.txt");
    EXPECT_EQ(std::string(savedLog.begin(), savedLog.end()), log) << "the log, each line ended by CR LF";

    Gar gar;
    gar.Product(48).Count(1).Record(31, Bytes(10, 0xAB)).End();
    doc.ListGarFile(Write("a.gar", gar.bytes));
    ASSERT_TRUE(doc.IsListing());
    // Three lines: the database header, one hex line and the record's blank sub-line.
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.GetLine(0), "Alamanac Database - 1 Packets from GPS 195");
    doc.AddLine("collected meanwhile");
    // A line added while the listing is shown does not change the count.
    EXPECT_EQ(doc.GetLineCount(), 3);

    ASSERT_TRUE(doc.SaveAs(Path("a.txt"), false));
    const Bytes text = Read("a.txt");
    const std::string saved(text.begin(), text.end());
    EXPECT_EQ(saved.substr(0, 53), "Alamanac Database - 1 Packets from GPS 195\r\n   1:  AB");
    EXPECT_EQ(saved.substr(saved.size() - 4), "\r\n\r\n") << "the blank sub-line is kept";
    // A screen dump of the listing cannot be saved, and no file is left behind.
    EXPECT_FALSE(doc.SaveAs(Path("a.bmp"), true)) << "no screen dump, no bitmap";
    EXPECT_FALSE(std::filesystem::exists(Path("a.bmp")));
    EXPECT_FALSE(doc.SaveAs(Path("nofolder/a.txt"), false));

    // An empty path ends the listing, and the log shows again.
    doc.ListGarFile("");
    EXPECT_FALSE(doc.IsListing());
    EXPECT_EQ(doc.GetLine(doc.GetLineCount() - 1), "collected meanwhile");
}

TEST_F(CComDocTest, SaveAsReplacesAnOlderFileWholeAndNamesWhatFailed) {
    CComDoc doc;
    doc.AddLine("new line");
    Write("log.txt", Bytes{'o', 'l', 'd'});
    ASSERT_TRUE(doc.SaveAs(Path("log.txt"), false)) << "an answered overwrite replaces the file";
    const Bytes saved = Read("log.txt");
    EXPECT_EQ(std::string(saved.begin(), saved.end()), "new line\r\n");
    EXPECT_EQ(std::filesystem::directory_iterator(dir_)->path().filename(), "log.txt") << "no temporary file left";

    // stderr is captured so the message naming the path and the system's reason can be checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(doc.SaveAs(Path("nofolder/a.txt"), false));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("nofolder/a.txt: No such file or directory"), std::string::npos) << said;
}

}  // namespace
