#include "gen/listing/FullDump.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/LineWriter.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/GenModel.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"

ListingLineToBatch::Form SaveAsModes::ConvertForm() const {
    if (!sbs) return ListingLineToBatch::Form::Batch;
    return longSbs ? ListingLineToBatch::Form::SbsAirports : ListingLineToBatch::Form::SbsWaypoints;
}

bool IsRawByteLine(const std::string& line) {
    static const std::string kDigits = "01234567890abcdef";
    return line.size() >= 4 && line[0] == ' ' && kDigits.find(line[1]) != std::string::npos &&
           kDigits.find(line[2]) != std::string::npos && line[3] == ' ';
}

GenResult FlushedLines(LineWriter& out, bool written) {
    if (out.Flush() && written) return GenResult::Ok();
    return GenResult::Data(std::strerror(out.ErrorNumber() != 0 ? out.ErrorNumber() : EIO));
}

namespace {

// Sets the part of the detail lines that the listing formats, for its lifetime.
class DetailPartScope {
public:
    DetailPartScope(OperationContext& context, ListedDetailPart part)
        : context_(context), old_(context.listingDetailPart) {
        context.listingDetailPart = part;
    }
    ~DetailPartScope() { context_.listingDetailPart = old_; }
    DetailPartScope(const DetailPartScope&) = delete;
    DetailPartScope& operator=(const DetailPartScope&) = delete;

private:
    OperationContext& context_;
    ListedDetailPart old_;
};

bool SplitsDetailLines(int kind, const ListingLineToBatch& convert) {
    return kind == kListApts && convert.GetForm() == ListingLineToBatch::Form::Batch;
}

}  // namespace

void FormatLineToConvert(int kind, const ListingLineToBatch& convert, const RecordLineFormat& format, std::string& text,
                         DetailLineParts& parts) {
    parts.given = parts.batch = false;
    format(text, SplitsDetailLines(kind, convert) ? &parts : nullptr);
}

bool ConvertFormattedLine(OperationContext& context, int kind, ListingLineToBatch& convert,
                          const RecordLineFormat& format, std::string& text, DetailLineParts& parts, LineWriter& out) {
    if (parts.batch) return convert.ConvertFields(parts.frequency, parts.runway, text, out);
    // A batch line made from its record is kept for the detail lines that follow.
    const bool split = SplitsDetailLines(kind, convert);
    if (!split || ListingLineTypeOf(text) != kLineDetail || IsBatchLine(text)) {
        convert.Convert(text, out);
        return true;
    }
    if (!parts.given) {
        // A formatter that cannot give the parts in the same pass formats each one alone.
        {
            DetailPartScope scope(context, ListedDetailPart::Runway);
            format(parts.runway, nullptr);
        }
        {
            DetailPartScope scope(context, ListedDetailPart::Frequency);
            format(parts.frequency, nullptr);
        }
    }
    // A line that shows one part only (or neither: a message) is converted as it is.
    if (parts.runway == text || parts.frequency == text) {
        convert.Convert(text, out);
        return true;
    }
    convert.ConvertPart(parts.frequency, out, ListedDetailPart::Frequency);
    bool ok = parts.frequency.empty() || out.WriteLine(parts.frequency);
    text.swap(parts.runway);
    convert.ConvertPart(text, out, ListedDetailPart::Runway);
    return ok;
}

GenResult DumpAllRecords(OperationContext& context, const SaveAsModes& modes, LineWriter& out) {
    ListingModesSwap swap(context, 0, modes.dumpFlag, 0);
    std::vector<int> kinds;
    if (modes.shownKind < kListSuas) {
        kinds = {kListApts, kListInts, kListNdbs, kListVors};
    } else {
        kinds = {modes.shownKind};
    }
    ListingLineToBatch convert(modes.ConvertForm(), modes.keepOtherEnd);
    // A model that lists its images itself walks and writes them in its own dump forms.
    const GenModel* model = context.app ? &context.app->Model() : nullptr;
    const bool ownListing =
        model && model->nextListingItem && model->listSection && model->listDumpLine && !ListingReader(context);
    const int shownKind = context.kind;
    std::string text;
    DetailLineParts parts;
    RecordNames names;
    bool ok = true;
    for (int kind : kinds) {
        ListingRequest request;
        request.kind = kind;
        request.dump = modes.batch;
        request.decimal = modes.sbs;
        const bool converted = kind < kListSuas && modes.batch;
        // Batch text takes a record's names from its formatting, not from the line; a point
        // record's line comes as batch text where it can.
        RecordNames* const kept = converted && !ownListing && convert.GetForm() == ListingLineToBatch::Form::Batch
                                      ? &names
                                      : nullptr;
        request.batch = kept != nullptr;
        request.keepOtherEnd = modes.keepOtherEnd;
        context.ResetListingPosition();
        if (ownListing) {
            context.kind = kind;
            context.listingDump = request.dump;
        }
        int32_t handle = -1;
        // One formatter for the kind's lines, made once: it reads the handle of the line.
        const RecordLineFormat format = [&](std::string& line, DetailLineParts* lineParts) {
            if (ownListing && request.dump) {
                model->listDumpLine(context, kind, handle, request.decimal, line);
            } else if (ownListing) {
                model->listSection(context, handle, line);
            } else {
                ListSection(context, request, handle, line, lineParts, kept);
            }
        };
        while (ok) {
            handle = ownListing ? model->nextListingItem(context) : NextListingItem(context, request);
            if (handle < 0) break;
            if (converted) {
                FormatLineToConvert(kind, convert, format, text, parts);
                convert.SetRecordNames(kept && kept->given ? kept : nullptr);
                ok = ConvertFormattedLine(context, kind, convert, format, text, parts, out);
            } else {
                format(text, nullptr);
            }
            if (ok && !text.empty()) ok = out.WriteLine(text);
        }
    }
    context.kind = shownKind;
    context.listingDump = false;
    context.ResetListingPosition();
    return FlushedLines(out, ok);
}

ListingModesSwap::ListingModesSwap(OperationContext& context, int recordNumbers, uint32_t debugLevel,
                                   uint32_t extraDebugLevel)
    : context_(context), recordNumbers_(recordNumbers), debugLevel_(debugLevel), extraDebugLevel_(extraDebugLevel) {
    Swap();
}

ListingModesSwap::~ListingModesSwap() { Swap(); }

void ListingModesSwap::Swap() {
    if (context_.app) {
        context_.app->SwapListingModes(recordNumbers_, debugLevel_, extraDebugLevel_);
    } else if (context_.settings) {
        // A context without an application (a test or tool) keeps its settings itself.
        std::swap(context_.settings->recordNumbers, recordNumbers_);
        std::swap(context_.settings->debugLevel, debugLevel_);
        std::swap(context_.settings->extraDebugLevel, extraDebugLevel_);
    }
}
