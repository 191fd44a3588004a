#include "gen/listing/ListingToBatch.h"

#include "common/LineWriter.h"

namespace {

constexpr int kTypeColumn = 11;
constexpr int kFrequencyColumn = 19;
constexpr int kRestColumn = 27;
constexpr size_t kMarkColumn = 25;
constexpr size_t kRunwayLineLength = 47;
constexpr size_t kDesignatorColumn = 46;
constexpr size_t kLengthColumn = 54;
constexpr const char* kCommentPrefix = "// ";

// The end of the batch line's head: everything up to and including its fourth '|'
// ("ADD|APT|KSEA|US-...|"); npos when the line has fewer separators.
size_t HeadEnd(std::string_view buffer) {
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        at = buffer.find('|', at);
        if (at == std::string_view::npos) return at;
        ++at;
    }
    return at;
}

// Cuts the batch line back to its head and puts the record type in it.
void KeepHead(std::string& buffer, size_t head, const char* type) {
    buffer.resize(head);
    buffer.replace(4, 3, type);
}

// Characters from..to of the text, without trailing blanks and then without leading ones.
std::string_view Cut(std::string_view text, size_t from, size_t to) {
    if (from >= text.size()) return {};
    return Trimmed(text.substr(from, to - from));
}

// Reads the runway part; false when the line holds no length.
bool ReadRunway(const SplitListingLine& split, bool keepOtherEnd, RunwayLineFields* r) {
    std::string_view text = split.Text();
    if (!text.empty() && text.back() == ')') text.remove_suffix(1);
    const size_t quote = text.find('\'', kLengthColumn);
    if (quote == std::string_view::npos) return false;
    const size_t end = kDesignatorColumn + DesignatorFieldLength(split.CText() + kDesignatorColumn, keepOtherEnd);
    r->length = Cut(text, kLengthColumn, quote);
    r->designator = Cut(text, kDesignatorColumn, end);
    r->surface = Cut(text, quote + 2, quote + 8);
    r->lighting = Cut(text, quote + 9, quote + 15);
    size_t remark = quote + 16;
    if (remark < text.size() && text[remark] == '<') {
        r->ends = text.substr(remark, 5);
        remark += 6;
    }
    const size_t open = remark < text.size() ? text.find('(', remark) : std::string_view::npos;
    if (open != std::string_view::npos) {
        r->remark = text.substr(open + 1);
        return true;
    }
    // A runway listed without a width has a negative flag byte, which no remark shows: keep it
    // negative, or the runway comes back with a width of 0.
    const bool noWidth = text.substr(kLengthColumn, quote - kLengthColumn).find('x') == std::string_view::npos;
    r->noRemark = noWidth ? kNoWidthRemark : "0";
    return true;
}

}  // namespace

void ListingLineToBatch::Convert(std::string& line, LineWriter& out) { ConvertPart(line, out, ListedDetailPart::Both); }

void ListingLineToBatch::SetRecordNames(const RecordNames* names) {
    haveNames_ = names != nullptr;
    if (names) names_ = *names;
}

void ListingLineToBatch::ConvertPart(std::string& line, LineWriter& out, ListedDetailPart part) {
    // A point line that the model made from its record is batch text already; the detail lines
    // that follow take their head from it.
    if (form_ == Form::Batch && IsBatchLine(line)) {
        buffer_ = line;
        return;
    }
    split_.Assign(line);
    if (form_ == Form::SbsWaypoints) {
        line = SbsWaypointLine(split_);
        return;
    }
    if (form_ == Form::SbsAirports) {
        line = sbsAirport_.Convert(split_);
        return;
    }
    if (split_.Type() == kLineDetail) {
        ConvertDetail(line, out, part);
        return;
    }
    // "ADD|%s|%s|%s": each piece as far as a NUL, as "%s" takes it.
    buffer_.assign("ADD|");
    AppendCText(buffer_, split_.Field(0));
    buffer_ += '|';
    AppendCText(buffer_, split_.Field(5));
    buffer_ += '|';
    const size_t fields = buffer_.size();
    AppendBatchFields(split_, buffer_, haveNames_ ? &names_ : nullptr);
    haveNames_ = false;
    const size_t nul = buffer_.find('\0', fields);
    if (nul != std::string::npos) buffer_.resize(nul);
    line.assign(buffer_);
}

bool ListingLineToBatch::ConvertFields(std::string_view frequency, std::string_view runway, std::string& line,
                                       LineWriter& out) {
    line.clear();
    const size_t head = HeadEnd(buffer_);
    if (head == std::string::npos) return true;
    bool ok = true;
    if (!frequency.empty()) {
        KeepHead(buffer_, head, "FRQ");
        buffer_.append(frequency);
        if (runway.empty()) {
            line.assign(buffer_);
            return true;
        }
        ok = out.WriteLine(buffer_);
    }
    KeepHead(buffer_, head, "RWY");
    buffer_.append(runway);
    line.assign(buffer_);
    return ok;
}

// The frequency's fields "%s|%s" (type and frequency), the mark and the restriction or RX/TX
// remark, behind the buffer's head.
void ListingLineToBatch::AppendFrequency() {
    // The '*' mark ends the frequency field only, not the line: a runway printed on the same
    // line is converted too, where cutting the line at the mark would lose it.
    const bool marked = split_.At(kMarkColumn) == '*';
    AppendFrequencyFields(buffer_, split_.Field(kTypeColumn),
                          marked ? Cut(split_.Text(), kFrequencyColumn, kMarkColumn) : split_.Field(kFrequencyColumn),
                          marked, split_.StarAt17(), split_.Field(kRestColumn));
}

void ListingLineToBatch::ConvertDetail(std::string& line, LineWriter& out, ListedDetailPart part) {
    const std::string_view text = split_.Text();
    if (!split_.Field(0).empty()) {
        line.assign(kCommentPrefix);
        line.append(text);
        TrimLineEnd(line);
        return;
    }
    const size_t head = HeadEnd(buffer_);
    if (head == std::string::npos) {
        line.clear();
        return;
    }
    const bool frequency = part != ListedDetailPart::Runway && !split_.Field(kTypeColumn).empty();
    if (frequency) {
        KeepHead(buffer_, head, "FRQ");
        AppendFrequency();
    }
    RunwayLineFields runway;
    if (part == ListedDetailPart::Frequency || text.size() < kRunwayLineLength || split_.StarAt17() ||
        !ReadRunway(split_, keepOtherEnd_, &runway)) {
        if (frequency) {
            line.assign(buffer_);
        } else {
            line.clear();
        }
        return;
    }
    if (frequency) out.WriteLine(buffer_);
    KeepHead(buffer_, head, "RWY");
    AppendRunwayFields(runway, buffer_);
    line.assign(buffer_);
}
