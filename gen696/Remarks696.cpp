/*
 * Converts a frequency's remarks between the image blob and the database form, walking the parts
 * named by flag bits 0-4 in the same order both ways: sector, ABOVE, BELOW, remote VOR, text.
 * Reader hands out bytes after the length and flags bytes; reading past the end yields 0 and
 * clears `ok`, so each conversion runs to its end and checks once. The length byte is filled in
 * last, after the size of the output is known.
 */
#include "gen696/Remarks696.h"

namespace {

// Reads bytes of a form or blob in order, refusing to pass its end.
struct Reader {
    const std::vector<uint8_t>& d;
    // Both forms begin with a count byte and a flags byte, so parts start at 2.
    size_t at = 2;
    bool ok = true;
    uint8_t Byte() {
        if (at >= d.size()) {
            ok = false;
            return 0;
        }
        return d[at++];
    }
    uint32_t U16() {
        // `lo` is read in its own statement because the two operands of `|` are unsequenced, so
        // the low byte might otherwise be read second.
        const uint32_t lo = Byte();
        return lo | Byte() << 8;
    }
};

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

GenResult RemarksFormOfBlob696(const std::vector<uint8_t>& blob, std::vector<uint8_t>* form) {
    form->clear();
    if (blob.size() < 2) {
        return GenResult::Data("remarks cut short");
    }
    Reader in{blob};
    const uint8_t f = blob[1];
    // Only flag bits 0-4 are copied; the form's bits 6 and 7 carry the two low bits of the
    // sector's third byte.
    std::vector<uint8_t> out = {0, static_cast<uint8_t>(f & 0x1F)};
    if (f & 1) {
        out.push_back(in.Byte());
        out.push_back(in.Byte());
        const uint8_t bits = in.Byte();
        if (bits & 1) out[1] |= 64;
        if (bits & 2) out[1] |= 128;
    }
    for (uint8_t bit : {4, 2}) {
        if ((f & bit) == 0) continue;
        const uint32_t v = in.U16();
        // Bit 15 means hundreds of feet. Example: 0x8000 | 5150 gives (5150 - 5000) * 100 = 15000
        // feet, stored as 20000; plain 6000 gives 1000 feet, stored as 6000.
        int64_t feet = static_cast<int64_t>(v & 0x7FFF) - 5000;
        if (v & 0x8000) feet *= 100;
        if (feet + 5000 < 0 || feet + 5000 > 0xFFFF) {
            return GenResult::Data("remarks altitude outside the database's field");
        }
        Put16(out, static_cast<uint32_t>(feet + 5000));
    }
    if (f & 8) {
        for (int i = 0; i < 3; ++i) out.push_back(in.Byte());
    }
    if (f & 16) {
        const uint8_t c = in.Byte();
        if (c == 0 || c > 127) {
            return GenResult::Data("remarks text of a bad length");
        }
        // The form keeps the length doubled, with bit 0 taken from the byte after the count.
        // Example: c = 3 with that byte 1 gives 7, followed by the 2 remaining text bytes.
        out.push_back(static_cast<uint8_t>(2 * c + (in.Byte() & 1)));
        for (int i = 1; i < c; ++i) out.push_back(in.Byte());
    }
    // The count byte of the form is limited to 127, so a longer result is refused.
    if (!in.ok || out.size() - 1 > 127) {
        return GenResult::Data("remarks cut short");
    }
    out[0] = static_cast<uint8_t>(out.size() - 1);
    *form = std::move(out);
    return GenResult::Ok();
}

GenResult RemarksBlobOfForm696(const std::vector<uint8_t>& form, std::vector<uint8_t>* blob) {
    blob->clear();
    if (form.size() < 2) {
        return GenResult::Data("remarks cut short");
    }
    Reader in{form};
    const uint8_t flags = form[1];
    std::vector<uint8_t>& out = *blob;   // made in place: its room kept from call to call
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(flags & 0x1F));
    if (flags & 1) {
        out.push_back(in.Byte());
        out.push_back(in.Byte());
        out.push_back(static_cast<uint8_t>(((flags & 64) ? 1 : 0) | ((flags & 128) ? 2 : 0)));
    }
    for (uint8_t bit : {4, 2}) {
        if ((flags & bit) == 0) continue;
        const int32_t feet = static_cast<int32_t>(in.U16()) - 5000;
        // The inverse of the blob-to-form altitude step: above 10000 feet the value is stored in
        // hundreds with bit 15 set. Example: 20000 gives 15000 feet, then 150 + 5000 = 5150 |
        // 0x8000.
        Put16(out, feet <= 10000 ? static_cast<uint32_t>(feet + 5000) : static_cast<uint32_t>(feet / 100 + 5000) | 0x8000);
    }
    if (flags & 8) {
        for (int i = 0; i < 3; ++i) out.push_back(in.Byte());
    }
    if (flags & 16) {
        const uint8_t b = in.Byte();
        const uint8_t c = b >> 1;
        out.push_back(c);
        out.push_back(b & 1);
        for (int i = 1; i < c; ++i) out.push_back(in.Byte());
    }
    if (!in.ok) {
        // A short form leaves an empty blob rather than a partial one.
        out.clear();
        return GenResult::Data("remarks cut short");
    }
    out[0] = static_cast<uint8_t>(out.size() - 1);
    return GenResult::Ok();
}
