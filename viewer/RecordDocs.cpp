/*
 * Describes each record file's fields as a constant table of lines, each with a padded label, a
 * kind of value, a searchable flag, a field accessor and an optional format, and builds one
 * document class per file on it. CAmbreloRecordDoc<R> answers each line query of CAmbreloDoc by
 * passing its table and record object to the helpers of RecordLines.h. Files are named by a kind
 * number: AmbreloDocTitle and MakeAmbreloDoc index two arrays listing the files in the same order,
 * so a new file needs a table, a document class and an entry at the same place in both.
 */
#include "viewer/RecordDocs.h"

#include "dblib/dfAPPR.h"
#include "dblib/dfAPTS.h"
#include "dblib/dfAWPS.h"
#include "dblib/dfAWYS.h"
#include "dblib/dfCOUNTRY.h"
#include "dblib/dfFREQ3.h"
#include "dblib/dfINTS.h"
#include "dblib/dfLWPT.h"
#include "dblib/dfNAMES.h"
#include "dblib/dfNDBS.h"
#include "dblib/dfRESTR.h"
#include "dblib/dfRTE.h"
#include "dblib/dfRWY3.h"
#include "dblib/dfUSR.h"
#include "dblib/dfVORS.h"
#include "viewer/RecordLines.h"

namespace {

// Fill the third column of every table; in these tables it is yes for each Number and LowByte line
// and no for every other kind.
constexpr bool yes = true;
constexpr bool no = false;
using K = LineKind;

template <class R>
struct Lines;

// Gives a table line its accessor to a member of the table's record type R; undefined again after
// the last table.
#define F(member) RECORD_FIELD(R, member)

template <>
struct Lines<dfAPTS> {
    using R = dfAPTS;
    // A label ending in "0x" goes with a Hex format on the same line.
    static constexpr RecordLine<R> table[] = {
        {"asno     ", K::Number, yes, F(asno)},
        {"aident   ", K::Text, no, F(aident)},
        {"alat     ", K::Latitude, no, F(alat)},
        {"along    ", K::Longitude, no, F(along)},
        {"afacil   ", K::Number, yes, F(afacil)},
        {"acity    ", K::Number, yes, F(acity)},
        {"acountry ", K::Number, yes, F(acountry)},
        {"aheight  ", K::Number, yes, F(aheight)},
        {"afuel    0x", K::Number, yes, F(afuel), Hex(8)},
        {"autc     0x", K::Number, yes, F(autc), Hex(8)},
        {"a212025  0x", K::Number, yes, F(a212025), Hex(8)},
        {"a221507  0x", K::Number, yes, F(a221507), Hex(8)},
    };
};

template <>
struct Lines<dfCOUNTRY> {
    using R = dfCOUNTRY;
    static constexpr RecordLine<R> table[] = {
        {"csno     ", K::Number, yes, F(csno)},
        {"cid      ", K::Text, no, F(cid)},
        {"cname    ", K::Text, no, F(cname)},
    };
};

template <>
struct Lines<dfFREQ3> {
    using R = dfFREQ3;
    static constexpr RecordLine<R> table[] = {
        {"fsno     ", K::Number, yes, F(fsno)},
        {"faptno   ", K::Number, yes, F(faptno)},
        {"ftype    0x", K::Number, yes, F(ftype), Hex(4)},
        {"freq     ", K::Number, yes, F(freq)},
        {"flags    0x", K::Number, yes, F(flags), Hex(4)},
        {"frsno    ", K::Number, yes, F(frsno)},
        {"f431     0x", K::Number, yes, F(f431), Hex(6)},
    };
};

template <>
struct Lines<dfINTS> {
    using R = dfINTS;
    static constexpr RecordLine<R> table[] = {
        {"isno     ", K::Number, yes, F(isno)},
        {"iident   ", K::Text, no, F(iident)},
        {"ilat     ", K::Latitude, no, F(ilat)},
        {"ilong    ", K::Longitude, no, F(ilong)},
        {"iname    ", K::Number, yes, F(iname)},
        {"iparent  ", K::Number, yes, F(iparent)},
        {"icountry ", K::Number, yes, F(icountry)},
        {"iflags   0x", K::Number, yes, F(iflags), Hex(4)},
        {"icompat  0x", K::Number, yes, F(icompat), Hex(4)},
    };
};

template <>
struct Lines<dfNAMES> {
    using R = dfNAMES;
    static constexpr RecordLine<R> table[] = {
        {"nsno     ", K::Number, yes, F(nsno)},
        {"nname    ", K::ShortText, no, F(nname)},
    };
};

template <>
struct Lines<dfNDBS> {
    using R = dfNDBS;
    static constexpr RecordLine<R> table[] = {
        {"bsno     ", K::Number, yes, F(bsno)},
        {"bident   ", K::Text, no, F(bident)},
        {"blat     ", K::Latitude, no, F(blat)},
        {"blong    ", K::Longitude, no, F(blong)},
        {"bfacil   ", K::Number, yes, F(bfacil)},
        {"bcity    ", K::Number, yes, F(bcity)},
        {"bcountry ", K::Number, yes, F(bcountry)},
        {"bfreq    ", K::Number, yes, F(bfreq)},
        {"bflags   0x", K::Number, yes, F(bflags), Hex(4)},
        {"bcompat  0x", K::Number, yes, F(bcompat), Hex(4)},
    };
};

template <>
struct Lines<dfRWY3> {
    using R = dfRWY3;
    static constexpr RecordLine<R> table[] = {
        {"rsno     ", K::Number, yes, F(rsno)},
        {"raptno   ", K::Number, yes, F(raptno)},
        {"rwidth   ", K::Number, yes, F(rwidth)},
        {"rlen     ", K::Number, yes, F(rlen)},
        {"rsl      0x", K::Number, yes, F(rsl), Hex(4)},
        {"rw       0x", K::Number, yes, F(rw), Hex(4)},
        {"rflags   0x", K::Number, yes, F(rflags), Hex(4)},
        {"rpicst   0x", K::Number, yes, F(rpicst), Hex(4)},
        {"rpic     0x", K::Number, yes, F(rpic), Hex(8)},
        {"rpicfl   0x", K::Number, yes, F(rpicfl), Hex(8)},
        {"rnpic    0x", K::Number, yes, F(rnpic), Hex(8)},
        {"rnpic2   0x", K::Number, yes, F(rnpic2), Hex(8)},
    };
};

template <>
struct Lines<dfVORS> {
    using R = dfVORS;
    // vmag is the only LowByte line, with SignedDigits(2) and a label without "0x".
    static constexpr RecordLine<R> table[] = {
        {"vsno     ", K::Number, yes, F(vsno)},
        {"vident   ", K::Text, no, F(vident)},
        {"vlat     ", K::Latitude, no, F(vlat)},
        {"vlong    ", K::Longitude, no, F(vlong)},
        {"vfacil   ", K::Number, yes, F(vfacil)},
        {"vcity    ", K::Number, yes, F(vcity)},
        {"vcountry ", K::Number, yes, F(vcountry)},
        {"vfreq    ", K::Number, yes, F(vfreq)},
        {"vdme     0x", K::Number, yes, F(vdme), Hex(8)},
        {"vtr      0x", K::Number, yes, F(vtr), Hex(8)},
        {"vmag     ", K::LowByte, yes, F(vmag), SignedDigits(2)},
        {"v221817  0x", K::Number, yes, F(v221817), Hex(8)},
    };
};

template <>
struct Lines<dfUSR> {
    using R = dfUSR;
    static constexpr RecordLine<R> table[] = {
        {"usno     ", K::Number, yes, F(usno)},
        {"uident   ", K::Text, no, F(uident)},
        {"ulat     ", K::Latitude, no, F(ulat)},
        {"ulong    ", K::Longitude, no, F(ulong)},
        {"uname    ", K::Text, no, F(uname)},
        {"utime    ", K::Number, yes, F(utime)},
        {"uicon    ", K::Number, yes, F(uicon), Hex(0)},
    };
};

template <>
struct Lines<dfRESTR> {
    using R = dfRESTR;
    // rcres shows a byte field through HexBytes, with separator strings unlike those of the airway
    // tables below.
    static constexpr RecordLine<R> table[] = {
        {"rcsno    ", K::Number, yes, F(rcsno)},
        {"rcnxt    ", K::Number, yes, F(rcnxt)},
        {"rcres    ", K::Bytes, no, F(rcres), HexBytes("", " ")},
    };
};

template <>
struct Lines<dfAPPR> {
    using R = dfAPPR;
    // pid is the only text line with a format (kQuoted); the four pwtyp and pwrecno entries of the
    // arrays each take their own line.
    static constexpr RecordLine<R> table[] = {
        {"psno     ", K::Number, yes, F(psno)},
        {"paptno   ", K::Number, yes, F(paptno)},
        {"pseq     ", K::Number, yes, F(pseq)},
        {"ptyp     0x", K::Number, yes, F(ptyp), Hex(2)},
        {"p6typ    0x", K::Number, yes, F(p6typ), Hex(2)},
        {"pid      ", K::Text, no, F(pid), kQuoted},
        {"pnsno    ", K::Number, yes, F(pnsno)},
        {"pntyp    ", K::Number, yes, F(pntyp)},
        {"pwtyp[0]   0x", K::Number, yes, F(pwtyp[0]), Hex(0)},
        {"pwrecno[0] 0x", K::Number, yes, F(pwrecno[0]), Hex(4)},
        {"pwtyp[1]   0x", K::Number, yes, F(pwtyp[1]), Hex(0)},
        {"pwrecno[1] 0x", K::Number, yes, F(pwrecno[1]), Hex(4)},
        {"pwtyp[2]   0x", K::Number, yes, F(pwtyp[2]), Hex(0)},
        {"pwrecno[2] 0x", K::Number, yes, F(pwrecno[2]), Hex(4)},
        {"pwtyp[3]   0x", K::Number, yes, F(pwtyp[3]), Hex(0)},
        {"pwrecno[3] 0x", K::Number, yes, F(pwrecno[3]), Hex(4)},
    };
};

template <>
struct Lines<dfLWPT> {
    using R = dfLWPT;
    static constexpr RecordLine<R> table[] = {
        {"lsno     ", K::Number, yes, F(lsno)},
        {"laptno   ", K::Number, yes, F(laptno)},
        {"ltyp     0x", K::Number, yes, F(ltyp), Hex(7)},
        {"llat     ", K::Latitude, no, F(llat)},
        {"llong    ", K::Longitude, no, F(llong)},
        {"lfreq    ", K::Number, yes, F(lfreq)},
        {"lid      ", K::Text, no, F(lid)},
    };
};

template <>
struct Lines<dfAWYS> {
    using R = dfAWYS;
    // The byte lines here have a short label ending in ':' rather than one padded with blanks.
    static constexpr RecordLine<R> table[] = {
        {"wsno     ", K::Number, yes, F(wsno)},
        {"wname    ", K::Text, no, F(wname)},
        {"wrec:", K::Bytes, no, F(wrec), HexBytes(" ", "")},
    };
};

template <>
struct Lines<dfAWPS> {
    using R = dfAWPS;
    static constexpr RecordLine<R> table[] = {
        {"wpsno    ", K::Number, yes, F(wpsno)},
        {"wpwno    ", K::Number, yes, F(wpwno)},
        {"wpseq    ", K::Number, yes, F(wpseq)},
        {"wprec:", K::Bytes, no, F(wprec), HexBytes(" ", "")},
    };
};

template <>
struct Lines<dfRTE> {
    using R = dfRTE;
    static constexpr RecordLine<R> table[] = {
        {"rtsno      ", K::Number, yes, F(rtsno)},
        {"rtno       ", K::Number, yes, F(rtno)},
        {"rtorder    ", K::Number, yes, F(rtorder)},
        {"rtident    ", K::Text, no, F(rtident)},
        {"rtlat      ", K::Latitude, no, F(rtlat)},
        {"rtlong     ", K::Longitude, no, F(rtlong)},
        {"rtname1    ", K::Text, no, F(rtname1)},
        {"rtname2    ", K::Text, no, F(rtname2)},
        {"rttime     ", K::Number, yes, F(rttime)},
        {"rtcnt      ", K::Text, no, F(rtcnt)},
        {"rttime    ", K::Number, yes, F(rttime)},
        {"rtht      ", K::Number, yes, F(rtht)},
        {"rttype    ", K::Number, yes, F(rttype)},
        {"rtrange   ", K::Number, yes, F(rtrange)},
        {"rtbearing ", K::Number, yes, F(rtbearing)},
        {"rticon    ", K::Number, yes, F(rticon)},
    };
};

#undef F

// Line 0 of every table is the record number.
template <class R>
int32_t& RecordNumberField(R& file) {
    return *static_cast<int32_t*>(const_cast<void*>(Lines<R>::table[0].field(file)));
}

}  // namespace

// The base keeps a pointer to the record-number field, so it reads the number of whatever record
// the file holds after each seek; m_fields keeps the record object for the line helpers.
template <class R>
CAmbreloRecordDoc<R>::CAmbreloRecordDoc(int fileKind, R& file, const char* indexName, const char* title)
    : CAmbreloDoc(fileKind, file, RecordNumberField(file), indexName, title), m_fields(file) {}

template <class R>
void CAmbreloRecordDoc<R>::FormatLine(int line, std::string& text) const {
    // Replaces text with the line's formatted text; the table helper decides what a line past the
    // table gives.
    text = FormatTableLine(Lines<R>::table, m_fields, line);
}

template <class R>
void CAmbreloRecordDoc<R>::AppendLine(int line, std::string& out) const {
    AppendTableLine(Lines<R>::table, m_fields, line, out);
}

template <class R>
char* CAmbreloRecordDoc<R>::PutLines(char* p, bool utf8) const {
    // The encoding is a template argument, so both versions of the writer are built and the flag
    // picks one at run time.
    return utf8 ? PutTableLines<Lines<R>::table, true>(m_fields, p)
                : PutTableLines<Lines<R>::table, false>(m_fields, p);
}

template <class R>
size_t CAmbreloRecordDoc<R>::LinesBound() const {
    // Depends only on the table, not on the record on show, so a buffer sized once fits any record
    // of the file.
    return TableLinesBound(Lines<R>::table);
}

template <class R>
int CAmbreloRecordDoc<R>::GetLineCount() const {
    // The line count is the table's length, fixed per record type.
    return int(std::size(Lines<R>::table));
}

template <class R>
bool CAmbreloRecordDoc<R>::IsLineSearchable(int line) const {
    return TableLineSearchable(Lines<R>::table, line);
}

template <class R>
int CAmbreloRecordDoc<R>::GetLineValue(int line) const {
    // The current record number is passed for the lines that carry no searchable value.
    return TableLineValue(Lines<R>::table, m_fields, line, RecordNumber());
}

CAmbreloADoc::CAmbreloADoc(dfAPTS& file)
    : CAmbreloRecordDoc(dfAPTS::kFileNumber, file, "asno", AmbreloDocTitle(dfAPTS::kFileNumber)) {}
CAmbreloCDoc::CAmbreloCDoc(dfCOUNTRY& file)
    : CAmbreloRecordDoc(dfCOUNTRY::kFileNumber, file, "csno", AmbreloDocTitle(dfCOUNTRY::kFileNumber)) {
    file.Close();
}
CAmbreloFDoc::CAmbreloFDoc(dfFREQ3& file)
    : CAmbreloRecordDoc(dfFREQ3::kFileNumber, file, "fsno", AmbreloDocTitle(dfFREQ3::kFileNumber)) {}
CAmbreloIDoc::CAmbreloIDoc(dfINTS& file)
    : CAmbreloRecordDoc(dfINTS::kFileNumber, file, "isno", AmbreloDocTitle(dfINTS::kFileNumber)) {}
CAmbreloNDoc::CAmbreloNDoc(dfNAMES& file)
    : CAmbreloRecordDoc(dfNAMES::kFileNumber, file, "nsno", AmbreloDocTitle(dfNAMES::kFileNumber)) {
    file.Close();
}
CAmbreloBDoc::CAmbreloBDoc(dfNDBS& file)
    : CAmbreloRecordDoc(dfNDBS::kFileNumber, file, "bsno", AmbreloDocTitle(dfNDBS::kFileNumber)) {}
CAmbreloRDoc::CAmbreloRDoc(dfRWY3& file)
    : CAmbreloRecordDoc(dfRWY3::kFileNumber, file, "rsno", AmbreloDocTitle(dfRWY3::kFileNumber)) {}
CAmbreloVDoc::CAmbreloVDoc(dfVORS& file)
    : CAmbreloRecordDoc(dfVORS::kFileNumber, file, "vsno", AmbreloDocTitle(dfVORS::kFileNumber)) {}
CAmbreloUDoc::CAmbreloUDoc(dfUSR& file)
    : CAmbreloRecordDoc(dfUSR::kFileNumber, file, "usno", AmbreloDocTitle(dfUSR::kFileNumber)) {}
CAmbreloRCDoc::CAmbreloRCDoc(dfRESTR& file)
    : CAmbreloRecordDoc(dfRESTR::kFileNumber, file, "rcsno", AmbreloDocTitle(dfRESTR::kFileNumber)) {}
CAmbreloAPDoc::CAmbreloAPDoc(dfAPPR& file)
    : CAmbreloRecordDoc(dfAPPR::kFileNumber, file, "psno", AmbreloDocTitle(dfAPPR::kFileNumber)) {}
CAmbreloLWDoc::CAmbreloLWDoc(dfLWPT& file)
    : CAmbreloRecordDoc(dfLWPT::kFileNumber, file, "lsno", AmbreloDocTitle(dfLWPT::kFileNumber)) {}
CAmbreloAWYDoc::CAmbreloAWYDoc(dfAWYS& file)
    : CAmbreloRecordDoc(dfAWYS::kFileNumber, file, "wsno", AmbreloDocTitle(dfAWYS::kFileNumber)) {}
CAmbreloAWPDoc::CAmbreloAWPDoc(dfAWPS& file)
    : CAmbreloRecordDoc(dfAWPS::kFileNumber, file, "wpsno", AmbreloDocTitle(dfAWPS::kFileNumber)) {}
CAmbreloRTDoc::CAmbreloRTDoc(dfRTE& file)
    : CAmbreloRecordDoc(dfRTE::kFileNumber, file, "rtsno", AmbreloDocTitle(dfRTE::kFileNumber)) {}

namespace {

template <class D, class R>
std::unique_ptr<CAmbreloDoc> Make(RecordFile& file) {
    // A file object whose type does not match the kind yields no document: kind 1 with an airport
    // file gives nullptr.
    auto* fields = dynamic_cast<R*>(&file);
    if (!fields) return nullptr;
    return std::make_unique<D>(*fields);
}

using Maker = std::unique_ptr<CAmbreloDoc> (*)(RecordFile&);

// Indexed by kind number; the order must match kTitles in AmbreloDocTitle.
const Maker kMakers[] = {
    Make<CAmbreloADoc, dfAPTS>,   Make<CAmbreloCDoc, dfCOUNTRY>,  Make<CAmbreloFDoc, dfFREQ3>,
    Make<CAmbreloIDoc, dfINTS>,   Make<CAmbreloNDoc, dfNAMES>,    Make<CAmbreloBDoc, dfNDBS>,
    Make<CAmbreloRDoc, dfRWY3>,   Make<CAmbreloVDoc, dfVORS>,     Make<CAmbreloUDoc, dfUSR>,
    Make<CAmbreloRCDoc, dfRESTR>, Make<CAmbreloAPDoc, dfAPPR>,    Make<CAmbreloLWDoc, dfLWPT>,
    Make<CAmbreloAWYDoc, dfAWYS>, Make<CAmbreloAWPDoc, dfAWPS>,   Make<CAmbreloRTDoc, dfRTE>,
};

}  // namespace

const char* AmbreloDocTitle(int fileKind) {
    static const char* const kTitles[] = {"apts.dta",  "country.dta", "freq3.dta", "ints.dta", "names.dta",
                                          "ndbs.dta",  "rwy3.dta",    "vors.dta",  "usr.dta",  "restr.dta",
                                          "appr.dta",  "lwpt.dta",    "awys.dta",  "awps.dta", "rte.dta"};
    // A kind outside the table gets an empty title rather than an out-of-range read.
    return fileKind >= 0 && fileKind < int(std::size(kTitles)) ? kTitles[fileKind] : "";
}

std::unique_ptr<CAmbreloDoc> MakeAmbreloDoc(int fileKind, RecordFile& file) {
    // An unknown kind gives nullptr, as a file of the wrong type does in Make.
    if (fileKind < 0 || fileKind >= int(std::size(kMakers))) return nullptr;
    return kMakers[fileKind](file);
}
