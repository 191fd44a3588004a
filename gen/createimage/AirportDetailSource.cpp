#include "gen/createimage/AirportDetailSource.h"

#include <algorithm>
#include <span>

#include "common/CLocale.h"
#include "common/KeyOrder.h"
#include "gen/createimage/IndexOrderLoad.h"
#include "gen/shell/CGenDBOpen.h"

namespace {

// Records (or ends of a file) that one call of the load counts for.
constexpr int kPieceRecords = 512;
// A restriction holds at most 256 bytes (its first byte is the count minus 1): 32 records.
constexpr int kMaxRestrictionLinks = 32;

// A list gets a table of first entries (FirstEntries) when its highest airport serial is below
// this many table entries per list entry (one more entry counted); a sparse list is searched.
constexpr size_t kStartsPerEntry = 16;

// The entries of one airport in a list ordered by airport, `starts` its table of first entries.
template <class Entry>
std::span<const Entry> OfAirport(const std::vector<Entry>& list, const std::vector<uint32_t>& starts, int32_t asno) {
    if (asno >= 0 && static_cast<size_t>(asno) + 1 < starts.size()) {
        const uint32_t first = starts[static_cast<size_t>(asno)];
        return {list.data() + first, starts[static_cast<size_t>(asno) + 1] - first};
    }
    const auto first = std::lower_bound(list.begin(), list.end(), asno,
                                        [](const Entry& e, int32_t a) { return e.asno < a; });
    auto last = first;
    while (last != list.end() && last->asno == asno) ++last;
    return {first, last};
}

// The table of first entries of a list ordered by airport: entry i is the position of the first
// entry of airport i or above, for the airports up to the highest in the list (and one more).
template <class Entry>
std::vector<uint32_t> FirstEntries(const std::vector<Entry>& list) {
    std::vector<uint32_t> starts;
    if (list.empty() || list.back().asno < 0 ||
        static_cast<size_t>(list.back().asno) >= kStartsPerEntry * (list.size() + 1)) {
        return starts;
    }
    starts.resize(static_cast<size_t>(list.back().asno) + 2);
    size_t at = 0;
    for (size_t a = 0; a < starts.size(); ++a) {
        while (at < list.size() && list[at].asno < static_cast<int32_t>(a)) ++at;
        starts[a] = static_cast<uint32_t>(at);
    }
    return starts;
}

// Entries read in slot order into the order of an index keyed by airport and then by slot: a
// stable sort by airport, in place.
template <class Entry>
void OrderByAirport(std::vector<Entry>& list) {
    const auto byAirport = [](const Entry& a, const Entry& b) { return a.asno < b.asno; };
    if (std::is_sorted(list.begin(), list.end(), byAirport)) return;
    std::vector<uint32_t> order;
    OrderByKey(static_cast<uint32_t>(list.size()), [&list](uint32_t i) { return list[i].asno; }, &order);
    index_order::TakeInOrder(list, order.data());
}

}  // namespace

void AirportDetailSource::Lists::Add(const RwyRecord& r) {
    runways.push_back({r.raptno, r.rsno, {r.rlen, r.rwidth, r.rsl, r.rw, r.rflags, r.rpicst, r.rpic}});
}

void AirportDetailSource::Lists::Add(const FreqRecord& f) {
    frequencies.push_back({f.faptno, f.ftype, f.freq, f.flags, f.frsno});
}

void AirportDetailSource::Lists::Add(const RestrRecord& rec) {
    Link link{rec.rcnxt, {}};
    std::copy(std::begin(rec.rcres), std::end(rec.rcres), link.bytes);
    links.Insert(rec.rcsno, link);
    ++linkCount;
}

void AirportDetailSource::Lists::OrderRunways() {
    OrderByAirport(runways);
    runwayStarts = FirstEntries(runways);
}
void AirportDetailSource::Lists::OrderFrequencies() {
    OrderByAirport(frequencies);
    frequencyStarts = FirstEntries(frequencies);
}

// The three files read on threads of their own, each thread taking its file's records into its
// own list (the lists are the threads' alone until they are joined).
struct AirportDetailSource::Loading {
    Lists lists;
    IndexOrderLoad<RwyRecord> runways;
    IndexOrderLoad<FreqRecord> frequencies;
    IndexOrderLoad<RestrRecord> restrictions;
};

AirportDetailSource::AirportDetailSource() = default;
AirportDetailSource::~AirportDetailSource() = default;
AirportDetailSource::AirportDetailSource(AirportDetailSource&&) noexcept = default;
AirportDetailSource& AirportDetailSource::operator=(AirportDetailSource&&) noexcept = default;

void AirportDetailSource::StartLoad() {
    loading_ = std::make_unique<Loading>();
    Lists& lists = loading_->lists;
    // Each list takes its file's records as they are read.
    const auto add = [&lists](const auto& record) { lists.Add(record); };
    loading_->runways.StartEach([&lists](size_t room) { lists.runways.reserve(room); }, add, [&lists] {
        lists.OrderRunways();
        return true;
    });
    loading_->frequencies.StartEach([&lists](size_t room) { lists.frequencies.reserve(room); }, add, [&lists] {
        lists.OrderFrequencies();
        return true;
    });
    loading_->restrictions.StartEach([&lists](size_t room) { lists.links.Reserve(room); }, add, [] { return true; });
}

bool AirportDetailSource::LoadPiece(const int32_t* nextSerial) {
    if (!loaded_) piecesLeft_ = Load(nextSerial);
    if (piecesLeft_ > 0) --piecesLeft_;
    return piecesLeft_ == 0;
}

uint32_t AirportDetailSource::Load(const int32_t* nextSerial) {
    if (loaded_) return pieces_;
    if (loading_ && loading_->runways.Take() && loading_->frequencies.Take() && loading_->restrictions.Take()) {
        lists_ = std::move(loading_->lists);
        walk_.Finish<RwyRecord>("raptno");
        walk_.Finish<FreqRecord>("faptno");
        walk_.Finish<RestrRecord>("rcsno");
    } else {
        lists_ = Lists();
        lists_.runways.reserve(static_cast<size_t>(std::max(nextSerial[kFileRwy3], 0)));
        lists_.frequencies.reserve(static_cast<size_t>(std::max(nextSerial[kFileFreq3], 0)));
        lists_.links.Reserve(static_cast<size_t>(std::max(nextSerial[kFileRestr], 0)));
        walk_.AllInFileOrder<RwyRecord>("raptno", [this](const RwyRecord& r) { lists_.Add(r); });
        lists_.OrderRunways();
        walk_.AllInFileOrder<FreqRecord>("faptno", [this](const FreqRecord& f) { lists_.Add(f); });
        lists_.OrderFrequencies();
        walk_.AllInFileOrder<RestrRecord>("rcsno", [this](const RestrRecord& rec) { lists_.Add(rec); });
    }
    loading_.reset();
    loaded_ = true;
    // The calls a piece at a time would take: every record and the end of each file.
    const size_t steps = lists_.runways.size() + lists_.frequencies.size() + lists_.linkCount + 3;
    pieces_ = static_cast<uint32_t>((steps + kPieceRecords - 1) / kPieceRecords);
    return pieces_;
}

void AirportDetailSource::Runways(int32_t asno, std::vector<DetailRunway>* runways,
                                  std::vector<int32_t>* serials) const {
    for (const Runway& r : OfAirport(lists_.runways, lists_.runwayStarts, asno)) {
        if (runways->size() > kMaxDetailRunways) break;
        runways->push_back(r.runway);
        serials->push_back(r.rsno);
    }
}

GenResult AirportDetailSource::Frequencies(int32_t asno, std::vector<DetailFrequency>* frequencies) const {
    const std::span<const Frequency> list = OfAirport(lists_.frequencies, lists_.frequencyStarts, asno);
    size_t n = 0;
    for (auto it = list.begin(); it != list.end() && n <= kMaxDetailFrequencies; ++it, ++n) {
        // An entry already in the list lends its restriction's memory.
        if (n == frequencies->size()) frequencies->emplace_back();
        DetailFrequency& f = (*frequencies)[n];
        f.ftype = it->ftype;
        f.freq = it->freq;
        f.flags = it->flags;
        f.restriction.clear();
        if (it->frsno > 0) {
            if (GenResult r = Restriction(it->frsno, &f.restriction); !r) return r;
        }
    }
    frequencies->resize(n);
    return GenResult::Ok();
}

// The bytes of the restriction chain that starts at rcsno `first` (first byte = count - 1).
GenResult AirportDetailSource::Restriction(int32_t first, std::vector<uint8_t>* bytes) const {
    size_t need = 0;
    int32_t rcsno = first;
    for (int link = 0; rcsno > 0 && link < kMaxRestrictionLinks; ++link) {
        const Link* rec = lists_.links.Find(rcsno);
        if (!rec) return GenResult::Data(StringFormatC("Failed to read restrictions record %d", rcsno));
        bytes->insert(bytes->end(), std::begin(rec->bytes), std::end(rec->bytes));
        need = static_cast<size_t>((*bytes)[0]) + 1;
        if (bytes->size() >= need) break;
        rcsno = rec->next;
    }
    if (bytes->size() > need) bytes->resize(need);
    return GenResult::Ok();
}
