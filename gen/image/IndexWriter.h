// The index writer of one section, one entry per call: the record count and the 164 ident
// buckets, the grid-order index, the city-name and facility-name indexes (not for INT) and the
// grid cells; at the end the layout is computed again with the section's cell count. Each stage
// is made whole at its first call; the calls it takes after that only count (an error found at
// entry k is answered at that entry's call).
#pragma once

#include <cstdint>
#include <vector>

#include "gen/image/GenResult.h"

class Image;
class SectionRecordWriter;

class IndexWriter {
public:
    // The records writer must outlive the index writer; its records are flushed first.
    IndexWriter(Image& image, SectionRecordWriter& records);

    // Does one unit of work; *done becomes true after the last one.
    GenResult Step(bool* done);
    // Runs every step (for callers that need no idle-time slicing).
    GenResult Run();
    // The same, with *calls the number of Step calls it stands for: to the last one, or to the
    // one that answers the error.
    GenResult Run(uint32_t* calls);

private:
    enum class State { Buckets, GridIndex, CityIndex, FacilityIndex, Boxes, Cells, Done };

    // The work of the current stage, then the next stage current; *calls is the number of calls
    // the stage takes, *failedAt the call that answers an error (the result).
    GenResult RunStage(uint32_t* calls, uint32_t* failedAt);
    void SortBy(State next);
    bool CountBoxes();
    GenResult WriteIndex(uint32_t start, uint32_t count);
    GenResult Boxes(uint32_t* failedAt);
    GenResult Cells();

    Image* image_;
    SectionRecordWriter* records_;
    int section_;
    State state_ = State::Buckets;
    uint32_t left_ = 0;          // calls of the current stage still to come
    GenResult deferred_;         // what the stage's last call answers
    std::vector<uint32_t> order_;     // record numbers in the current sort order
    std::vector<uint16_t> gridOrder_; // record numbers in grid order (kept for the boxes)
    bool boxesCounted_ = false;       // the grid order counted box by box, boxes_ made with it
    int64_t noFacility_ = 0;          // the sort keys of records without a facility or city name
    int64_t noCity_ = 0;
    struct Box {
        uint16_t count = 0;
        uint16_t first = 0xFFFF;
    };
    std::vector<Box> boxes_;
};
