/*
 * Chunk count: n divided by minChunk (0 counts as 1), clamped to 1..min(usable processors,
 * kMostChunks); for example, 1000 items with minChunk 300 give 3.
 */
#include "platform/OrderedChunks.h"

#include <algorithm>

namespace platform {

size_t ChunkCount(size_t n, size_t minChunk) {
    const size_t threads = std::min(UsableProcessors(), kMostChunks);
    return std::clamp<size_t>(n / std::max<size_t>(minChunk, 1), 1, threads);
}

}  // namespace platform
