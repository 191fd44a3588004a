// Helpers of the image tests: a temporary folder, a scripted user interface, and a small
// image builder that runs the coders in Create Image order.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gen/image/Image.h"
#include "gen/image/ImageFileUi.h"
#include "gen/image/ImageHeader.h"
#include "gen/image/IndexWriter.h"
#include "gen/image/NamesTable.h"
#include "gen/image/FieldCoding.h"
#include "gen/image/SectionRecordWriter.h"
#include "gen/image/Sumcheck.h"
#include "platform/testsupport/ScratchDir.h"

namespace imgtest {

using suitetest::ReadAll;
using suitetest::WriteAll;
using TempDir = suitetest::ScratchDir;

// Records every Message, Question and AddLine text in call order so a test can compare them
// afterwards; each Question takes its reply from the front of answers.
class ScriptedUi : public ImageFileUi {
public:
    std::deque<bool> answers;  // Yes/No replies in order; No when none is left
    std::vector<std::string> messages, questions, lines;
    // Returned by ControlFileRun; false unless a test sets it.
    bool controlRun = false;

    void Message(const std::string& text) override { messages.push_back(text); }
    bool Question(const std::string& text) override {
        questions.push_back(text);
        // An empty queue answers No, so a test that queues nothing declines every question while
        // the question text is still recorded.
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void AddLine(const std::string& text) override { lines.push_back(text); }
    bool ControlFileRun() const override { return controlRun; }
};

// A small database already in image order: countries by id, names alphabetical, records by
// ident. Name references are indexes into `names` (-1 none); countries are indexes too.
struct TestPoint {
    std::string ident;
    int32_t lat = 0;
    int32_t lon = 0;
    uint32_t country = 0;
    // Indexes into TestDatabase::names, -1 for none; BuildTestImage turns them into names-table
    // bit positions.
    int facility = -1;
    int city = -1;
    int32_t value = 0;  // NDB kHz x 10, VOR MHz x 100
};

struct TestDatabase {
    std::vector<std::pair<std::string, std::string>> countries;
    std::vector<std::string> names;
    // One list per section number, written in the order given, so each list must already be sorted
    // by ident as the comment above requires.
    std::vector<TestPoint> points[kSectionCount];
};

// What BuildTestImage reports back: the image end offset, the sumcheck field bytes and the packet
// count.
struct BuiltImage {
    uint32_t imageEnd = 0;
    std::vector<uint8_t> sumcheck;
    uint32_t packetCount = 0;
};

// Writes in this order: prefill blocks, countries, names table, each section with its index,
// header, packet count, sumcheck, then cuts the image at its end. Each layout.Compute follows a
// change to a count or length, so the starts of later tables follow the sizes of earlier ones. The
// first failing step's result is returned and the image is left partly written.
inline GenResult BuildTestImage(Image& image, const TestDatabase& db, const std::string& title, BuiltImage* out,
                                const ImageDate& date = {1, 15, 2026}) {
    const ImageParams& p = image.Params();
    for (uint32_t i = 0; i < image.PrefillBlockCount(); ++i) {
        if (GenResult r = image.PrefillBlock(i); !r) return r;
    }
    ImageLayout& layout = image.Layout();
    // Both flags false, so this image gets neither of the airspace sections that
    // ExampleBuilder::Build enables through the same call.
    layout.SetFixed(false, false);

    // Country records are 9 bytes each from countryStart; for example, the third country goes at
    // countryStart + 18.
    layout.countryCount = static_cast<uint32_t>(db.countries.size());
    for (size_t i = 0; i < db.countries.size(); ++i) {
        uint8_t rec[9];
        const auto& c = db.countries[i];
        PackCountryRecord(rec, c.first.c_str(), c.first.size(), c.second.c_str(), c.second.size());
        if (GenResult r = image.Write(layout.countryStart + 9 * i, rec, 9); !r) return r;
    }
    layout.Compute();

    NamesTableWriter names;
    std::vector<uint32_t> bits;
    for (const std::string& n : db.names) {
        bits.push_back(names.Add(n.c_str()));
        // The offset is read before TakeCompleteBytes, so each chunk of finished bytes is written
        // where the previous chunk ended.
        const uint32_t at = names.BytesTaken();
        const std::vector<uint8_t> bytes = names.TakeCompleteBytes();
        if (GenResult r = image.Write(layout.namesStart + at, bytes.data(), bytes.size()); !r) return r;
    }
    {
        const uint32_t at = names.BytesTaken();
        const std::vector<uint8_t> rest = names.Finish();
        if (GenResult r = image.Write(layout.namesStart + at, rest.data(), rest.size()); !r) return r;
    }
    // The names length is known only after Finish; Compute then places the sections after the
    // table.
    layout.namesLength = names.ByteLength();
    layout.Compute();

    // Maps a names index to that name's bit position in the table, and -1 to an absent name.
    auto name = [&](int i) { return i < 0 ? NamePosition::Absent() : NamePosition::At(bits[static_cast<size_t>(i)]); };
    for (int s = 0; s < kSectionCount; ++s) {
        const auto& pts = db.points[s];
        layout.sections[s].recordCount = static_cast<uint32_t>(pts.size());
        uint32_t cities = 0;
        for (const TestPoint& t : pts) cities += t.city >= 0 ? 1 : 0;
        // Sections whose params have no names get a city count of 0 even if their points name a
        // city.
        layout.sections[s].cityCount = p.sections[s].hasNames ? cities : 0;
        // Recomputed per section before its SectionRecordWriter is made, so that section's counts
        // are in the layout the writer uses.
        layout.Compute();
        SectionRecordWriter writer(image, s);
        for (const TestPoint& t : pts) {
            std::vector<uint8_t> rec(p.sections[s].recordSize);
            PointRecordInput base;
            base.ident = t.ident;  // blank-padded or cut to 7
            base.lat = t.lat;
            base.lon = t.lon;
            base.countryIndex = t.country;
            base.facility = name(t.facility);
            base.city = name(t.city);
            GenResult r;
            switch (s) {
            case kSectionApt: {
                AptRecordInput in;
                static_cast<PointRecordInput&>(in) = base;
                r = EncodeAptRecord(p, in, rec.data());
                break;
            }
            case kSectionInt: {
                IntRecordInput in;
                static_cast<PointRecordInput&>(in) = base;
                r = EncodeIntRecord(p, in, rec.data());
                break;
            }
            case kSectionNdb: {
                NdbRecordInput in;
                static_cast<PointRecordInput&>(in) = base;
                in.bfreq = t.value;
                r = EncodeNdbRecord(p, in, rec.data());
                break;
            }
            // Every section after NDB is encoded as a VOR record.
            default: {
                VorRecordInput in;
                static_cast<PointRecordInput&>(in) = base;
                // A zero value becomes 11000, which is 110.00 MHz in the x 100 units of
                // TestPoint::value.
                in.vfreq = t.value ? t.value : 11000;
                r = EncodeVorRecord(p, in, rec.data());
                break;
            }
            }
            if (!r) return r;
            if (GenResult w = writer.Add(rec.data(), base.ident); !w) return w;
        }
        // The index is built only after every record of the section has been added.
        IndexWriter index(image, writer);
        if (GenResult r = index.Run(); !r) return r;
    }

    HeaderInput header;
    header.title = title;
    header.date = date;
    if (GenResult r = WriteImageHeader(image, header); !r) return r;
    const uint32_t end = layout.ImageEnd();
    if (GenResult r = WritePacketCount(image, end, &out->packetCount); !r) return r;
    // The sums are taken after every other write except the sumcheck field itself.
    Sumcheck sum(p.sumcheck);
    for (uint32_t i = 0; i < sum.ChunkCount(); ++i) {
        if (GenResult r = sum.SumChunk(image, i); !r) return r;
    }
    if (GenResult r = sum.Write(image, end); !r) return r;
    out->sumcheck = sum.Field();
    out->imageEnd = end;
    // Cut ends the image at the computed end offset.
    return image.Cut(end);
}

// The transfer programs' sumcheck of an image file (computed from the file alone): sections of
// `sectionBytes` summed from the start until one holds no data, the first `skip` bytes left out;
// with a count slot, slot 0 is the number of sections with data and slot 1 is reduced by it.
inline std::vector<uint8_t> TransferSumcheck(const std::vector<uint8_t>& file, size_t skip, size_t firstSlot,
                                             size_t sectionBytes, bool reduceFirst) {
    // Each section's byte sum is taken modulo 256 and its slot gets the negated sum, so bytes plus
    // slot total 0; for example, bytes 01 02 sum to 3 and give slot FD. The loop also stops after
    // 32 slots.
    std::vector<uint8_t> slots(32, 0);
    size_t slot = firstSlot;
    size_t at = 0;
    bool more = true;
    while (more && slot < slots.size()) {
        uint8_t sum = 0;
        bool data = false;
        const size_t end = std::min(file.size(), at + sectionBytes);
        // A section wholly past the file end has no bytes, so it still fills a slot (with 0) and
        // ends the loop.
        if (at >= file.size()) more = false;
        for (size_t i = at; i < end; ++i) {
            if (i < skip) continue;
            sum = static_cast<uint8_t>(sum + file[i]);
            if (file[i] != 0xFF) data = true;
        }
        slots[slot++] = static_cast<uint8_t>(-sum);
        at += sectionBytes;
        // The section with no data keeps its slot, but no further section is summed.
        if (!data) more = false;
    }
    // slot is one past the last filled slot; for example, sections in slots 1 to 3 with data and
    // an empty one in slot 4 leave slot at 5, so slot 0 gets 3.
    if (firstSlot == 1) slots[0] = static_cast<uint8_t>(slot - 1 - 1);
    if (reduceFirst) slots[1] = static_cast<uint8_t>(slots[1] - slots[0]);
    // The result is as long as the part left out of the sums; with skip 16 only slots 0 to 15
    // remain, and a skip above 32 pads with zeros.
    slots.resize(skip);
    return slots;
}

}  // namespace imgtest
