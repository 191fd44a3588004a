/*
 * Plugs the model-89 image into the shared older-family listing through a family table of hooks.
 * The hooks check the records, list a debug section map of the country table, the GEO section and
 * only the APT and VOR kinds, and give the APT/VOR count line and the country lines. There is no
 * table loader and no entry-span finder, so airports list no runway or frequency lines, and above
 * extra debug level 1 they list no raw entry lines.
 */
#include "genmodels/Listing89.h"

#include "common/CLocale.h"
#include "gen/api/CreateIsam.h"
#include "gen/api/ImageFile.h"
#include "gen/api/Model.h"
#include "genmodels/CreateIsam89.h"
#include "genmodels/ImageFile89.h"
#include "genmodels/OlderImageListing.h"

namespace {

// At a debug level the country table, the GEO section and the two kinds.
void ListSectionMap89(OperationContext& c, const IsamImageSource& src) {
    if (!c.settings || c.settings->debugLevel == 0) return;
    const ImageLayout& layout = src.Layout();
    c.AddLine(StringFormatC("CNT_ST=%lx,  RECS=%ld", static_cast<unsigned long>(layout.countryStart),
                            static_cast<long>(layout.countryCount)));
    uint32_t count = 0;
    // With no open image GeoSection89 is not called, so the line shows this absent marker and 0
    // records.
    uint32_t start = kAbsent89;
    if (c.image) GeoSection89(*c.image, &count, &start);
    c.AddLine(StringFormatC("GEO_ST=%lx,  RECS=%d", static_cast<unsigned long>(start), static_cast<int>(count)));
    for (int k : {kSectionApt, kSectionVor}) {
        const SectionDescriptor& d = layout.sections[k];
        c.AddLine(StringFormatC("%s:ST=%lx, RECS=%d, X1=%lx, X2=%lx", d.params->name,
                                static_cast<unsigned long>(d.recordsStart), static_cast<int>(d.recordCount),
                                static_cast<unsigned long>(d.infoStart), static_cast<unsigned long>(d.gridIndexStart)));
    }
}

std::string Counts89(const IsamImageSource& source) {
    const uint32_t apts = source.Section(kSectionApt).recordCount;
    const uint32_t vors = source.Section(kSectionVor).recordCount;
    // The sum is taken in 32-bit unsigned arithmetic before the cast to int.
    return StringFormatC("(%d APTs, %d VORs, %d TOTAL)", static_cast<int>(apts), static_cast<int>(vors),
                         static_cast<int>(apts + vors));
}

// NAME-ID: the name without its trailing blanks, "-", the id; the record number in front when
// record numbers are shown.
std::string CountryLine89(const IsamImageSource& source, uint32_t n, bool recordNumbers) {
    std::string id;
    std::string name;
    source.Country(n, &id, &name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Only the name loses its trailing blanks; the id is used as stored, so a name "ABC  " with id
    // "X" gives "ABC-X".
    const std::string text = name + "-" + id;
    return recordNumbers ? StringFormatC("%3ld: %s", static_cast<long>(n), text.c_str()) : text;
}

// With both airport-entry hooks null, SubLines counts raw lines only, so Line never asks this
// family for a runway or frequency line.
constexpr OlderListingFamily kFamily89 = {
    CheckImageRecords89, nullptr, nullptr, ListSectionMap89, Counts89, CountryLine89, AptElevation89, 8, false, true,
    0x0C, "Low",
};

}  // namespace

void InstallListing89(GenModel& model) { InstallOlderImageListing(model, kFamily89); }
