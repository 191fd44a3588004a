// The register of the 696 image's seal: the CRC-32 of reflected polynomial 0xEDB88320, taken
// without its final inversion.
#pragma once

#include <cstddef>
#include <cstdint>

// The register after `reg` has taken the bytes. Blocks of 16 bytes are folded with carry-less
// multiplication where the processor has it.
uint32_t ImageCrc696(uint32_t reg, const uint8_t* data, size_t size);
inline constexpr uint32_t kImageCrcStart696 = 0xFFFFFFFF;
// The register after `reg` has taken `size` zero bytes: with the register of some bytes B from
// 0, ImageCrcShift696(reg, |B|) ^ that is the register of B from reg.
uint32_t ImageCrcShift696(uint32_t reg, uint64_t size);
