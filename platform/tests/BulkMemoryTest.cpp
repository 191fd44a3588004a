#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/BulkMemory.h"

namespace {

// Blocks below, at and above the mapped size keep what is written into them; a table growing
// through them keeps its contents.
TEST(BulkMemory, BlocksOfEverySizeHoldTheirBytesAndTablesGrowThroughThem) {
    for (size_t bytes : {size_t{1}, size_t{4096}, (size_t{2} << 20) - 1, size_t{2} << 20, (size_t{3} << 20) + 5}) {
        auto* p = static_cast<uint8_t*>(platform::AllocateBulk(bytes));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < bytes; i += 4093) p[i] = static_cast<uint8_t>(i * 7);
        p[bytes - 1] = 0xA5;
        for (size_t i = 0; i + 1 < bytes; i += 4093) EXPECT_EQ(p[i], static_cast<uint8_t>(i * 7)) << bytes;
        EXPECT_EQ(p[bytes - 1], 0xA5) << bytes;
        platform::FreeBulk(p, bytes);
    }
    std::vector<uint32_t, platform::BulkAllocator<uint32_t>> table;
    for (uint32_t i = 0; i < 1500000; ++i) table.push_back(i * 3);
    for (uint32_t i = 0; i < 1500000; i += 997) ASSERT_EQ(table[i], i * 3);
    table.shrink_to_fit();
    EXPECT_EQ(table.back(), 1499999u * 3);
}

#if !defined(__SANITIZE_ADDRESS__)
// Whether the mapping that holds `at` may take huge pages (the system's smaps); -1 if not told.
int HugePagesAllowedAt(const void* at) {
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0;
        uintptr_t to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= address && address < to;
        } else if (inside && line.rfind("THPeligible:", 0) == 0) {
            return std::atoi(line.c_str() + 12);
        }
    }
    return -1;
}

// After the heap is kept for tables, the small blocks that follow lie in its huge pages, not in
// the small pages of the heap below the first of them.
TEST(BulkMemory, SmallBlocksAfterTheTableHeapGoToItsHugePages) {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(mode, modes);
    if (modes.empty() || modes.find("[never]") != std::string::npos) GTEST_SKIP() << "no huge pages here";
    platform::KeepHeapForTables(size_t{8} << 20);
    std::vector<void*> blocks;
    for (int i = 0; i < 16; ++i) blocks.push_back(std::malloc(40000 + 16 * i));
    if (HugePagesAllowedAt(blocks.back()) < 0) GTEST_SKIP() << "the system does not tell";
    for (void* b : blocks) EXPECT_EQ(HugePagesAllowedAt(b), 1) << b;
    for (void* b : blocks) std::free(b);
}

// While work keeps its blocks, a freed block is the next one of a size it fits (its memory in
// place already) and a far smaller block does not take it; once the work is over a
// freed block is not kept.
TEST(BulkMemory, FreedBlocksServeTheNextWhileKeptOnly) {
    const size_t mb = size_t{1} << 20;
    void* kept = nullptr;
    void* first = nullptr;
    {
        platform::BulkKeeping keeping;
        first = platform::AllocateBulk(5 * mb);
        static_cast<uint8_t*>(first)[5 * mb - 1] = 7;
        platform::FreeBulk(first, 5 * mb);
        void* next = platform::AllocateBulk(6 * mb - 5);   // the same whole huge pages
        EXPECT_EQ(next, first);
        void* small = platform::AllocateBulk(mb / 2);
        platform::FreeBulk(next, 6 * mb - 5);
        void* smaller = platform::AllocateBulk(mb / 2);
        EXPECT_NE(smaller, first);   // 6 MiB kept for a block that needs them
        EXPECT_NE(smaller, small);
        platform::FreeBulk(small, mb / 2);
        platform::FreeBulk(smaller, mb / 2);
        kept = platform::AllocateBulk(5 * mb);
        EXPECT_EQ(kept, first);
        platform::FreeBulk(kept, 5 * mb);
    }
    unsigned char resident = 0;
    EXPECT_EQ(::mincore(first, 4096, &resident), -1);   // no longer mapped
}

// A kept mapping larger than the block asked for gives its head; the rest serves the next
// block, and all of it goes back to the system with the work.
TEST(BulkMemory, AKeptMappingServesBlocksSmallerThanItWhole) {
    const size_t huge = size_t{2} << 20;
    uint8_t* head = nullptr;
    {
        platform::BulkKeeping keeping;
        head = static_cast<uint8_t*>(platform::AllocateBulk(2 * huge));
        platform::FreeBulk(head, 2 * huge);
        void* first = platform::AllocateBulk(huge);
        void* second = platform::AllocateBulk(huge);
        EXPECT_EQ(first, head);
        EXPECT_EQ(second, head + huge);
        static_cast<uint8_t*>(second)[huge - 1] = 7;
        platform::FreeBulk(first, huge);
        platform::FreeBulk(second, huge);
    }
    unsigned char resident = 0;
    EXPECT_EQ(::mincore(head, 4096, &resident), -1);
    EXPECT_EQ(::mincore(head + huge, 4096, &resident), -1);
}

// A block goes back where it came from whether or not blocks are kept when it goes: one from the
// heap (taken while none are kept) is no kept mapping, a mapped one goes back to the system.
TEST(BulkMemory, ABlockGoesBackWhereItCameFromWhateverTheKeepingAtItsEnd) {
    const size_t bytes = size_t{3} << 20;
    auto* fromHeap = static_cast<uint8_t*>(platform::AllocateBulk(bytes));
    fromHeap[bytes - 1] = 7;
    uint8_t* mapped = nullptr;
    {
        platform::BulkKeeping keeping;
        platform::FreeBulk(fromHeap, bytes);
        mapped = static_cast<uint8_t*>(platform::AllocateBulk(bytes));
        EXPECT_NE(mapped, fromHeap);
        mapped[bytes - 1] = 7;
    }
    platform::FreeBulk(mapped, bytes);
    unsigned char resident = 0;
    EXPECT_EQ(::mincore(mapped, 4096, &resident), -1);
}
#endif

}  // namespace
