// The names phase of the 696 Create Image: the NAME records read, the names that records of
// the image name flagged, and section 3 coded. Hands over where each name begins (the points'
// and section files' name pointers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblib/dfNAMES.h"
#include "gen696/CreateImageStep696.h"
#include "gen696/RecordLoad696.h"
#include "gen696/PointRecords696.h"
#include "platform/WorkerThread.h"

class ImageFile696;
struct SectionFileDecl696;

namespace ci696 {

class NamesPhase {
public:
    // The read of the names file in serial order, begun once the database is open.
    void StartLoad() { load_.Start(); }
    // Step "Scanning city and facility names": one NAME record a call, in serial order; taken
    // whole at the first call when no serial can fail its check.
    StepStatus Scan(OperationContext& c, WholeCalls& whole);
    // A name's record, kept; and the end of them, which sizes the flags and begins putting the
    // names in order on a worker thread (the coding waits for it).
    void Take(const NameRecord& rec);
    void EndScan();

    // A name that a carried-over record names; a number beyond the names file stops the
    // program. A field without a name keeps the blank name: its pointer is the blank name's.
    void Flag(uint32_t number, const char* kind);
    // A point record's name: a missing one (negative) keeps the blank name. False, flagging
    // nothing, for a number beyond the names file: the caller stops the program (Beyond).
    [[nodiscard]] bool FlagPoint(int32_t number);
    // Stops the program for a name number beyond the names file.
    [[noreturn]] static void Beyond(uint32_t number, const char* kind);
    // The names of a section file's FSS, TCC and airspace records.
    StepStatus FlagSectionFile(OperationContext& c, const SectionFileDecl696& decl);
    // A name of its own: not missing and not the blank name.
    bool HasName(int32_t number) const { return number >= 0 && number != blankName_; }

    // Section 3 coded: all names, or only the flagged ones.
    void Code(bool removeUnused);
    // Section 3 coded on a worker thread while the run goes on, once every name is flagged;
    // the names step takes it.
    void BeginCoding(const OperationContext& c);
    // Step "Writing names table": codes the table and writes it, done whole, one kept name a
    // call as the progress counts them.
    StepStatus Write(OperationContext& c, ImageFile696& image, WholeCalls& whole);

    // The pointer of a name (a missing one is the table's first bit, the blank name).
    GenResult PointerOf(int32_t number, NamePointer696* out) const;
    // Where a name begins, once the names step has taken the table: false before then, and for
    // a name that is not in it.
    bool Begins(uint32_t number, uint32_t* offset, int* bit) const;

    // The coded table and its count of names.
    const Table<uint8_t>& Coded() const { return names_; }
    uint32_t CodedCount() const { return namesCoded_; }

    // A kept name: the text's first 16 bytes as two numbers (the sort's first keys), the coded
    // text and the serial number (-1: the blank that stands for "no name").
    struct KeptName {
        uint64_t key;
        uint64_t key2;
        const char* text;
        int32_t serial;
    };
    static KeptName KeptNameOf(const char* text, int32_t serial);
    // Kept names in the order of their text.
    static void Sort(Table<KeptName>* names);

private:
    void KeepBlank();
    // Every name in range, in the order of its text, into sorted_.
    void SortAll();

    // Every name's text and serial number, as read.
    struct NameText {
        char text[sizeof NameRecord::nname];
        int32_t nsno;
    };
    Table<NameText> nameTexts_;
    Table<NameRecord> scanned_;   // the names file in serial order, taken one a call
    RecordLoad696<NameRecord, ByNumber<NameRecord, &NameRecord::nsno>> load_;
    uint32_t nameCount_ = 0;
    int32_t highestName_ = -1;
    std::vector<uint8_t> nsocc_;   // one byte per name serial number
    int32_t blankName_ = -1;       // the serial number of the blank name, -1 when there is none
    bool needBlank_ = false;       // a record without a name, and no blank name in the names file
    // The coder's work: the kept names in the order they are coded, the table, and where each
    // name begins in it (bit position) by serial number.
    Table<KeptName> kept_;
    Table<KeptName> sorted_;   // every name in order (SortAll), until the coding keeps the flagged
    Table<uint8_t> names_;
    Table<uint32_t> namePos_;
    uint32_t namesBit_ = 0;
    uint32_t namesCoded_ = 0;
    bool ready_ = false;   // the names step has taken the table: where each name begins is known
    // Puts the names in order (EndScan), and codes the table (BeginCoding); last, so that they
    // end before what they use goes.
    platform::WorkerThread sorting_;
    platform::WorkerThread coding_;
};

}  // namespace ci696
