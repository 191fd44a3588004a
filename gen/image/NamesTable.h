// The names table writer: names coded one behind the other at bit granularity, handed out as
// whole bytes while the last partial byte is carried over to the next name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class NamesTableWriter {
public:
    // Codes the name behind the previous one; returns its bit position in the table.
    uint32_t Add(std::string_view name);
    // The whole bytes completed since the last take; they belong at table start + BytesTaken()
    // as it was before the call.
    std::vector<uint8_t> TakeCompleteBytes();
    // The rest, the last byte completed with zero bits. The table is then complete.
    std::vector<uint8_t> Finish();

    uint32_t BitLength() const { return bits_; }
    uint32_t ByteLength() const { return (bits_ + 7) / 8; }
    uint32_t BytesTaken() const { return taken_; }
    uint32_t NameCount() const { return count_; }

private:
    // Bytes from BytesTaken() on up to the end of the last name (its last byte maybe partial, its
    // bits behind the name 0), then room for the next.
    std::vector<uint8_t> pending_;
    uint32_t bits_ = 0;
    uint32_t taken_ = 0;
    uint32_t count_ = 0;
};
