/*
 * Copies an approach-ident listing line by line to apiddiag.txt beside it, writing into column 5
 * of each line the mark of the first of three record files whose ident index holds the line's
 * ident. The three files are opened and their ident indexes selected once before any line is read,
 * and closed after the writer is flushed. For each line, FindIdent fills each file's key field in
 * turn and searches, in kIdentFiles order. A read error is reported ahead of a write error, and
 * either makes the result false.
 */
#include "viewer/ApproachIdentDiagnostic.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "common/IdentDigits.h"
#include "common/LineReader.h"
#include "common/LineWriter.h"
#include "dblib/dfINTS.h"
#include "dblib/dfNDBS.h"
#include "dblib/dfVORS.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "viewer/CAmbreloDBOpen.h"

namespace {

constexpr size_t kMarkColumn = 5;
constexpr size_t kIdentColumn = 7;
constexpr size_t kIdentLength = 7;

// The three files an ident is looked for in, in order, with their ident index and mark.
struct IdentFile {
    int fileNumber;
    const char* index;
    char mark;
    char* (*field)(RecordFile&);
};

// The order decides the mark: an ident found in the first file is marked 'I' and the other two are
// not searched.
const IdentFile kIdentFiles[] = {
    {dfINTS::kFileNumber, "iident", 'I', [](RecordFile& f) { return static_cast<dfINTS&>(f).iident; }},
    {dfNDBS::kFileNumber, "bident", 'N', [](RecordFile& f) { return static_cast<dfNDBS&>(f).bident; }},
    {dfVORS::kFileNumber, "vident", 'V', [](RecordFile& f) { return static_cast<dfVORS&>(f).vident; }},
};
constexpr size_t kIdentFieldSize = sizeof dfINTS::iident;
static_assert(sizeof dfNDBS::bident == kIdentFieldSize && sizeof dfVORS::vident == kIdentFieldSize);

// The kind the stored ident is found as, or a blank.
char FindIdent(CAmbreloDBOpen& db, const char* ident) {
    for (const IdentFile& f : kIdentFiles) {
        RecordFile* file = db.File(f.fileNumber);
        if (!file) continue;
        char* key = f.field(*file);
        // Zeroing the whole field first keeps the tail of a longer, earlier ident out of the key.
        std::memset(key, 0, kIdentFieldSize);
        std::memcpy(key, ident, std::strlen(ident));
        if (file->Find() == 0) return f.mark;
    }
    return ' ';
}

}  // namespace

// "dir/in.txt" gives "dir/apiddiag.txt"; a bare name gives "apiddiag.txt" in the current folder.
std::string DiagnosticOutputPath(const std::string& inputPath) {
    size_t cut = inputPath.find_last_of("/\\");
    return cut == std::string::npos ? "apiddiag.txt" : inputPath.substr(0, cut + 1) + "apiddiag.txt";
}

bool MarkApproachIdentLine(CAmbreloDBOpen& db, std::string& line) {
    if (line.size() <= kIdentColumn || line[4] != ' ' || line[6] != ' ') return true;
    char mark = line[kMarkColumn];
    // A mark other than a blank or 'x' drops the line; an 'x' is overwritten by the lookup result.
    if (mark != ' ' && mark != 'x') return false;
    std::string ident = line.substr(kIdentColumn, kIdentLength);
    while (!ident.empty() && static_cast<unsigned char>(ident.back()) < '!') ident.pop_back();
    // At most seven characters are copied in, so the buffer's last byte stays the terminator.
    char stored[kIdentLength + 1] = {};
    std::memcpy(stored, ident.data(), ident.size());
    EncodeIdentDigits(stored);
    line[kMarkColumn] = stored[0] ? FindIdent(db, stored) : ' ';
    return true;
}

bool DiagnoseApproachIdents(CAmbreloDBOpen& db, const std::string& inputPath) {
    std::string input = platform::NormalizePath(inputPath);
    int in = platform::OpenFile(input, O_RDONLY, platform::Share::DenyNone);
    if (in < 0) {
        platform::ShowMessage(platform::WithReason("Cannot open " + inputPath, errno));
        return false;
    }
    int out = platform::OpenFile(DiagnosticOutputPath(input), O_WRONLY | O_CREAT | O_TRUNC,
                                 platform::Share::DenyWrite);
    if (out < 0) {
        // errno is saved before CloseQuietly can change it.
        const int err = errno;
        platform::CloseQuietly(in);
        platform::ShowMessage(platform::WithReason("Cannot open " + DiagnosticOutputPath(input) + " for writing", err));
        return false;
    }
    for (const IdentFile& f : kIdentFiles) {
        if (RecordFile* file = db.File(f.fileNumber); file && file->Open() == 0) file->SelectIndex(f.index);
    }
    LineReader reader = LineReader::FromDescriptor(in);
    LineWriter writer(out);
    std::string line;
    int readError = 0;
    for (;;) {
        LineReader::Result r = reader.Next(line, 1 << 20);
        // A zero error number is made EIO so readError still flags the failure.
        if (r == LineReader::Result::Error) readError = reader.ErrorNumber() != 0 ? reader.ErrorNumber() : EIO;
        if (r == LineReader::Result::End || r == LineReader::Result::Error) break;
        if (r == LineReader::Result::LongLine) reader.SkipRestOfLine();
        if (MarkApproachIdentLine(db, line)) writer.WriteLine(line);
    }
    bool written = writer.Flush();
    int error = writer.ErrorNumber();
    for (const IdentFile& f : kIdentFiles) {
        if (RecordFile* file = db.File(f.fileNumber)) file->Close();
    }
    // A close failure only replaces the error when writing had succeeded, so the first write error
    // is the one reported.
    if (platform::CloseFile(out) != 0 && written) {
        written = false;
        error = errno;
    }
    platform::CloseQuietly(in);
    if (readError != 0) {
        platform::ShowMessage(platform::WithReason("Cannot read " + inputPath, readError));
        return false;
    }
    if (!written) {
        platform::ShowMessage(platform::WithReason("Cannot write " + DiagnosticOutputPath(input), error));
        return false;
    }
    return true;
}
