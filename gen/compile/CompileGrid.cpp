/*
 * Builds the grid index one cell per call: for each box of the cell it appends the numbers of the
 * compiled records whose bounding box meets it to work file R, and it appends the cell record to
 * work file G when any box is non-empty. Records are sorted into the boxes of a whole grid row at
 * once by BucketRow, and AddCell does this again whenever the cell it is given lies in a different
 * row from the one last bucketed. Cells taken in order therefore cost one pass over the
 * compiled-box table per row. The bucket lists, the box edges and the current row are kept in the
 * GridBuilder between calls.
 */
#include "gen/compile/CompileGrid.h"

#include <cstring>

#include "common/Bits.h"
#include "gen/image/Image.h"
#include "common/CLocale.h"
#include "common/CoordinateFormat.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"

namespace {

// A box's count is stored in one byte, so a box lists at most this many records; any further ones
// are dropped or, when debugging, reported.
constexpr uint32_t kBoxCapacity = 255;
// Index written for a box with no records; kMaxRecordNumbers keeps every real index below it.
constexpr uint32_t kEmptyBox = 0xFFFF;
// Work file R may hold at most 0xFFFE numbers, so the 16-bit index of a box's first number never
// reaches kEmptyBox.
constexpr uint32_t kMaxRecordNumbers = 0xFFFF;

// Moves zero and negative values one unit down and leaves positive values as they are: 0 becomes
// -1, -3 becomes -4, and 5 stays 5.
int32_t Lowered(int32_t v) { return v <= 0 ? static_cast<int32_t>(static_cast<uint32_t>(v) - 1u) : v; }
// Subtracts in unsigned arithmetic, so the sign of the result orders two longitudes correctly
// across the 32-bit wrap-around.
int32_t Diff(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// The two halves of the box test, on a record's lowered edges.
bool MeetsAcross(int32_t recordWest, int32_t recordEast, int32_t boxWest, int32_t boxEast) {
    // For a box from 100 to 200 and a record from 150 to 300: Diff(150, 200) is -50 and Diff(300,
    // 100) is 200, so they meet. A record that ends exactly at 100 still meets the box, but one
    // that starts at 200 does not.
    return Diff(recordWest, boxEast) < 0 && Diff(recordEast, boxWest) >= 0;
}
bool MeetsAlong(int32_t recordSouth, int32_t recordNorth, int32_t boxSouth, int32_t boxNorth) {
    return recordSouth < boxNorth && recordNorth >= boxSouth;
}

// Formats the south-west and north-east corners for the overflow listing, for example "<SW pair>
// NE=<NE pair>".
std::string Corners(int32_t south, int32_t west, int32_t north, int32_t east) {
    char sw[kPositionPairTextSize * 2] = "";
    char ne[kPositionPairTextSize * 2] = "";
    AppendPositionPair(sw, sizeof sw, south, west, false);
    AppendPositionPair(ne, sizeof ne, north, east, false);
    return std::string(sw) + " NE=" + ne;
}

// Returns "<UNSET>" for a negative number and an empty string when no name record has exactly that
// number.
std::string NameText(int32_t number) {
    if (number < 0) return "<UNSET>";
    NameRecord buf{};
    buf.nsno = number;
    BatchUseFile<NameRecord>();
    dbif_index<NameRecord>("nsno");
    if (!dbif_find(buf) || buf.nsno != number) return "";
    return std::string(buf.nname, strnlen(buf.nname, sizeof buf.nname));
}

}  // namespace

const GridShape kSuaGrid = {89, 36, 5, 0x16C4000, 0x16C4000, 44, 0u - 18u * 0x71D4000u, 20};
const GridShape kTccGrid = {35, 12, 6, 0x38EC000, 0x38EC000, 17, 0x7FED0000, 23};

bool RecordInGridBox(const CompiledBox& r, int32_t boxWest, int32_t boxSouth, int32_t boxEast, int32_t boxNorth) {
    return MeetsAcross(Lowered(r.west), Lowered(r.east), boxWest, boxEast) &&
           MeetsAlong(Lowered(r.south), Lowered(r.north), boxSouth, boxNorth);
}

void PutCorner(uint8_t* lon, uint8_t* lat, uint8_t* flags, int shift, int32_t latitude, int32_t longitude) {
    const auto x = static_cast<uint32_t>(longitude);
    const auto y = static_cast<uint32_t>(latitude);
    PutU16(lon, x >> 16);
    PutU16(lat, (y >> 15) & 0xFFFF);
    // Longitude bits 14-15 go to flag bits 0-1 and latitude bit 14 to flag bit 2, all moved up by
    // `shift`. The line below clears those three bits first, so other fields in *flags are kept.
    const uint32_t low = ((x >> 14) & 3) | ((y >> 14) & 1) << 2;
    *flags = static_cast<uint8_t>((*flags & ~(7u << shift)) | low << shift);
}

// Fills buckets_ with the compiled-box indices that meet each box of `row`, with the boxes ordered
// column by column. row_ records which row the buckets hold.
void GridBuilder::BucketRow(const CompileSession& s, int row) {
    const int perRow = shape_.columns * shape_.boxes;
    if (wests_.empty()) {
        // The west and east edges of a row's boxes, the same in every row, worked out once.
        buckets_.resize(static_cast<size_t>(perRow));
        wests_.resize(static_cast<size_t>(perRow));
        easts_.resize(static_cast<size_t>(perRow));
        for (int b = 0; b < perRow; ++b) {
            wests_[static_cast<size_t>(b)] = shape_.West(b / shape_.boxes, b % shape_.boxes);
            easts_[static_cast<size_t>(b)] =
                static_cast<int32_t>(static_cast<uint32_t>(wests_[static_cast<size_t>(b)]) + shape_.boxWidth);
        }
    }
    // The lists are reused from the last row, so they are emptied here and not reallocated.
    for (std::vector<uint32_t>& bucket : buckets_) bucket.clear();
    row_ = row;
    const int32_t south = shape_.South(row);
    const auto north = static_cast<int32_t>(static_cast<uint32_t>(south) + shape_.height);
    const std::vector<int32_t>& wests = wests_;
    const std::vector<int32_t>& easts = easts_;
    // Indices are pushed in ascending order, so each box lists its records in table order.
    for (uint32_t i = 0; i < s.boxes.size(); ++i) {
        const CompiledBox& r = s.boxes[i];
        // RecordInGridBox: the boxes of a row share their south and north edges.
        if (!MeetsAlong(Lowered(r.south), Lowered(r.north), south, north)) continue;
        const int32_t recordWest = Lowered(r.west), recordEast = Lowered(r.east);
        for (size_t b = 0; b < static_cast<size_t>(perRow); ++b) {
            if (MeetsAcross(recordWest, recordEast, wests[b], easts[b])) buckets_[b].push_back(i);
        }
    }
}

// Cell k lies in row k / columns and column k % columns; for example, with 36 columns, cell 40 is
// row 1, column 4.
GenResult GridBuilder::AddCell(OperationContext& c, CompileSession& s, int k) {
    const int row = k / shape_.columns;
    const int column = k % shape_.columns;
    // The buckets only need rebuilding when the row changes, which happens once per row when cells
    // come in order.
    if (row != row_) BucketRow(s, row);
    const bool debug = c.settings && c.settings->debugLevel != 0;
    // Sized for up to 8 boxes; only shape_.cellSize bytes (5 + 3 x boxes) are written out, and the
    // zero fill leaves unused bytes clear.
    uint8_t cell[5 + 3 * 8] = {};
    const int32_t south = shape_.South(row);
    const auto north = static_cast<int32_t>(static_cast<uint32_t>(south) + shape_.height);
    // The first 5 bytes hold the cell's south-west corner: latitude from South(row), longitude
    // from the west edge of its first box.
    PutCorner(cell, cell + 2, cell + 4, 0, south, shape_.West(column, 0));
    bool any = false;
    bool overflowListed = false;
    for (int b = 0; b < shape_.boxes; ++b) {
        const std::vector<uint32_t>& list = buckets_[static_cast<size_t>(column * shape_.boxes + b)];
        uint32_t count = 0;
        uint32_t index = kEmptyBox;
        for (uint32_t record : list) {
            if (count >= kBoxCapacity) {
                if (!debug) break;
                const int32_t west = shape_.West(column, b);
                // The box heading is printed once per cell, before the first record that overflows
                // in any of its boxes.
                if (!overflowListed) {
                    c.AddLine("SUA grid square overflow - box: SW=" +
                              Corners(south, west, north, static_cast<int32_t>(static_cast<uint32_t>(west) + shape_.boxWidth)));
                    overflowListed = true;
                }
                const CompiledBox& r = s.boxes[record];
                c.AddLine(StringFormatC("Record 0x%x limits: SW=", record) + Corners(r.south, r.west, r.north, r.east) +
                          " ASP=" + NameText(r.name));
                continue;
            }
            // R holds 2-byte numbers, so its size divided by two is the count already written, and
            // that count is the position the next number will take.
            const uint64_t numbers = s.files[kWorkR].Size() / 2;
            if (numbers >= kMaxRecordNumbers) {
                return FileTooLarge("grid record numbers", static_cast<long long>(numbers + 1), kMaxRecordNumbers);
            }
            // A box's index points at its first number in R; the numbers that follow it are the
            // rest of that box's list.
            if (count == 0) index = static_cast<uint32_t>(numbers);
            uint8_t number[2];
            PutU16(number, record);
            s.files[kWorkR].Append(number, 2);
            ++count;
        }
        uint8_t* box = cell + 5 + 3 * b;
        box[0] = static_cast<uint8_t>(count);
        // A box with no records keeps kEmptyBox as its index and a count of 0.
        PutU16(box + 1, index);
        any = any || count != 0;
    }
    // A cell in which no box received a record is left out of G, although its work was still done.
    if (any) s.files[kWorkG].Append(cell, shape_.cellSize);
    return GenResult::Ok();
}
