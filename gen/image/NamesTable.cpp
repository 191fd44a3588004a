/*
 * Appends coded names to a byte buffer that begins at the first byte not yet handed out. Whole
 * bytes are handed out, while the partial last byte stays in front.
 */
#include "gen/image/NamesTable.h"

#include <algorithm>

#include "gen/image/FieldCoding.h"

uint32_t NamesTableWriter::Add(std::string_view name) {
    const uint32_t start = bits_;
    // This is the name's start within pending_, whose byte 0 is table byte taken_.
    const uint32_t local = bits_ - 8 * taken_;
    // Room for the longest code (9 bits a character) and the end code; the list only grows.
    const size_t room = local / 8 + (kMaxNameCharBits * name.size() + kNameEndBits + 7) / 8 + 1;
    if (pending_.size() < room) pending_.resize(std::max(room, 2 * pending_.size()));
    bits_ = 8 * taken_ + EncodeNameText(name, local, pending_.data());
    ++count_;
    return start;
}

std::vector<uint8_t> NamesTableWriter::TakeCompleteBytes() {
    const uint32_t whole = bits_ / 8 - taken_;
    std::vector<uint8_t> out(pending_.begin(), pending_.begin() + whole);
    // The partial byte moves to the front so the next name continues in it.
    if (bits_ % 8 != 0) pending_[0] = pending_[whole];
    taken_ += whole;
    return out;
}

std::vector<uint8_t> NamesTableWriter::Finish() {
    std::vector<uint8_t> out;
    out.swap(pending_);
    out.resize(ByteLength() - taken_, 0);
    taken_ = ByteLength();
    return out;
}
