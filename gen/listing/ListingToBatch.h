// Listing lines of the point-record kinds rebuilt as batch text (or as SBS waypoint lines): an
// APT, INT, NDB or VOR line becomes its ADD line; an airport's frequency and runway lines become
// FRQ and RWY lines of the airport listed last.
#pragma once

#include <string>

#include "gen/listing/SaveAsFields.h"
#include "gen/shell/OperationContext.h"

class LineWriter;

// True for a line that is batch text already ("ADD|...").
inline bool IsBatchLine(std::string_view line) { return line.substr(0, 4) == "ADD|"; }

class ListingLineToBatch {
public:
    enum class Form {
        Batch,         // batch text
        SbsWaypoints,  // compact SBS lines
        SbsAirports,   // long SBS airport lines (-P)
    };

    // With `keepOtherEnd` a runway line's designator is taken whole as the line shows it
    // ("14R-32L"); without, the other end only where it is not the first's reciprocal.
    explicit ListingLineToBatch(Form form = Form::Batch, bool keepOtherEnd = false)
        : form_(form), keepOtherEnd_(keepOtherEnd) {}

    // Replaces the line by its converted form ("" when it gives nothing to write). An airport
    // line that holds a frequency and a runway writes the frequency's batch line to `out`
    // itself (with CR LF) and leaves the runway's in the line. A detail line whose first field
    // is not empty (a damaged airport's message) becomes a batch comment holding it whole.
    void Convert(std::string& line, LineWriter& out);

    // The same for an airport's detail line that shows only one of its parts (its frequency or its
    // runway), as the batch form formats them: the line is read for that part alone.
    void ConvertPart(std::string& line, LineWriter& out, ListedDetailPart part);

    // An airport's detail line given as the fields of its batch lines (see
    // FormatDetailBatchFields): the FRQ line written to `out` when a RWY line follows, the last
    // line left in `line` ("" when no airport line came before). False when that write failed.
    bool ConvertFields(std::string_view frequency, std::string_view runway, std::string& line, LineWriter& out);

    // The record's names for the next point-record line of the batch form (null: none, the
    // line's own are read); they serve that line only.
    void SetRecordNames(const RecordNames* names);

    Form GetForm() const { return form_; }

    // The last batch line built (the last airport's line while its detail lines follow).
    const std::string& Buffer() const { return buffer_; }

private:
    void ConvertDetail(std::string& line, LineWriter& out, ListedDetailPart part);
    void AppendFrequency();

    Form form_;
    bool keepOtherEnd_;
    std::string buffer_;
    SplitListingLine split_;  // the line being converted; its storage serves every line
    SbsAirportLine sbsAirport_;
    RecordNames names_;
    bool haveNames_ = false;
};
