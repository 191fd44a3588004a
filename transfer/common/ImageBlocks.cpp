/*
 * Scans an image once from the file's current position, reading it in kPiece pieces. Each piece is
 * summed block by block into sums and data, and the first and final block's bytes are kept.
 * AddBlocks then totals any range of blocks from these results without reading the file again.
 */
#include "transfer/common/ImageBlocks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/ByteScan.h"
#include "transfer/common/TransferFile.h"

namespace {

constexpr size_t kBlock = bytescan::kSumBlock;

}  // namespace

void ImageBlocks::Scan(TransferFile& file) {
    serial = file.OpenSerial();
    start = file.Position();
    sums.clear();
    data.clear();
    count = 0;
    dataBlocks = 0;
    lastLength = 0;
    size = 0;
    std::memset(first, 0, sizeof first);
    std::memset(last, 0, sizeof last);
    const int64_t expected = std::max<int64_t>(0, file.Size() - start);
    // The vectors are sized from the file size before reading. They grow if the reads bring more
    // blocks, and are cut to the blocks read after the loop.
    sums.resize(static_cast<size_t>((expected + kBlock - 1) / kBlock));
    data.resize(sums.size());
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[kPiece]);
    uint8_t* const chunk = piece.get();
    size_t block = 0;
    size_t lastEnd = 0;  // the end of the final block in the piece
    for (;;) {
        const size_t n = file.Read(chunk, kPiece);
        if (n == 0) break;
        // first is filled only from the first piece, with at most one block.
        if (size == 0) std::memcpy(first, chunk, std::min(n, kBlock));
        size += static_cast<int64_t>(n);
        const size_t blocks = (n + kBlock - 1) / kBlock;
        if (block + blocks > sums.size()) {
            sums.resize(block + blocks);
            data.resize(block + blocks);
        }
        const size_t full = n / kBlock;
        dataBlocks += bytescan::BlockSums(chunk, full, sums.data() + block, data.data() + block);
        lastLength = kBlock;
        // A short tail is summed alone and its length kept. With 128-byte blocks, a 300-byte piece
        // gives 2 full blocks and a final block of 44 bytes.
        if (full < blocks) {
            unsigned sum = 0;
            bool has = false;
            lastLength = n - full * kBlock;
            bytescan::BlockSum(chunk + full * kBlock, lastLength, sum, has);
            sums[block + full] = static_cast<uint16_t>(sum);
            data[block + full] = has;
            dataBlocks += has;
        }
        lastEnd = n;
        block += blocks;
        // A piece shorter than kPiece means the file ended, so no further read is made.
        if (n < kPiece) break;
    }
    sums.resize(block);
    data.resize(block);
    if (lastEnd >= lastLength) std::memcpy(last, chunk + (lastEnd - lastLength), std::min(lastLength, sizeof last));
    count = sums.size();
    // Seeking back to start leaves the file's position as the scan found it.
    file.Seek(start);
}

// to is clipped at count, so a range past the end adds nothing. has is only ever set, never
// cleared, so results can build up over several calls.
void ImageBlocks::AddBlocks(size_t from, size_t to, unsigned& sum, bool& has) const {
    to = std::min(to, count);
    unsigned total = 0;
    uint8_t any = 0;
    for (size_t i = from; i < to; ++i) {
        total += sums[i];
        any |= data[i];
    }
    sum += total;
    has = has || any != 0;
}
