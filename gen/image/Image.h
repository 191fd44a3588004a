// Room gen/image: the image file format of the generators' unit families and everything that
// reads or writes it: parameter sets, header, part number, sumcheck, packet count, unit table,
// halves and regions, type check, the record, name and ident coders and the index writer.
//
// An image file of one unit family: positioned reads and writes, the 0xFF pre-fill, the
// little-endian field helpers and the file cut. The layout it is built to lives in ImageLayout.
//
// An image being built (Create) is held whole in memory: writes and reads work on the memory
// copy, and the bytes reach the file, each changed page once, at Flush, at the cut and at
// Close. The memory copy is made 0xFF only as far as the image is written; behind that, its
// bytes are 0xFF without memory. Where the disc has room for the whole pre-fill when it begins,
// its bytes reach the file with the image's, as far as the cut keeps them; where it has not,
// the pre-fill goes to the file as it is made, flushed every kFlushPage bytes, so that a full
// disc shows at once. Bytes between the file's end and a later write are 0xFF. The file
// being built is a temporary one beside the target: Commit (or Close) syncs it and renames it
// over the target; an image abandoned, or a process ended before that, leaves an older file of
// the same name as it was. An image opened for reading (Open) is read from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gen/image/GenResult.h"
#include "gen/image/ImageLayout.h"
#include "gen/image/ImageParams.h"
#include "platform/AtomicFile.h"

class Image {
public:
    // Bytes written per pre-fill call.
    static constexpr uint32_t kPrefillBlock = 128;
    // Unit of the writes from memory to the file.
    static constexpr uint32_t kFlushPage = 0x10000;
    // No image offset lies this far: 24-bit pointers end at 16 MB. A write beyond it is refused.
    static constexpr uint64_t kMaxBuildLength = 0x4000000;

    explicit Image(const ImageParams& params);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const ImageParams& Params() const { return *params_; }
    ImageLayout& Layout() { return layout_; }
    const ImageLayout& Layout() const { return layout_; }

    // Starts building the file; no other program may open an existing file of that name meanwhile.
    GenResult Create(const std::string& path);
    // Opens an existing image for reading (sharing allowed).
    GenResult Open(const std::string& path);
    // Writes what is pending, syncs the file and puts it in the target's place; the image is
    // then open for reading (the file is opened by the first read). A failure names the file and the reason; the target is unchanged.
    GenResult Commit();
    // Drops the image being built; the target stays as it was.
    void Abandon();
    // Closes the file and frees the memory copy. An image being built is committed first: a
    // failed commit is returned and the target left as it was.
    GenResult Close();
    bool IsOpen() const { return fd_ >= 0 || committed_; }
    const std::string& Path() const { return path_; }
    // The file the bytes go to: while building, the temporary one.
    const std::string& WritingPath() const { return building_ ? out_.WritingPath() : path_; }

    // Writes at an offset; a gap between the file's end and the offset is filled with 0xFF, so
    // that no byte of an image is left as a file hole. Failure is an internal error.
    GenResult Write(uint64_t offset, const void* data, size_t length);
    // Reads at an offset; returns the bytes read (fewer at the end of the file), -1 on failure.
    long Read(uint64_t offset, void* data, size_t length) const;
    // The system's reason (an errno value) of the first read of the file that failed since it
    // was opened, 0 when none did: what was read after it may hold zeros in place of the file's
    // bytes, so a check that fails then reports CannotRead, not damage.
    int ReadError() const { return readError_; }
    // "Cannot read FILE: reason", the reason of the failed read (or `shortRead` when none failed).
    GenResult CannotRead(const std::string& shortRead = "the file ended early") const;
    // The file's length, with the bytes not yet flushed.
    uint64_t FileLength() const;
    // Sets the file's length; bytes added read as 0.
    GenResult SetFileLength(uint64_t length);
    // Writes every byte changed since the last flush to the file.
    GenResult Flush();

    GenResult WriteU16(uint64_t offset, uint32_t value);
    // A 24-bit offset: the value must fit 24 bits and not be the absent mark 0x3FFFFF, unless it
    // is that mark itself (`absentAllowed`).
    GenResult WriteU24(uint64_t offset, uint32_t value, bool absentAllowed = true);
    // Reads return 0 for bytes beyond the end of the file.
    uint32_t ReadU16(uint64_t offset) const;
    uint32_t ReadU24(uint64_t offset) const;

    // Pre-fill: PrefillBlockCount() calls of PrefillBlock(0, 1, ...), each writing 128 bytes of
    // 0xFF; a disc that cannot take them is "Initialisation failed - check disc space".
    uint32_t PrefillBlockCount() const;
    GenResult PrefillBlock(uint32_t index);

    // The family's end-of-file cut behind the image end; the file then holds every byte.
    GenResult Cut(uint32_t imageEnd);

private:
    // The memory copy of an image being built comes in blocks of this size, each taken when the
    // image is first written into it and made 0xFF up to filled_, a fill unit at a time as the
    // image grows: the copy holds what the image needs, not its family's largest size.
    static constexpr uint64_t kBlock = uint64_t{256} << 10;
    static constexpr uint64_t kFillUnit = 0x10000;
    static_assert(kBlock % kFillUnit == 0);

    // Opens a committed image for reading at its first use; false when the image is not open.
    bool OpenCommitted() const;
    // Makes the memory copy reach `end`, 0xFF where nothing was written; false when memory
    // runs out.
    [[nodiscard]] bool Reserve(uint64_t end);
    // Allocates the memory copy's blocks as far as `end` without touching them; false when
    // memory runs out.
    [[nodiscard]] bool AllocateBlocks(uint64_t end);
    // Copies between the memory copy and a buffer; CopyIn needs the filled memory to reach
    // offset + length, CopyOut gives 0xFF behind it.
    void CopyIn(uint64_t offset, const uint8_t* data, size_t length);
    void CopyOut(uint64_t offset, uint8_t* data, size_t length) const;
    void FillMemory(uint64_t offset, uint64_t length, uint8_t value);
    // Writes the memory copy's bytes [from, to) to the file; false on failure, with the offset
    // where writing stopped.
    [[nodiscard]] bool WriteOut(uint64_t from, uint64_t to, uint64_t* failedAt) const;
    // Writes the changed pages and the bytes from written_ to `end` to the file.
    GenResult WriteBelow(uint64_t end);
    void MarkChanged(uint64_t offset, uint64_t end);
    void FreeMemory();
    GenResult CannotWrite(uint64_t offset) const;
    // "Cannot write FILE: reason", a write or length change of the file that failed (errno).
    GenResult DiscFailure() const;

    const ImageParams* params_;
    ImageLayout layout_;
    mutable int fd_ = -1;
    std::string path_;
    // Committed and not yet read: the file opens for reading when first read.
    mutable bool committed_ = false;
    bool building_ = false;
    platform::AtomicFile out_;  // building: the file that takes the target's place
    uint64_t length_ = 0;  // building: the file's length as it is to be
    // Building: the bytes below this are in the file, those of the changed pages as they were
    // before the change.
    uint64_t written_ = 0;
    // Building: whether the disc had room for the whole pre-fill at its first page.
    enum class RoomCheck { NotYet, Room, NoRoom };
    RoomCheck roomChecked_ = RoomCheck::NotYet;
    std::vector<uint8_t*> blocks_;  // building: the memory copy, kBlock bytes each
    uint64_t filled_ = 0;           // building: the memory copy's bytes below this are valid,
                                    // the image's bytes from here on are 0xFF
    std::vector<uint8_t> changed_;  // building: by page of kFlushPage bytes below written_, 1 if changed
    mutable int readError_ = 0;
};

// Little-endian helpers for byte buffers.
inline void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}
inline uint32_t GetU16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
inline uint32_t GetU24(const uint8_t* p) { return GetU16(p) | static_cast<uint32_t>(p[2]) << 16; }
inline uint32_t GetU32(const uint8_t* p) { return GetU16(p) | GetU16(p + 2) << 16; }
