// Room gen/listing: what is listed and saved from an image: section listings and their line
// formats, filters, listings turned back into batch text, full dumps and Save As.
//
// The section listings of an image: the iterator that hands out the record handles of the
// current listing kind that pass the filters, and the formatter that turns a handle into its
// line. Kinds: 1 title, 2 countries, 3 names, 4 APTs, 5 INTs, 6 NDBs, 7 VORs, 8 SUAs, 9 FSSs,
// 10 ARTCCs, 11 approaches.
#pragma once

#include <cstdint>
#include <string>

struct GenModel;
struct RecordNames;
class ImageReader;
class OperationContext;

// A line request: the listing kind and the flags of the Save As dumps.
struct ListingRequest {
    int kind = 0;
    bool dump = false;     // raw-code forms
    bool decimal = false;  // signed decimal coordinates
    bool batch = false;    // a point record's dump line given as its batch line where it can be
    bool keepOtherEnd = false;  // ... a runway's with its other end as the dump line shows it
};

// The next handle of the requested listing kind that passes the filters, or -1 at the end. The
// dump flag matters: it leaves out raw lines of INTs, NDBs and VORs and adds the TCC byte lists.
// The walk starts again whenever the context's listing position is reset.
int32_t NextListingItem(OperationContext& context, const ListingRequest& request);
// The same for the context's listing kind, as the screen listing walks it.
int32_t NextListingItem(OperationContext& context);

// An airport's runway-and-frequency line cut into its parts: the line with only its frequency
// and the line with only its runway, as the line is formatted with only that part shown.
struct DetailLineParts {
    bool given = false;  // the formatter gave the parts of the line it formatted last
    bool batch = false;  // ... as the fields of their batch lines (a request for batch lines)
    std::string frequency;
    std::string runway;
};

// The line of a handle; kind 0 or above 11, or an image that could not be loaded, give "".
// With `parts`, an airport's runway-and-frequency line gives its parts there too (in the same
// pass); any other line leaves `given` false. With `names`, the dump line of a point record
// with names (an airport's record line, an INT, NDB or VOR line) gives the record's names there
// as it shows them; any other line leaves `given` false.
void ListSection(OperationContext& context, const ListingRequest& request, int32_t handle, std::string& out,
                 DetailLineParts* parts = nullptr, RecordNames* names = nullptr);

// The reader of the context's loaded image (null when none is loaded).
const ImageReader* ListingReader(const OperationContext& context);

// Sets the model's listing iterator and formatter, and the hooks that load and release the
// image information when an image source is opened and closed (hooks already set run too).
void InstallImageListings(GenModel& model);
