/*
 * Drives the headless UI that TestApp installs and checks how scripted answers stand in for a user
 * and how output reaches its streams. Answers are queued with AddAnswer and matched against the
 * caption or texts of a message box or dialog. They are used in order, and each interaction is
 * recorded. A box with no usable answer takes its default button, and a dialog with none is
 * cancelled. Echoed lines are gathered and written in large pieces to a file, or redrawn in place
 * on a terminal, with code-page bytes turned into UTF-8; messages go to the error stream, after
 * any pending lines. File, font, clipboard and wait-cursor requests are checked through the same
 * headless object.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "platform/Clipboard.h"
#include "platform/Dialog.h"
#include "platform/Exchange.h"
#include "platform/Document.h"
#include "platform/FileDialog.h"
#include "platform/FontDialog.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"

namespace platform {
namespace {

using test::TestApp;

ScriptedAnswer Answer(std::string match, std::string press,
                      std::vector<std::pair<std::string, std::string>> values = {}) {
    // Fields follow ScriptedAnswer's order: the text to match, the fields to set, the button to
    // press, then 0.
    return ScriptedAnswer{std::move(match), std::move(values), std::move(press), 0};
}

TEST(HeadlessUi, MessageBoxesTakeMatchingAnswersElseTheirDefaultButton) {
    TestApp app;
    struct Case {
        std::string text;
        MessageStyle style;
        int expected;
    };
    // Answers: by text, by caption, a button the box lacks, and one never used.
    app.headless->AddAnswer(Answer("overwrite", "Yes"));
    // "testprog" matches the caption that TestApp gives every box, as seen[1].caption shows. It
    // answers the second box with Retry.
    app.headless->AddAnswer(Answer("testprog", "Retry"));
    app.headless->AddAnswer(Answer("unrecognised part", "Ignore"));
    app.headless->AddAnswer(Answer("never shown", "No"));
    // Without an applicable answer, the style's third field picks the default button by index. In
    // YesNoCancel, 2 is Cancel. In OkCancel, 1 is Cancel. 7 is out of range and falls back to the
    // first button, Retry.
    const Case cases[] = {
        {"Are you SURE you want to overwrite x.img", {Buttons::YesNo, Icon::Question, 1}, kIdYes},
        {"Device not ready", {Buttons::AbortRetryIgnore, Icon::Error, 0}, kIdRetry},
        {"Image File has unrecognised part number", {Buttons::YesNo, Icon::Question, 0}, kIdYes},
        {"Cannot open x", {Buttons::Ok, Icon::Warning, 0}, kIdOk},
        {"Save changes?", {Buttons::YesNoCancel, Icon::Question, 2}, kIdCancel},
        {"Stop?", {Buttons::OkCancel, Icon::Question, 1}, kIdCancel},
        {"Bad default", {Buttons::RetryCancel, Icon::None, 7}, kIdRetry},
    };
    for (const Case& c : cases) EXPECT_EQ(ShowMessage(c.text, c.style), c.expected) << c.text;
    // Of the four answers, only "never shown" is left. The "unrecognised part" answer was used up
    // even though its Ignore button was not offered.
    EXPECT_EQ(app.headless->AnswersLeft(), 1u);
    const auto& seen = app.headless->Interactions();
    ASSERT_EQ(seen.size(), std::size(cases));
    EXPECT_TRUE(seen[0].scripted);
    EXPECT_TRUE(seen[2].scripted);  // matched, but Ignore is not offered: default
    EXPECT_FALSE(seen[3].scripted);
    EXPECT_EQ(seen[1].caption, "testprog");
}

TEST(HeadlessUi, MessageTextsGoToStandardErrorAsUtf8AfterTheProgramsName) {
    TestApp app;
    testing::internal::CaptureStderr();
    // No lines stream is set here; messages go to the captured standard error.
    app.headless->SetStreams(nullptr, stderr);
    // The first message comes before any program name is set, so it has no prefix. Its byte above
    // 0x7F is written as the two-byte UTF-8 sequence shown in the expected text.
    ShowMessage("N51\xB0" "30' is outside", MessageStyle{});
    app.headless->SetProgramName("brondel");
    ShowMessage("Cannot open x", MessageStyle{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "N51\xC2\xB0" "30' is outside\nbrondel: Cannot open x\n");
}

// Lines added (+) and replaced in place (=), and messages (!), as a file and a terminal show them
// and as they are recorded.
TEST(HeadlessUi, ReplacedLinesAreWrittenOnceToAFileAndInPlaceOnATerminal) {
    const std::vector<std::string> steps = {"+Create Image 1", "=Create Image 54", "=Create Image 107", "+\x80 5 \x96 6",
                                            "=Processing line 2", "!Stop?", "=Processing line 3", "+Done"};
    struct Case {
        bool terminal;
        const char* expected;
    } cases[] = {
        {false, "Create Image 107\nProcessing line 2\nProcessing line 3\nDone\n"},
        // Redraws a few times a second at most: 54 comes too soon after 1, 107 before the next line.
        {true, "Create Image 1\r\x1b[KCreate Image 107\n\xE2\x82\xAC 5 \xE2\x80\x93 6"
               "\r\x1b[KProcessing line 2\nProcessing line 3\nDone\n"},
    };
    for (const Case& c : cases) {
        TestApp app;
        // The lines go to a temporary file so they can be read back. Messages have no stream here,
        // so only lines appear in what is read back.
        std::FILE* out = std::tmpfile();
        app.headless->SetStreams(out, nullptr);
        app.headless->SetLinesTerminal(c.terminal);
        Document doc;
        for (const std::string& step : steps) {
            const std::string text = step.substr(1);
            if (step[0] == '+') doc.EchoLine(text);
            if (step[0] == '=') doc.EchoReplacedLine(text);
            if (step[0] == '!') ShowMessage(text, MessageStyle{});
        }
        // FinishOutput writes the line still held back as replaceable ("Done").
        app.headless->FinishOutput();
        std::rewind(out);
        std::string written;
        for (int ch; (ch = std::fgetc(out)) != EOF;) written += static_cast<char>(ch);
        std::fclose(out);
        EXPECT_EQ(written, c.expected) << (c.terminal ? "terminal" : "file");
        // The record keeps one entry per line, with its last text, whatever the stream is.
        const std::vector<std::string> lines = {"Create Image 107", "Processing line 3", "Done"};
        EXPECT_EQ(app.headless->EchoedLines(), lines);
    }
}

// Streams that note every write they get, in one journal for both: "[out]" or "[err]" and the
// bytes of the write.
class JournalStreams {
public:
    // Each stream's cookie is an End inside this object, so the streams are valid only while this
    // object lives at this address.
    JournalStreams() : out_{this, "[out]"}, err_{this, "[err]"} {
        lines = Open(out_);
        messages = Open(err_);
    }
    ~JournalStreams() {
        std::fclose(lines);
        std::fclose(messages);
    }
    std::FILE* lines;
    std::FILE* messages;
    std::string journal;
    // Only writes to the lines stream are counted; message writes are journalled but not counted.
    int lineWrites = 0;

private:
    struct End {
        JournalStreams* owner;
        const char* tag;
    };
    static std::FILE* Open(End& end) {
        cookie_io_functions_t io{};
        // Returning the full size tells stdio that every byte was taken, so it never retries part
        // of a write.
        io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
            auto* e = static_cast<End*>(cookie);
            e->owner->journal.append(e->tag).append(data, size);
            // The cookie's address tells the lines end apart from the messages end.
            if (e == &e->owner->out_) ++e->owner->lineWrites;
            return static_cast<ssize_t>(size);
        };
        // fopencookie, a GNU extension, builds a write-only FILE that calls io.write for its
        // output.
        std::FILE* f = ::fopencookie(&end, "w", io);
        std::setvbuf(f, nullptr, _IONBF, 0);  // each write the stream gets reaches the journal
        return f;
    }
    End out_, err_;
};

TEST(HeadlessUi, LinesToAFileAreWrittenInLargePiecesAndAlwaysBeforeAMessage) {
    TestApp app;
    JournalStreams streams;
    app.headless->SetStreams(streams.lines, streams.messages);
    app.headless->SetLinesTerminal(false);
    Document doc;
    std::string expected;
    const auto started = std::chrono::steady_clock::now();
    // Each output line gains one byte, because the code-page byte becomes a two-byte UTF-8
    // sequence.
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "Trackpoint " + std::to_string(i) + " N 47\xB0" "30.000";
        doc.EchoLine(line);
        expected += "Trackpoint " + std::to_string(i) + " N 47\xC2\xB0" "30.000\n";
    }
    // Lines gathered for longer than a moment are written too: a slow machine may add a write.
    const auto slices = (std::chrono::steady_clock::now() - started) / std::chrono::milliseconds(200);
    ShowMessage("Stop?", MessageStyle{});
    doc.EchoLine("Done");
    app.headless->FinishOutput();
    // About 130 KB: a few writes, not one a line; every line before the message, as it was listed.
    EXPECT_LE(streams.lineWrites, 4 + slices);
    std::string written;
    // Collects the text after each "[out]" tag up to the next '['. None of the lines contains '[',
    // so only the next tag ends a piece.
    for (size_t at = 0; (at = streams.journal.find("[out]", at)) != std::string::npos; at += 5) {
        const size_t end = streams.journal.find('[', at + 5);
        written += streams.journal.substr(at + 5, end == std::string::npos ? end : end - at - 5);
    }
    EXPECT_EQ(written, expected + "Done\n");
    const size_t message = streams.journal.find("[err]Stop?\n");
    ASSERT_NE(message, std::string::npos);
    EXPECT_EQ(streams.journal.substr(message - 7), "30.000\n[err]Stop?\n[out]Done\n");
    // streams is destroyed before app, so the UI is detached from its FILEs first.
    app.headless->SetStreams(nullptr, nullptr);
}

TEST(HeadlessUi, GatheredLinesAreWrittenWhenTheProgramWaits) {
    TestApp app;
    JournalStreams streams;
    app.headless->SetStreams(streams.lines, streams.messages);
    app.headless->SetLinesTerminal(false);
    Document doc;
    // What reached the file so far (a slow machine may have cut it into more writes).
    const auto written = [&streams] {
        std::string text = streams.journal;
        for (size_t at; (at = text.find("[out]")) != std::string::npos;) text.erase(at, 5);
        return text;
    };
    doc.EchoLine("one");
    doc.EchoLine("two");
    doc.EchoLine("three");
    // Waiting for the user: the lines so far are written; the last one may still be replaced.
    EXPECT_FALSE(app.headless->WaitForEvents(app, nullptr, false));
    EXPECT_EQ(written(), "one\ntwo\n");
    doc.EchoLine("four");
    // Waiting for a worker or a timer: the lines wait a moment, not for as long as the program does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    // The loop waits until something beyond the first 8 bytes ("one\ntwo\n") is written, or until
    // 600 ms pass.
    while (written().size() == 8 && std::chrono::steady_clock::now() < deadline) {
        EXPECT_TRUE(app.headless->WaitForEvents(app, &deadline, true));
    }
    // "three" was written during the wait, and "four", now the last line, is still held back.
    EXPECT_EQ(written(), "one\ntwo\nthree\n");
    app.headless->FinishOutput();
    EXPECT_EQ(written(), "one\ntwo\nthree\nfour\n");
    app.headless->SetStreams(nullptr, nullptr);
}

TEST(HeadlessUi, NamesThatAreUtf8AlreadyAreWrittenAsTheyAre) {
    TestApp app;
    for (bool terminal : {false, true}) {
        JournalStreams streams;
        app.headless->SetStreams(streams.lines, nullptr);
        app.headless->SetLinesTerminal(terminal);
        Document doc;
        // A file name from the command line (UTF-8) and a name from the database (code page).
        doc.EchoLine("The 'NDBs' section of file 'n\xC3\xB6img.img' will be listed");
        doc.EchoLine("NDB  ABC  M\xFCller N 47\xB0" "30.000");
        app.headless->FinishOutput();
        std::string written;
        for (size_t at = 0; (at = streams.journal.find("[out]", at)) != std::string::npos; at += 5) {
            const size_t end = streams.journal.find("[out]", at + 5);
            written += streams.journal.substr(at + 5, end == std::string::npos ? end : end - at - 5);
        }
        EXPECT_EQ(written, "The 'NDBs' section of file 'n\xC3\xB6img.img' will be listed\n"
                           "NDB  ABC  M\xC3\xBCller N 47\xC2\xB0" "30.000\n")
            << (terminal ? "terminal" : "file");
        // Each iteration's streams are destroyed at its end, so the shared app is detached from
        // them first.
        app.headless->SetStreams(nullptr, nullptr);
    }
}

TEST(HeadlessUi, TheProgramsOwnStandardOutputKeepsNoCopyOfItsLines) {
    testing::internal::CaptureStdout();
    // A HeadlessUi made directly, with no streams set, writes its lines to standard output and
    // keeps no record of them.
    auto ui = std::make_unique<HeadlessUi>();  // standard output, as a program's
    ui->EchoLine("first");
    ui->EchoLine("second");
    ui->FinishOutput();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "first\nsecond\n");
    EXPECT_TRUE(ui->EchoedLines().empty());
}

TEST(HeadlessUi, DialogsMatchByCaptionOrByTheirTexts) {
    TestApp app;
    auto make = [] {
        return Dialog(DialogDecl{132, "Confirm Operation Details",
                                 {StaticControl("Please check the requested operation details in the main window. "),
                                  ButtonControl(kIdOk, "GO", true), ButtonControl(kIdCancel, "Cancel")}});
    };
    // "Confirm Operation" is part of the caption. "in the main window" is part of the static text.
    // "#1" presses the first button, GO, and "*" matches any dialog.
    app.headless->AddAnswer(Answer("Confirm Operation", "GO"));
    app.headless->AddAnswer(Answer("in the main window", "#1"));
    app.headless->AddAnswer(Answer("*", "Cancel"));
    Dialog a = make(), b = make(), c = make(), d = make();
    EXPECT_EQ(a.RunModal(), kIdOk);
    EXPECT_EQ(b.RunModal(), kIdOk);
    EXPECT_EQ(c.RunModal(), kIdCancel);
    // With the queue empty, the dialog is cancelled and its interaction is marked as not scripted.
    EXPECT_EQ(d.RunModal(), kIdCancel);  // nothing left: cancelled
    const auto& seen = app.headless->Interactions();
    EXPECT_TRUE(seen[2].scripted);
    EXPECT_FALSE(seen[3].scripted);
}

TEST(HeadlessUi, AnswersAreTakenInOrderSkippingOnesForOtherDialogs) {
    TestApp app;
    // Each dialog takes the first queued answer that matches it and leaves the ones it skips
    // queued. The second TitleDlg passes over "Are you SURE", which the message box at the end
    // still finds and answers No.
    app.headless->AddAnswer(Answer("Title Page", "OK", {{"Title", "FIRST"}}));
    app.headless->AddAnswer(Answer("Are you SURE", "No"));
    app.headless->AddAnswer(Answer("Title Page", "OK", {{"Title", "SECOND"}}));
    struct TitleDlg : Dialog {
        TitleDlg() : Dialog(DialogDecl{134, "Title Page", {EditControl(140, "Title", 31), ButtonControl(kIdOk, "OK")}}) {}
        // Exchanges edit control 140, up to 31 characters, with title. The scripted "Title" value
        // therefore replaces "CUSTOMISED DB".
        void DoDataExchange(Exchange& dx) override { dx.Text(140, title, 31); }
        std::string title = "CUSTOMISED DB";
    };
    TitleDlg one, two;
    one.RunModal();
    two.RunModal();
    EXPECT_EQ(one.title, "FIRST");
    EXPECT_EQ(two.title, "SECOND");
    EXPECT_EQ(ShowMessage("Are you SURE you want to quit", MessageStyle{Buttons::YesNo, Icon::Question, 0}), kIdNo);
}

TEST(HeadlessUi, FileDialogGivesFullPathAndFilterIndex) {
    TestApp app;
    // The process id keeps the folder name apart from those of other test runs.
    auto dir = std::filesystem::temp_directory_path() / ("plat_fd_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "exists.img") << "x";

    FileDialogRequest open;
    open.title = "Select Image File";
    // The list alternates descriptions and patterns and ends with "||"; it parses into 2 filters.
    open.filters = ParseFilterList("Image File [*.img; 0.dat]|*.img;0.dat|All Files [*.*]|*.*||");
    ASSERT_EQ(open.filters.size(), 2u);
    EXPECT_EQ(open.filters[0].patterns, "*.img;0.dat");
    open.initialDir = dir.string();
    open.fileMustExist = true;
    app.headless->AddAnswer(Answer("Select Image", "OK", {{"File name", "missing.img"}}));
    app.headless->AddAnswer(Answer("File not found", "OK"));
    // The first answer names a missing file, so the "File not found" box takes the second answer
    // and the dialog is asked again. The third answer's "All Files" filter is second in the list,
    // so filterIndex is 2.
    app.headless->AddAnswer(Answer("Select Image", "Open", {{"File name", "exists.img"}, {"Files of type", "All Files [*.*]"}}));
    EXPECT_TRUE(RunFileDialog(open));
    // The chosen name is joined to initialDir to give a full path.
    EXPECT_EQ(open.fileName, (dir / "exists.img").string());
    EXPECT_EQ(open.filterIndex, 2);

    FileDialogRequest save;
    save.save = true;
    save.defaultExtension = "img";
    save.fileName = "start";
    // The default extension turns "exists" into exists.img, which already exists. That raises the
    // overwrite question, which is answered No.
    app.headless->AddAnswer(Answer("Save As", "Save", {{"File name", dir.string() + "/exists"}}));
    app.headless->AddAnswer(Answer("already exists", "No"));
    EXPECT_FALSE(RunFileDialog(save));  // refused overwrite, then no answer: cancelled
    // A cancelled dialog leaves fileName as it was.
    EXPECT_EQ(save.fileName, "start");
    std::filesystem::remove_all(dir);
}

TEST(HeadlessUi, FontDialogChangesFaceHeightAndWeight) {
    TestApp app;
    FontDialogRequest req;
    req.font = Font{"Courier New", 16, 0, 500, false, false, Pitch::Fixed};
    req.fixedPitchOnly = true;
    // Bold "1" is given, but the weight is already above normal, so it stays 500.
    app.headless->AddAnswer(Answer("Font", "OK", {{"Font", "Lucida Console"}, {"Size", "20"}, {"Bold", "1"}}));
    EXPECT_TRUE(RunFontDialog(req));
    EXPECT_EQ(req.font.face, "Lucida Console");
    EXPECT_EQ(req.font.height, 20);
    EXPECT_EQ(req.font.weight, 500);  // already above normal: kept
    EXPECT_EQ(req.font.pitch, Pitch::Fixed);
    FontDialogRequest cancelled = req;
    // With no answer queued, the dialog is cancelled and the font is left unchanged.
    EXPECT_FALSE(RunFontDialog(cancelled));
    EXPECT_EQ(cancelled.font, req.font);
}

TEST(HeadlessUi, ClipboardAndItsFailures) {
    TestApp app;
    EXPECT_TRUE(CopyTextToClipboard("line 1\r\nline 2\r\n"));
    Clipboard& cb = app.GetUi().GetClipboard();
    // The text round-trips with its CRLF pairs unchanged, and the clipboard is closed again once
    // the copy is done.
    EXPECT_EQ(cb.GetText().value_or(""), "line 1\r\nline 2\r\n");
    EXPECT_FALSE(cb.IsOpen());

    // When emptying is made to fail, the copy fails, leaves the clipboard closed and records a
    // nonzero error.
    app.headless->HeadlessClipboardRef().FailEmpty(true);
    EXPECT_FALSE(CopyTextToClipboard("x"));
    EXPECT_FALSE(cb.IsOpen());
    EXPECT_NE(cb.LastError(), 0);
    app.headless->HeadlessClipboardRef().FailEmpty(false);

    ASSERT_TRUE(cb.Open());
    // A second Open fails while the clipboard is already open.
    EXPECT_FALSE(cb.Open());  // held
    cb.Close();
    // Setting text fails once the clipboard is closed.
    EXPECT_FALSE(cb.SetText("closed"));
}

TEST(HeadlessUi, WaitCursorIsCounted) {
    TestApp app;
    {
        WaitCursor outer;
        EXPECT_TRUE(app.headless->WaitCursorShown());
        {
            WaitCursor inner;
        }
        // The cursor stays shown until the outermost WaitCursor ends.
        EXPECT_TRUE(app.headless->WaitCursorShown());
    }
    EXPECT_FALSE(app.headless->WaitCursorShown());
    // An extra end leaves the count so that the cursor stays off.
    EndWaitCursor();  // unbalanced end: stays off
    EXPECT_FALSE(app.headless->WaitCursorShown());
}

}  // namespace
}  // namespace platform
