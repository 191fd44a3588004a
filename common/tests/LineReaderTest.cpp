/*
 * Tests LineReader on in-memory buffers and temporary files, and LineWriter on strings,
 * descriptors and a broken pipe. ReadAll drains a reader into Piece records of result, text and
 * line number, so each case is compared as one vector. TempFile gives a descriptor to write
 * through, and Reopen must be called after writing so the reader starts from the first byte. The
 * writer tests read their own output back through LineReader, so the two classes are checked
 * against each other.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/LineReader.h"
#include "common/LineWriter.h"

namespace {

using Result = LineReader::Result;

// The outcome of one Next call: its result, the text it filled in, and the reader's line number
// right after the call; the defaulted == lets EXPECT_EQ compare whole vectors.
struct Piece {
    Result result;
    std::string text;
    long line;
    bool operator==(const Piece&) const = default;
};

// Lets gtest print a failing Piece, with the result shown as its integer value.
std::ostream& operator<<(std::ostream& out, const Piece& p) {
    return out << "{" << static_cast<int>(p.result) << ", \"" << p.text << "\", " << p.line << "}";
}

std::vector<Piece> ReadAll(LineReader& reader, size_t limit) {
    std::vector<Piece> pieces;
    std::string line;
    // The 1000-call guard stops a reader that never reports End from hanging the test; End and
    // Error end the loop and are not recorded as pieces.
    for (int guard = 0; guard < 1000; ++guard) {
        const Result result = reader.Next(line, limit);
        if (result == Result::End || result == Result::Error) break;
        // LineNumber is read after each Next, so all pieces of one long line carry the same
        // number, as the case table expects.
        pieces.push_back({result, line, reader.LineNumber()});
    }
    return pieces;
}

// The reader is built over the caller's string and used only inside this call, so the bytes
// outlive it.
std::vector<Piece> ReadAll(const std::string& bytes, size_t limit) {
    LineReader reader = LineReader::FromBuffer(bytes.data(), bytes.size());
    return ReadAll(reader, limit);
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    size_t limit;
    std::vector<Piece> expected;
};

// Short names keep each row of the case table on one line.
const Result L = Result::Line;
const Result Long = Result::LongLine;

TEST(LineReader, LineEndsAndPieces) {
    // Per the table, CR, LF and CR LF each end one line, and CR CR LF gives one empty line. A line
    // longer than the limit comes back in limit-sized LongLine pieces with its last piece as Line:
    // "abcdefghij" at limit 4 gives abcd, efgh, then ij. A limit of 0 behaves as 1.
    const ReaderCase cases[] = {
        {"empty input", "", 10, {}},
        {"CR LF and LF", "a\r\nb\nc\r\n", 10, {{L, "a", 1}, {L, "b", 2}, {L, "c", 3}}},
        {"no final line end", "a\nlast", 10, {{L, "a", 1}, {L, "last", 2}}},
        {"empty lines", "\n\r\n\n", 10, {{L, "", 1}, {L, "", 2}, {L, "", 3}}},
        {"final CR", "x\r", 10, {{L, "x", 1}}},
        {"CR line ends", "a\rb\rc", 10, {{L, "a", 1}, {L, "b", 2}, {L, "c", 3}}},
        {"CR, LF and CR LF mixed", "x\ry\nz\r\nw\r", 10, {{L, "x", 1}, {L, "y", 2}, {L, "z", 3}, {L, "w", 4}}},
        {"CR CR LF", "x\r\r\n", 10, {{L, "x", 1}, {L, "", 2}}},
        {"NUL bytes", std::string("a\0b\n\0\n", 6), 10, {{L, std::string("a\0b", 3), 1}, {L, std::string(1, '\0'), 2}}},
        {"exactly the limit", "abcd\r\nefgh", 4, {{L, "abcd", 1}, {L, "efgh", 2}}},
        {"long line in pieces", "abcdefghij\nxy\n", 4,
         {{Long, "abcd", 1}, {Long, "efgh", 1}, {L, "ij", 1}, {L, "xy", 2}}},
        {"long line without end", "abcdefgh", 4, {{Long, "abcd", 1}, {L, "efgh", 1}}},
        {"CR right after the limit", "abcd\rX", 4, {{L, "abcd", 1}, {L, "X", 2}}},
        {"limit 0 counts as 1", "ab\n", 0, {{Long, "a", 1}, {L, "b", 1}}},
    };
    // The case name is printed with any mismatch.
    for (const ReaderCase& c : cases) {
        EXPECT_EQ(ReadAll(c.bytes, c.limit), c.expected) << c.name;
    }
}

TEST(LineReader, NulIsReported) {
    // The length 15 is passed because the literal holds a NUL, where the const char* constructor
    // would stop.
    const std::string bytes("ok\nbad\0line\nok\n", 15);
    LineReader reader = LineReader::FromBuffer(bytes.data(), bytes.size());
    std::string line;
    ASSERT_EQ(reader.Next(line, 80), Result::Line);
    EXPECT_FALSE(reader.HadNul());
    ASSERT_EQ(reader.Next(line, 80), Result::Line);
    // HadNul describes only the latest line: it is set for "bad\0line" and clear again for the
    // next clean line.
    EXPECT_TRUE(reader.HadNul());
    // 8 bytes are "bad", the NUL and "line", so the NUL stays in the text.
    EXPECT_EQ(line.size(), 8u);
    ASSERT_EQ(reader.Next(line, 80), Result::Line);
    EXPECT_FALSE(reader.HadNul());
}

TEST(LineReader, RefusingALongLineSkipsItsRest) {
    const std::string bytes = "first\n" + std::string(100, 'x') + "\r\nnext\nlast";
    LineReader reader = LineReader::FromBuffer(bytes.data(), bytes.size());
    std::string line;
    ASSERT_EQ(reader.Next(line, 10), Result::Line);
    ASSERT_EQ(reader.Next(line, 10), Result::LongLine);
    EXPECT_EQ(reader.LineNumber(), 2);
    reader.SkipRestOfLine();
    ASSERT_EQ(reader.Next(line, 10), Result::Line);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(reader.LineNumber(), 3);
    reader.SkipRestOfLine();  // nothing pending: changes nothing
    ASSERT_EQ(reader.Next(line, 10), Result::Line);
    EXPECT_EQ(line, "last");
    // End repeats on every later call.
    EXPECT_EQ(reader.Next(line, 10), Result::End);
    EXPECT_EQ(reader.Next(line, 10), Result::End);
}

class TempFile {
public:
    // mkstemp rewrites the X's inside name's own buffer, which is why path_ is copied only after
    // the call.
    TempFile() {
        std::string name = (std::filesystem::temp_directory_path() / "common_lines_XXXXXX").string();
        fd_ = mkstemp(name.data());
        path_ = name;
    }
    // Closes and deletes the file, so every test leaves nothing behind.
    ~TempFile() {
        close(fd_);
        unlink(path_.c_str());
    }
    // The writing descriptor's offset sits at the end of the data; a fresh read-only open starts
    // at offset 0.
    int Reopen() {
        close(fd_);
        fd_ = open(path_.c_str(), O_RDONLY);
        return fd_;
    }
    int fd() const { return fd_; }

private:
    int fd_;
    std::string path_;
};

TEST(LineReader, DescriptorWithALineEndAcrossTheReadChunks) {
    TempFile file;
    // 65535 a's put the CR as the last byte of the first 64 KB read and its LF first in the next,
    // so a CR held across reads must not turn the LF into an empty line.
    std::string bytes(65535, 'a');  // the CR is the last byte of the first 64 KB read, its LF the first of the next
    bytes += "\r\nb\n";
    // The last line is longer than one read and has no line end, so it must be joined across
    // reads.
    bytes += std::string(70000, 'c');
    ASSERT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    LineReader reader = LineReader::FromDescriptor(file.Reopen());
    std::string line;
    ASSERT_EQ(reader.Next(line, 100000), Result::Line);
    EXPECT_EQ(line, std::string(65535, 'a'));
    ASSERT_EQ(reader.Next(line, 100000), Result::Line);
    EXPECT_EQ(line, "b");
    ASSERT_EQ(reader.Next(line, 100000), Result::Line);
    EXPECT_EQ(line.size(), 70000u);
    EXPECT_EQ(reader.Next(line, 100000), Result::End);
}

TEST(LineReader, UnreadableDescriptorIsAnError) {
    std::string line;
    // Descriptor -1 gives Error with EBADF; a directory opens but fails on read with EISDIR.
    LineReader reader = LineReader::FromDescriptor(-1);
    EXPECT_EQ(reader.Next(line, 10), Result::Error);
    EXPECT_EQ(reader.ErrorNumber(), EBADF);
    const int folder = open("/", O_RDONLY | O_DIRECTORY);
    LineReader unreadable = LineReader::FromDescriptor(folder);
    EXPECT_EQ(unreadable.Next(line, 10), Result::Error);
    EXPECT_EQ(unreadable.ErrorNumber(), EISDIR);
    close(folder);
}

// WriteLine drops one trailing LF or CR LF before adding its own CR LF, so "d\n" and "e\r\n" each
// end once. The inner scope ends the writer before out is compared.
TEST(LineWriter, EndsEveryLineWithCrLf) {
    std::string out;
    {
        LineWriter writer(&out);
        EXPECT_TRUE(writer.WriteLine("abc"));
        EXPECT_TRUE(writer.WriteLine("d\n"));
        EXPECT_TRUE(writer.WriteLine("e\r\n"));
        EXPECT_TRUE(writer.WriteLine(""));
        EXPECT_TRUE(writer.WriteLineF("%5.2f|%d|%s", 1.5, 3, "x"));
    }
    EXPECT_EQ(out, "abc\r\nd\r\ne\r\n\r\n 1.50|3|x\r\n");
}

TEST(LineWriter, DescriptorRoundTripThroughTheReader) {
    TempFile file;
    {
        LineWriter writer(file.fd());
        // 5000 lines; E%03d pads i % 1000 to three digits.
        for (int i = 0; i < 5000; ++i) ASSERT_TRUE(writer.WriteLineF("ADD|APT|E%03d|%d", i % 1000, i));
        // An explicit Flush before the file is reopened and read.
        ASSERT_TRUE(writer.Flush());
    }
    LineReader reader = LineReader::FromDescriptor(file.Reopen());
    std::string line;
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(reader.Next(line, 80), Result::Line);
        char expected[40];
        std::snprintf(expected, sizeof expected, "ADD|APT|E%03d|%d", i % 1000, i);
        ASSERT_EQ(line, expected);
    }
    EXPECT_EQ(reader.Next(line, 80), Result::End);
}

TEST(LineWriter, FailedWriteIsReported) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // Writing to a pipe without reader fails with EPIPE once SIGPIPE is ignored.
    signal(SIGPIPE, SIG_IGN);
    LineWriter writer(fds[1]);
    // The result of this call is not checked; the failure is expected to show at Flush.
    writer.WriteLine("lost");
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(writer.ErrorNumber(), EPIPE);
    // Once a write has failed, later lines are refused.
    EXPECT_FALSE(writer.WriteLine("after"));
    close(fds[1]);
    // A writer over descriptor -1 reports failure at Flush.
    LineWriter bad(-1);
    bad.WriteLine("x");
    EXPECT_FALSE(bad.Flush());
}

}  // namespace
