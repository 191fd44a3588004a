// One small GPX content written in every form a GPX reader meets: GPX 1.1 and 1.0, the files
// gpsbabel writes, and what XML allows besides (comments, CDATA, references, namespace prefixes,
// attribute order and quoting, blanks in end tags, a byte-order mark, CR LF, UTF-16, a declared
// code page). Every variant holds the waypoints ALPHA1 (47.25, -122.5, "First & best", Airport)
// and BRAVO2 (-33.5, 151.25, "Second", Waypoint), then the route R1 through both, and nothing else
// that a reader should take.
#pragma once

#include <string>
#include <vector>

#include "common/testsupport/XmlFixtures.h"

namespace xmltest {

// As gpsbabel writes a GPX file of that version ("1.1" or "1.0"): the same waypoints and route
// after a metadata element (1.1) or the time and bounds elements themselves (1.0).
inline std::string GpsbabelGpx(const std::string& version) {
    // Any version other than "1.1" gives the 1.0 layout and namespace.
    const bool v11 = version == "1.1";
    // In 1.1 the time and bounds sit one level deeper, inside metadata, so they take the wider
    // indent.
    const std::string indent = v11 ? "    " : "  ";
    // The bounds are exactly those of the two waypoints, written with nine decimals as the
    // coordinates are; a reader must skip them.
    std::string head = indent + "<time>2026-12-12T08:07:11.744Z</time>\n" + indent +
                       "<bounds minlat=\"-33.500000000\" minlon=\"-122.500000000\" maxlat=\"47.250000000\" "
                       "maxlon=\"151.250000000\"/>\n";
    // Only 1.1 wraps time and bounds in metadata; in 1.0 they stand directly under gpx.
    if (v11) head = "  <metadata>\n" + head + "  </metadata>\n";
    // Each waypoint carries both cmt and desc with the same text, which the compact variants leave
    // out; the escaped ampersand reads back as "First & best".
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"" + version + "\" creator=\"GPSBabel - https://www.gpsbabel.org\" "
           "xmlns=\"http://www.topografix.com/GPX/" + (v11 ? "1/1" : "1/0") + "\">\n" + head +
           "  <wpt lat=\"47.250000000\" lon=\"-122.500000000\">\n"
           "    <name>ALPHA1</name>\n"
           "    <cmt>First &amp; best</cmt>\n"
           "    <desc>First &amp; best</desc>\n"
           "    <sym>Airport</sym>\n"
           "  </wpt>\n"
           "  <wpt lat=\"-33.500000000\" lon=\"151.250000000\">\n"
           "    <name>BRAVO2</name>\n"
           "    <cmt>Second</cmt>\n"
           "    <desc>Second</desc>\n"
           "    <sym>Waypoint</sym>\n"
           "  </wpt>\n"
           "  <rte>\n"
           "    <name>R1</name>\n"
           "    <rtept lat=\"47.250000000\" lon=\"-122.500000000\">\n"
           "      <name>ALPHA1</name>\n"
           "    </rtept>\n"
           "    <rtept lat=\"-33.500000000\" lon=\"151.250000000\">\n"
           "      <name>BRAVO2</name>\n"
           "    </rtept>\n"
           "  </rte>\n"
           "</gpx>\n";
}

// Each case pairs a label, shown when a reader fails on it, with one document, and every document
// should read to the same content, so a test can compare each result to one expectation.
inline std::vector<XmlCase> GpxVariants() {
    // The shared opening of the compact 1.1 variants, with namespace, version and creator as
    // attributes.
    const std::string head11 = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"t\">";
    // Route R1 with plain decimal coordinates, reused unchanged by the variants that vary only the
    // waypoints.
    const std::string route = "<rte><name>R1</name><rtept lat=\"47.25\" lon=\"-122.5\"><name>ALPHA1</name></rtept>"
                              "<rtept lat=\"-33.5\" lon=\"151.25\"><name>BRAVO2</name></rtept></rte>";
    // The baseline has no XML declaration and no blanks between elements, and holds metadata with
    // only a time, which a reader must pass over.
    const std::string plain = head11 +
                              "<metadata><time>2026-01-01T00:00:00Z</time></metadata>"
                              "<wpt lat=\"47.25\" lon=\"-122.5\"><name>ALPHA1</name><desc>First &amp; best</desc>"
                              "<sym>Airport</sym></wpt>"
                              "<wpt lat=\"-33.5\" lon=\"151.25\"><name>BRAVO2</name><desc>Second</desc>"
                              "<sym>Waypoint</sym></wpt>" +
                              route + "</gpx>";
    std::string crlf;
    // Each LF of the 1.1 file becomes CR LF; since an XML reader turns these back into LF, no text
    // should change.
    for (char c : GpsbabelGpx("1.1")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Names and a whole wpt placed inside extensions or comments spell NOT, so a reader that takes
    // one fails. The big-endian case drops its first line, the declaration naming UTF-8, so the
    // byte-order mark alone marks its encoding. One rtept latitude has blanks around the number.
    // The plain text is all ASCII, so declaring windows-1252 changes none of its bytes.
    return {
        {"plain GPX 1.1", plain},
        {"gpsbabel GPX 1.1", GpsbabelGpx("1.1")},
        {"gpsbabel GPX 1.0", GpsbabelGpx("1.0")},
        {"extensions",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
         "xmlns:gpxx=\"urn:x\" version=\"1.1\"><metadata><link href=\"urn:y\"><text>t</text></link></metadata>"
         "<wpt lat=\"47.250000\" lon=\"-122.500000\"><name>ALPHA1</name><desc>First &amp; best</desc><sym>Airport</sym>"
         "<extensions><gpxx:WaypointExtension><gpxx:name>NOT1</gpxx:name></gpxx:WaypointExtension></extensions></wpt>"
         "<wpt lat=\"-33.500000\" lon=\"151.250000\"><name>BRAVO2</name><desc>Second</desc><sym>Waypoint</sym></wpt>"
         "<rte><name>R1</name><rtept lat=\"47.250000\" lon=\"-122.500000\"><name>ALPHA1</name><extensions>"
         "<gpxx:RoutePointExtension><gpxx:Subclass>000000000000ffffffff0000000002000000</gpxx:Subclass>"
         "</gpxx:RoutePointExtension></extensions></rtept><rtept lat=\"-33.500000\" lon=\"151.250000\"><name>BRAVO2"
         "</name><extensions><gpxx:RoutePointExtension><gpxx:Subclass>0</gpxx:Subclass></gpxx:RoutePointExtension>"
         "</extensions></rtept></rte><extensions><wpt lat=\"1\" lon=\"1\"><name>NOT2</name></wpt></extensions></gpx>"},
        {"comments",
         "<!-- <wpt lat=\"1\" lon=\"1\"><name>NOT1</name></wpt> -->" + head11 +
             "<!-- <rte><name>NOT2</name></rte> --><wpt lat=\"47.25\" lon=\"-122.5\"><name>ALPHA<!-- x -->1</name>"
             "<desc>First <!-- y -->&amp; best</desc><sym>Airport</sym></wpt><!-- <wpt lat=\"2\" lon=\"2\"></wpt> -->"
             "<wpt lat=\"-33.5\" lon=\"151.25\"><name>BRAVO2<!----></name><desc>Second</desc><sym>Waypoint</sym></wpt>" +
             route + "</gpx>"},
        {"CDATA",
         head11 +
             "<wpt lat=\"47.25\" lon=\"-122.5\"><name><![CDATA[ALPHA1]]></name><desc><![CDATA[First & best]]></desc>"
             "<sym>Air<![CDATA[port]]></sym></wpt><wpt lat=\"-33.5\" lon=\"151.25\"><name>BRAVO2</name>"
             "<desc>Second</desc><sym>Waypoint</sym></wpt>" +
             route + "</gpx>"},
        {"references",
         head11 +
             "<wpt lat=\"&#52;7.25\" lon=\"-122.5\"><name>&#65;LPHA&#x31;</name><desc>First &#38; best</desc>"
             "<sym>Airport</sym></wpt><wpt lat=\"-33.5\" lon=\"151.25\"><name>&#x42;RAVO2</name><desc>Second</desc>"
             "<sym>Waypoint</sym></wpt>" +
             route + "</gpx>"},
        {"namespace prefix",
         "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\"><g:wpt lat=\"47.25\" lon=\"-122.5\">"
         "<g:name>ALPHA1</g:name><g:desc>First &amp; best</g:desc><g:sym>Airport</g:sym></g:wpt>"
         "<g:wpt lat=\"-33.5\" lon=\"151.25\"><g:name>BRAVO2</g:name><g:desc>Second</g:desc><g:sym>Waypoint</g:sym>"
         "</g:wpt><g:rte><g:name>R1</g:name><g:rtept lat=\"47.25\" lon=\"-122.5\"><g:name>ALPHA1</g:name></g:rtept>"
         "<g:rtept lat=\"-33.5\" lon=\"151.25\"><g:name>BRAVO2</g:name></g:rtept></g:rte></g:gpx>"},
        {"attribute order and quoting",
         head11 +
             "<wpt lon='-122.5' lat='47.25'><name>ALPHA1</name><desc>First &amp; best</desc><sym>Airport</sym></wpt>"
             "<wpt\n lon = \"151.25\"\tlat= '-33.5' ><name>BRAVO2</name><desc>Second</desc><sym>Waypoint</sym></wpt>"
             "<rte><name>R1</name><rtept lon=\"-122.5\" lat=\"47.25\"><name>ALPHA1</name></rtept>"
             "<rtept lat = ' -33.5 ' lon=\"151.25\"><name>BRAVO2</name></rtept></rte></gpx>"},
        {"blanks in end tags",
         head11 +
             "<wpt lat=\"47.25\" lon=\"-122.5\"><name>ALPHA1</name ><desc>First &amp; best</desc><sym>Airport</sym></wpt >"
             "<wpt lat=\"-33.5\" lon=\"151.25\"><name>BRAVO2</name><desc>Second</desc><sym>Waypoint</sym></wpt\n>"
             "<rte><name>R1</name><rtept lat=\"47.25\" lon=\"-122.5\"><name>ALPHA1</name></rtept >"
             "<rtept lat=\"-33.5\" lon=\"151.25\"><name>BRAVO2</name></rtept></rte >\n</gpx >"},
        {"byte-order mark", "\xEF\xBB\xBF" + GpsbabelGpx("1.1")},
        {"CR LF", crlf},
        {"UTF-16 little-endian", Utf16Of("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + plain, false)},
        {"UTF-16 big-endian", Utf16Of(GpsbabelGpx("1.0").substr(GpsbabelGpx("1.0").find('\n') + 1), true)},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + plain},
    };
}

}  // namespace xmltest
