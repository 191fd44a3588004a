#include "gen696/CreateImageAirportInfo696.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "common/CLocale.h"
#include "gen/api/RecordCoding.h"
#include "gen696/AirportInfo696.h"
#include "gen696/CreateImagePoints696.h"
#include "gen696/ImageFile696.h"
#include "gen696/Remarks696.h"
#include "platform/FileSystem.h"
#include "platform/OrderedChunks.h"

namespace ci696 {

namespace {

constexpr const char* kRunwayExtrasFile = "rwyextras.txt";
// The fewest airports a worker thread works out.
constexpr size_t kAirportsPerChunk = 2048;

// The value of each character as a hexadecimal digit, 99 for none.
constexpr std::array<uint8_t, 256> kDigitValues = [] {
    std::array<uint8_t, 256> values{};
    values.fill(99);
    for (int ch = 0; ch < 10; ++ch) values['0' + ch] = static_cast<uint8_t>(ch);
    for (int ch = 0; ch < 6; ++ch) values['a' + ch] = values['A' + ch] = static_cast<uint8_t>(10 + ch);
    return values;
}();

// The digits of `base` at `p`, at most `most` of them, into `value`; the end of them, null when
// there is none or more follow.
const char* Digits(const char* p, unsigned base, int most, unsigned* value) {
    const auto digit = [base](char ch) -> unsigned {
        const unsigned d = kDigitValues[static_cast<uint8_t>(ch)];
        return d < base ? d : 99;
    };
    unsigned v = 0;
    int n = 0;
    for (unsigned d; n < most && (d = digit(p[n])) != 99; ++n) v = v * base + d;
    if (n == 0 || digit(p[n]) != 99) return nullptr;
    *value = v;
    return p + n;
}

// A runway line's head "RW=%x|%d,%d|" read as sscanf reads it: by hand when it is written as
// the database writes it (one line per runway makes sscanf a fifth of the run), else by sscanf.
bool RunwayExtrasHead(const char* line, unsigned* serial, int* first, int* second) {
    unsigned s = 0, f = 0, n = 0;
    const char* p = std::strncmp(line, "RW=", 3) == 0 ? Digits(line + 3, 16, 8, &s) : nullptr;
    p = p && *p == '|' ? Digits(p + 1, 10, 9, &f) : nullptr;
    p = p && *p == ',' ? Digits(p + 1, 10, 9, &n) : nullptr;
    if (p && *p == '|') {
        *serial = s;
        *first = int(f);
        *second = int(n);
        return true;
    }
    return std::sscanf(line, "RW=%x|%d,%d|", serial, first, second) == 3;
}

// One extra byte "%2x" at `text`: by hand when it is two hex digits or when sscanf would find
// no number (neither blank, sign nor digit first), else by sscanf.
bool RunwayExtrasByte(const char* text, unsigned* value) {
    const unsigned high = kDigitValues[static_cast<uint8_t>(text[0])];
    const unsigned low = high < 16 ? kDigitValues[static_cast<uint8_t>(text[1])] : 99;
    if (low < 16 && kDigitValues[static_cast<uint8_t>(text[2])] >= 16) {
        *value = high << 4 | low;
        return true;
    }
    const char first = text[0];
    if (kDigitValues[static_cast<uint8_t>(first)] == 99 && first != '+' && first != '-' &&
        !std::isspace(static_cast<unsigned char>(first))) {
        return false;
    }
    return std::sscanf(text, "%2x", value) == 1;
}

// The lines of a file as fgets gives them: each through its '\n', one longer than the buffer
// in pieces that fill it, the last one without its end; read in large pieces. Closes the
// descriptor it is given.
class TextLines {
public:
    explicit TextLines(int fd) : fd_(fd) {}
    ~TextLines() { ::close(fd_); }
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // The next line into `line` (`size` bytes with its terminating null); false at the end.
    bool Next(char* line, size_t size) {
        const size_t most = size - 1;
        for (;;) {
            const size_t held = end_ - begin_;
            const char* nl = static_cast<const char*>(std::memchr(buffer_ + begin_, '\n', std::min(held, most)));
            if (nl || held >= most || (eof_ && held > 0)) {
                const size_t n = nl ? static_cast<size_t>(nl - (buffer_ + begin_)) + 1 : std::min(held, most);
                std::memcpy(line, buffer_ + begin_, n);
                line[n] = 0;
                begin_ += n;
                return true;
            }
            if (eof_) return false;
            std::memmove(buffer_, buffer_ + begin_, held);
            begin_ = 0;
            end_ = held;
            const ssize_t got = ::read(fd_, buffer_ + end_, sizeof buffer_ - end_);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                eof_ = true;
            } else {
                end_ += static_cast<size_t>(got);
            }
        }
    }

private:
    int fd_;
    char buffer_[size_t{1} << 16];
    size_t begin_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
};

// Value n (u16) of section 1 as copied into the image.
uint32_t StaticValueOfImage(const OperationContext& c, ImageFile696& image, uint32_t n) {
    const ImageDirectoryEntry& e = image.Entry(1);
    if (e.start == 0 || (n + 1) * 2 > e.count * e.size || !image.Flush()) return 0;
    uint8_t v[2] = {};
    if (platform::ReadAt(c.imageFd, v, 2, e.start + 2 * n) != 2) return 0;
    return v[0] | v[1] << 8;
}

// Sets value n (u16) of section 1 in the image; false when the section does not hold it.
bool SetStaticValueOfImage(ImageFile696& image, uint32_t n, uint32_t value) {
    const ImageDirectoryEntry& e = image.Entry(1);
    if (e.start == 0 || (n + 1) * 2 > e.count * e.size) return false;
    const uint8_t v[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return image.WriteAt(e.start + 2 * n, v, sizeof v);
}

}  // namespace

void AirportInfoPhase::ReadRunwayExtras(const std::string& folder) {
    AwaitExtras();
    picsLen_ = kDefaultPicsLen;
    std::string path;
    if (!platform::FileExists(folder + "/" + kRunwayExtrasFile, &path)) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Room for a line per runway (some fifty characters each).
    if (struct stat st {}; ::fstat(fd, &st) == 0 && st.st_size > 0) {
        extras_.reserve(static_cast<size_t>(st.st_size / 40));
    }
    const auto lines = std::make_shared<TextLines>(fd);
    char line[160];
    if (lines->Next(line, sizeof line)) std::sscanf(line, "PICSLEN=%d", &picsLen_);
    // The second line, the runway definitions' length, is taken from the static data instead.
    if (!lines->Next(line, sizeof line)) line[0] = 0;
    // The runway lines, read once: "RW=%x|%d,%d|" and the bytes one every 3 characters. Each
    // runway finds its extras by its serial number, whatever the lines' order: a line of a
    // runway that is gone costs only its own runway, not every later one ("out of sync").
    const auto readRunways = [this](TextLines& runwayLines) {
        char text[160];
        while (runwayLines.Next(text, sizeof text)) {
            unsigned serial = 0;
            int first = 0;
            int second = 0;
            if (!RunwayExtrasHead(text, &serial, &first, &second) || first < 0 || second < 0 ||
                first + second > static_cast<int>(kRunwayExtraBytes696)) {
                continue;
            }
            Extras e;
            e.more = second != 0;
            const size_t length = std::strlen(text);
            for (int k = 0; k < first + second; ++k) {
                const size_t at = 14 + 3 * static_cast<size_t>(k);
                unsigned value = 0;
                if (at + 2 > length || !RunwayExtrasByte(text + at, &value)) break;
                e.bytes[e.count++] = static_cast<uint8_t>(value);
            }
            extras_.emplace_back(static_cast<int32_t>(serial), e);
        }
        // By serial number; the last line of a number stands.
        const auto bySerial = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(extras_.begin(), extras_.end(), bySerial)) {
            std::stable_sort(extras_.begin(), extras_.end(), bySerial);
        }
        auto kept = extras_.begin();
        for (auto it = extras_.begin(); it != extras_.end(); ++it) {
            if (kept != extras_.begin() && std::prev(kept)->first == it->first) {
                *std::prev(kept) = *it;
            } else {
                *kept++ = *it;
            }
        }
        extras_.erase(kept, extras_.end());
    };
    // They are read on a worker thread while the run goes on (at once where none can start);
    // the airports wait for them.
    extrasWork_.Start([readRunways, lines] { readRunways(*lines); });
}

void AirportInfoPhase::EndExtrasRead() {
    try {
        extrasWork_.Join();
    } catch (...) {
        extrasError_ = std::current_exception();
    }
}

void AirportInfoPhase::AwaitExtras() {
    EndExtrasRead();
    if (extrasError_) std::rethrow_exception(std::exchange(extrasError_, nullptr));
}

const AirportInfoPhase::Extras* AirportInfoPhase::ExtrasOf(int32_t serial, size_t* next) const {
    // Runways mostly come in the order of their serial numbers: the entry after the one last
    // found is looked at first.
    size_t at = *next;
    if (at >= extras_.size() || extras_[at].first != serial) {
        at = static_cast<size_t>(std::lower_bound(extras_.begin(), extras_.end(), serial,
                                                  [](const std::pair<int32_t, Extras>& e, int32_t s) {
                                                      return e.first < s;
                                                  }) -
                                 extras_.begin());
        if (at == extras_.size() || extras_[at].first != serial) return nullptr;
    }
    *next = at + 1;
    return &extras_[at].second;
}

// The remarks form of a restriction chain: at most 128 bytes, the first (the count of the
// others) capped at 127.
GenResult AirportInfoPhase::RestrictionForm(int32_t first, std::vector<uint8_t>* form) const {
    form->clear();
    size_t need = 1;
    for (int32_t rcsno = first; rcsno > 0 && form->size() < need;) {
        const auto [rec, end] = restrictionsOf_.Of(rcsno);
        if (rec == end) {
            return GenResult::Data(StringFormatC("Failed to read restrictions record %d", rcsno));
        }
        form->insert(form->end(), rec->rcres, rec->rcres + sizeof rec->rcres);
        need = std::min<size_t>(static_cast<size_t>((*form)[0]) + 1, 128);
        rcsno = rec->rcnxt;
    }
    if (form->size() > need) form->resize(need);
    if (!form->empty() && (*form)[0] > 127) (*form)[0] = 127;
    return GenResult::Ok();
}

// The airport's frequencies, runways and approaches, as the block builder takes them.
GenResult AirportInfoPhase::GatherAirport(const PointsPhase& points, const AptRecord& apt, AirportWork* work) const {
    AirportBlockInput696* in = &work->in;
    const int32_t asno = apt.asno;
    const auto [firstFreq, lastFreq] = frequenciesOf_.Of(asno);
    // The slots of the airport before are filled again: their remarks keep their room.
    size_t frequencies = 0;
    for (const FreqRecord* fp = firstFreq; fp != lastFreq && frequencies < kMaxFrequencies696; ++fp) {
        const FreqRecord& f = *fp;
        if (frequencies == in->frequencies.size()) in->frequencies.emplace_back();
        FrequencySlot696& slot = in->frequencies[frequencies];
        slot.blob.clear();
        slot.type = FrequencyTypeCode696(f.ftype, f.f431);
        if (f.freq < kFrequencyBase696 || f.freq - kFrequencyBase696 > 0xFFF) {
            return GenResult::Data(
                StringFormatC("APT %x: frequency %d.%02d outside 108.00-148.95", asno, f.freq / 100, f.freq % 100));
        }
        slot.value = static_cast<uint32_t>(f.freq - kFrequencyBase696);
        slot.flags = f.f431;
        if (f.frsno > 0) {
            std::vector<uint8_t>& form = work->restrictionForm;
            GenResult r = RestrictionForm(f.frsno, &form);
            if (r) r = RemarksBlobOfForm696(form, &slot.blob);
            if (!r) return GenResult::Data(StringFormatC("APT %x: ", asno) + r.text);
        }
        ++frequencies;
    }
    in->frequencies.resize(frequencies);
    const auto [firstRunway, lastRunway] = runwaysOf_.Of(asno);
    for (const RwyRecord* wp = firstRunway; wp != lastRunway && in->runways.size() < kMaxRunways696; ++wp) {
        const RwyRecord& w = *wp;
        RunwaySlot696 slot;
        slot.length = static_cast<uint32_t>(w.rlen);
        slot.width = static_cast<uint32_t>(w.rwidth);
        slot.surface = static_cast<uint8_t>(((w.rsl & 7) + 1) | (w.rsl & 0x30));
        const uint32_t rw = static_cast<uint32_t>(w.rw);
        slot.designator = (rw & 0xFF7F) | ((rw >> 16) & 1) << 7;
        slot.flags = w.rflags;
        slot.picture[0] = static_cast<uint32_t>(w.rnpic);
        slot.picture[1] = static_cast<uint32_t>(w.rnpic2);
        uint32_t sides = static_cast<uint32_t>(w.rpicfl) & 3;
        if (w.rpicfl < 0) {
            int32_t ends[2];
            UnpackRunwayPicture({static_cast<uint16_t>(w.rpicst), static_cast<uint32_t>(w.rpic)}, &sides, &ends[0],
                                &ends[1]);
        }
        slot.pictureFlags = static_cast<uint8_t>(sides | ((rw & 0x80) ? 4 : 0));
        slot.serial = w.rsno;
        std::memcpy(slot.extra, kRunwayExtraDefaults696, sizeof slot.extra);
        if (const Extras* e = ExtrasOf(w.rsno, &work->extrasNext)) {
            std::copy(e->bytes, e->bytes + e->count, slot.extra);
            if (e->more) slot.pictureFlags |= 16;
        }
        in->runways.push_back(slot);
    }
    if (in->runways.empty()) {
        RunwaySlot696 slot;
        slot.surface = 6;
        std::memcpy(slot.extra, kRunwayExtraDefaults696, sizeof slot.extra);
        in->runways.push_back(slot);
    }
    return GatherApproaches(points, apt, work);
}

// The fixed runway length as the image holds it; the approaches' fixed part, which readers
// take from value 19: the heads are padded to it, and a value below the 7 bytes a head takes
// is made 7 in the image, so that the image reads back.
void AirportInfoPhase::Prepare(OperationContext& c, ImageFile696& image) {
    rwDefLenImage_ = StaticValueOfImage(c, image, 1);
    approachHeadImage_ = StaticValueOfImage(c, image, kApproachHeadValue);
    if (approachHeadImage_ < kApproachHeadMin && !approachRecs_.empty() &&
        SetStaticValueOfImage(image, kApproachHeadValue, kApproachHeadMin)) {
        approachHeadImage_ = kApproachHeadMin;
    }
    freqRecs_ = freqLoad_.Take();
    restrRecs_ = restrLoad_.Take();
    dbif_close<FreqRecord>();
    dbif_close<RestrRecord>();
    frequenciesOf_ = {freqRecs_.data(), freqRecs_.size(), &FreqRecord::faptno};
    restrictionsOf_ = {restrRecs_.data(), restrRecs_.size(), &RestrRecord::rcsno};
    approachesOf_ = {approachRecs_.data(), approachRecs_.size(), &ApprRecord::paptno};
    localWaypoints_.clear();
    for (const LwptRecord& l : RecordsByNumber(&LwptRecord::lsno)) localWaypoints_.emplace(l.lsno, l);
    dbif_close<LwptRecord>();
}

// Airports [first, last) worked out: each one's value in aptInfo_, or its block's size with
// the flag in aptHasBlock_ and the block in the chunk's. A fault stops the chunk at its airport.
AirportInfoPhase::AirportChunk AirportInfoPhase::WorkOutChunk(const PointsPhase& points, uint32_t first, uint32_t last) {
    const Table<AptRecord>& apts = points.Records<AptRecord>();
    AirportChunk out;
    AirportWork work;
    AirportBlockInput696& in = work.in;
    for (uint32_t n = first; n < last; ++n) {
        const AptRecord& apt = apts[n];
        in.runways.clear();
        in.approaches.clear();
        in.runwayFixedLength = rwDefLenImage_;
        in.approachFixedLength = approachHeadImage_;
        in.pictureLength = static_cast<uint32_t>(picsLen_);
        const auto fail = [&](const std::string& text) {
            out.failedAt = n;
            out.failText = Framed(text);
            return out;
        };
        if (GenResult r = GatherAirport(points, apt, &work); !r) return fail(r.text);
        uint32_t value = 0;
        if (AirportShortForm696(in, &value)) {
            aptInfo_[n] = value;
            continue;
        }
        if (GenResult r = BuildAirportBlock696(in, &work.block); !r) return fail(StringFormatC("APT %x: ", apt.asno) + r.text);
        aptInfo_[n] = static_cast<uint32_t>(work.block.size());
        aptHasBlock_[n] = 1;
        out.blocks.insert(out.blocks.end(), work.block.begin(), work.block.end());
    }
    return out;
}

// Section 10 worked out whole, in record order: each airport's information value, and its
// block appended to the image. The airports are worked out in chunks on worker threads, each
// into its own entries of aptInfo_ and aptHasBlock_, and their blocks placed in order. A fault
// stops the work at its airport; false when a write failed.
bool AirportInfoPhase::WorkOut(const PointsPhase& points, ImageFile696& image) {
    const std::unique_ptr<platform::OrderedChunks<AirportChunk>> taken = std::move(chunks_);
    platform::OrderedChunks<AirportChunk>& chunks = *taken;
    uint32_t offset = 0;
    for (size_t k = 0; k < chunks.Count(); ++k) {
        const AirportChunk chunk = chunks.Take(k);
        const auto end = static_cast<uint32_t>(std::min<size_t>(chunk.failedAt, chunks.First(k + 1)));
        const uint8_t* block = chunk.blocks.data();
        for (auto n = static_cast<uint32_t>(chunks.First(k)); n < end; ++n) {
            if (!aptHasBlock_[n]) continue;
            if (offset > 0x7FFFFF) {
                failAt_ = n;
                failText_ = Framed(StringFormatC("APT %x: section-10 offset %x does not fit its 23 bits",
                                                 points.Records<AptRecord>()[n].asno, offset));
                return true;
            }
            const uint32_t size = std::exchange(aptInfo_[n], offset);
            if (!image.Append(block, size)) return false;
            block += size;
            offset += size;
        }
        if (chunk.failedAt != UINT32_MAX) {
            failAt_ = chunk.failedAt;
            failText_ = chunk.failText;
            return true;
        }
    }
    return true;
}

void AirportInfoPhase::BeginWorkOut(OperationContext& c, ImageFile696& image, const PointsPhase& points, bool ahead) {
    Prepare(c, image);
    AwaitExtras();
    const uint32_t count = points.Map(kApt696).Count();
    aptInfo_.assign(count, 0);
    aptHasBlock_.assign(count, 0);
    chunks_ = std::make_unique<platform::OrderedChunks<AirportChunk>>(
        count, kAirportsPerChunk,
        [this, &points](size_t first, size_t last) {
            return WorkOutChunk(points, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
        },
        ahead);
}

void AirportInfoPhase::BeginWrite(OperationContext& c, ImageFile696& image, const PointsPhase& points) {
    EndExtrasRead();
    if (extrasError_ || chunks_) return;
    BeginWorkOut(c, image, points, true);
}

StepStatus AirportInfoPhase::Write(OperationContext& c, ImageFile696& image, const PointsPhase& points,
                                   WholeCalls& whole) {
    if (c.calls > 0) return whole.Answer(c);
    const uint32_t airports = points.Map(kApt696).Count();
    if (!chunks_) BeginWorkOut(c, image, points, false);
    const uint32_t start = image.End();
    if (!WorkOut(points, image)) return WriteFailed(c);
    if (failAt_ < airports) return whole.FailedWith(c, failAt_, failText_);
    // The bulk of the image is written: its sync begins while the rest is.
    if (!image.SetDirectoryEntry(10, start, airports, 2) || !image.StartEarlySync()) {
        return whole.FailedWrite(c, airports);
    }
    for (int f : {kFileRwy3, kFileFreq3, kFileRestr, kFileLwpt}) dbif_close(f);
    approachesOf_ = {};
    runwaysOf_ = {};
    frequenciesOf_ = {};
    restrictionsOf_ = {};
    localWaypoints_.clear();
    Table<RwyRecord>().swap(runwayRecs_);
    Table<FreqRecord>().swap(freqRecs_);
    Table<RestrRecord>().swap(restrRecs_);
    Table<ApprRecord>().swap(approachRecs_);
    return whole.Done(c, airports);
}

}  // namespace ci696
