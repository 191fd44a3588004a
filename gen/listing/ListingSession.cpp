#include "gen/listing/ListingSession.h"

#include <map>

#include "common/CLocale.h"
#include "gen/shell/GenSettings.h"
#include "gen/image/Image.h"
#include "gen/shell/OperationContext.h"

namespace {

std::map<const OperationContext*, std::unique_ptr<ListingSession>>& Sessions() {
    static std::map<const OperationContext*, std::unique_ptr<ListingSession>> sessions;
    return sessions;
}

// The session found last (every line of a listing asks for it), forgotten when sessions change.
struct LastSession {
    const OperationContext* context = nullptr;
    ListingSession* session = nullptr;
};
LastSession& Last() {
    static LastSession last;
    return last;
}

const GenSettings& SettingsOf(const OperationContext& context) {
    static const GenSettings defaults;
    return context.settings ? *context.settings : defaults;
}

// Looks every name pointer of the APT, NDB, VOR and SUA records up in the list of name starts;
// the first one that is not found is reported and ends the check.
void CheckNamePointers(const ImageReader& reader, const InfoLineSink& lines) {
    const ImageInfo& info = reader.Info();
    const ImageParams& params = reader.Params();
    uint8_t record[kMaxImageRecord];
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionParams& section = params.sections[s];
        if (!section.hasNames) continue;
        for (uint32_t n = 0; n < reader.RecordCount(s); ++n) {
            if (!reader.ReadRecord(s, n, record)) return;
            for (NameField field : {NameField::Facility, NameField::City}) {
                const NamePosition name = GetNamePointer(params, section, field, record);
                if (NameIndexFromPointer(info, name, lines) == kNameIndexCorrupt) return;
            }
        }
    }
    const AirspaceLayouts& air = reader.Airspace();
    for (uint32_t n = 0; n < reader.SuaCount(); ++n) {
        if (!reader.ReadSua(n, record)) return;
        for (const AirspaceNameSlot* field : {&SuaAgencyName(air), &SuaAreaName(air)}) {
            if (NameIndexFromPointer(info, AirspaceName(params, *field, record), lines) == kNameIndexCorrupt) return;
        }
    }
}

// A List whose image could not be read is a failure of the run, not a refusal.
void FailListing(OperationContext& context) {
    if (context.listing) context.FailOperation();
}

}  // namespace

ListingSession* FindListingSession(const OperationContext& context) {
    LastSession& last = Last();
    if (last.context == &context) return last.session;
    auto it = Sessions().find(&context);
    ListingSession* found = it == Sessions().end() ? nullptr : it->second.get();
    last = {&context, found};
    return found;
}

void CloseListingSource(const OperationContext& context) {
    Last() = {};
    Sessions().erase(&context);
}

ListingFlags ListingFlagsOf(const OperationContext& context, bool dump, bool decimal) {
    const GenSettings& s = SettingsOf(context);
    ListingFlags f;
    f.recordNumbers = s.recordNumbers != 0;
    f.debugLevel = s.debugLevel;
    f.extraLevel = s.extraDebugLevel;
    f.rawReferences = s.rawReferenceSwitch != 0;
    f.dump = dump || context.listingDump;
    f.decimal = decimal;
    f.frequencyPart = context.listingDetailPart != ListedDetailPart::Runway;
    f.runwayPart = context.listingDetailPart != ListedDetailPart::Frequency;
    return f;
}

void ShowImageInfo(OperationContext& context) {
    auto session = std::make_unique<ListingSession>();
    ListingSession& s = *session;
    Last() = {};
    Sessions()[&context] = std::move(session);
    context.countryNumber = -1;
    const Image* image = context.image;
    if (!image || !image->IsOpen()) {
        if (!context.imageName.empty()) context.RefuseListing("Cannot read image file " + context.imageName);
        return;
    }
    const GenSettings& settings = SettingsOf(context);
    const InfoLineSink lines = [&context](const std::string& text) { context.AddLine(text); };
    auto info = std::make_unique<ImageInfo>(image->Params());
    if (GenResult r = LoadImageInfo(*image, settings.debugLevel, info.get(), lines); !r) {
        context.RefuseListing(r.text.empty() ? "Cannot read image file " + context.imageName : r.text);
        context.AddLine("");
        if (image->ReadError() != 0) FailListing(context);
        return;
    }
    auto reader = std::make_unique<ImageReader>(*image, *info);
    // Listings read every record, many more than once: serve them from memory. Nothing of the
    // file is read after this, so a listing never meets a failed read part-way.
    if (!reader->LoadIntoMemory()) {
        context.RefuseListing(image->CannotRead().text);
        context.AddLine("");
        if (image->ReadError() != 0) FailListing(context);
        return;
    }
    s.info = std::move(info);
    s.reader = std::move(reader);
    if (settings.debugLevel) CheckNamePointers(*s.reader, lines);
    context.AddLine(s.info->SizeLine());
    context.AddLine("");
    s.filter = ListingFilter::From(settings, *s.info);
    context.countryNumber = s.filter.countryIndex;
}
