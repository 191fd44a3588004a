// The build state of one Create Image operation: what the steps count, mark, map and write,
// from the first step to the end of the operation. Steps read and write only this and the
// operation context; a family's own steps reach only its parts (ImageBuildParts.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gen/createimage/AheadOfStep.h"
#include "gen/createimage/CodedAhead.h"
#include "gen/createimage/ImageBuildParts.h"
#include "gen/createimage/IndexOrderLoad.h"
#include "gen/createimage/WholeStepCalls.h"
#include "gen/image/ApproachId.h"
#include "gen/shell/CGenDBOpen.h"
#include "gen/image/AirspaceFile.h"
#include "gen/shell/GenModel.h"
#include "gen/image/ImageHeader.h"
#include "gen/image/GenResult.h"
#include "gen/image/NamePointer.h"
#include "gen/image/NamesTable.h"
#include "gen/image/SectionRecordWriter.h"
#include "gen/image/SerialMap.h"
#include "gen/image/Sumcheck.h"

class Image;
class OperationContext;

// One byte per database serial number: whether the record exists and whether the image uses it.
class OccurrenceTable {
public:
    static constexpr uint8_t kExists = 1;
    static constexpr uint8_t kUsed = 2;

    // A table for serials 0 to size - 1, all clear.
    void Allocate(size_t size) { flags_.assign(size, 0); allocated_ = true; }
    bool Allocated() const { return allocated_; }
    size_t Size() const { return flags_.size(); }
    // Serials outside the table (negative, or beyond the file's next serial) are ignored.
    void Mark(int32_t serial, uint8_t bits) {
        if (serial >= 0 && static_cast<size_t>(serial) < flags_.size()) flags_[static_cast<size_t>(serial)] |= bits;
    }
    bool Has(int32_t serial, uint8_t bits) const {
        return serial >= 0 && static_cast<size_t>(serial) < flags_.size() &&
               (flags_[static_cast<size_t>(serial)] & bits) == bits;
    }
    uint8_t At(size_t i) const { return flags_[i]; }

private:
    std::vector<uint8_t> flags_;
    bool allocated_ = false;
};

struct CreateImageBuild : ImageBuildParts {
    CreateImageBuild(OperationContext& context, Image& image);
    ~CreateImageBuild();
    CreateImageBuild(const CreateImageBuild&) = delete;
    CreateImageBuild& operator=(const CreateImageBuild&) = delete;

    // Allocates an occurrence table through the build's allocator: with debug bit 8 the
    // allocation is listed; an allocation that fails is a program error.
    void AllocateTable(OccurrenceTable& table, const char* name, int32_t size);

    OperationContext& context;

    // Countries and names: counts, the lowest-numbered name when it is shorter than two
    // characters (-1 otherwise), and which serials exist and are used.
    uint32_t countryCount = 0;
    int32_t highestCountry = -1;
    uint32_t nameCount = 0;
    int32_t highestName = -1;
    int32_t shortFirstName = -1;
    int32_t lowestName = 0;
    bool firstNameSeen = false;
    OccurrenceTable csocc, nsocc, asocc, isocc, bsocc, vsocc, apocc;

    // The serials of each section's included records in image order.
    SerialMap maps[kSectionCount];
    // The names in the order of the names table, read by the scan for the table's write.
    RecordTable<NameRecord> nameRecords;
    NamesTableWriter namesTable;
    ApproachIdTable approachIds;
    uint32_t approachRecords = 0;   // approach records in the database

    // The step done whole at its first call that is under way (WholeStep).
    WholeStepCalls<GenResult, Failed> whole;

    std::unique_ptr<Sumcheck> sumcheck;
    bool sumcheckWritten = false;

    // The files the counts walk, read in their indexes' order beside the steps from the
    // database's opening on (StepInitialise), each taken by its count.
    IndexOrderLoad<NameRecord> nameLoad;
    IndexOrderLoad<AptRecord> aptLoad;
    IndexOrderLoad<IntRecord> intLoad;
    IndexOrderLoad<NdbRecord> ndbLoad;
    IndexOrderLoad<VorRecord> vorLoad;

    // Per section, its records coded on a worker thread ahead of their step (INT from the
    // country table's write on, APT, NDB and VOR from the names table's). Last, so that the coding
    // ends before what it reads goes.
    CodedAhead ahead[kSectionCount];

    // The names table coded ahead of its step: the pieces its coding completed, each with the
    // name that completed it and its offset in the table (the rest stays in namesTable), and
    // per section the records with a city name.
    struct NamePiece {
        uint32_t name;
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };
    struct CodedNames {
        std::vector<NamePiece> pieces;
        uint32_t cities[kSectionCount] = {};
    };
    AheadOfStep<CodedNames> namesAhead;

    // The airport table coded ahead of its step with `code`: per airport coded, its entry (its
    // bytes end at `end` in `bytes`) or its summary; the failure of the airport after them.
    struct CodedAirport {
        bool hasEntry;
        uint32_t value;  // the entry's word flags, or the summary
        size_t end;
    };
    struct CodedAirports {
        AirportEntryCoder code = nullptr;
        std::vector<CodedAirport> airports;
        std::vector<uint8_t> bytes;
        GenResult failure;
    };
    AheadOfStep<CodedAirports> airportsAhead;
};
