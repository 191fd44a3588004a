"""Kestrane's File > Import keeps what a file holds or says what it left out, headless: names that
cut to a stored waypoint's ident from an earlier file, routes longer than the database holds,
more routes than there are route numbers, and CR LF, TAB and line feeds in names."""
import os
import unittest

import garcheck as g
from suite import answer as suite_answer
from kestrane.test_kestrane_exchange import EXPORT_RTE, EXPORT_USR, IMPORT_RTE, IMPORT_USR, OPEN_RTE, ExchangeRun


BATCH_DUMP = 32839


def gpx(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="test" '
            'xmlns="http://www.topografix.com/GPX/1/1">\n' + body + "\n</gpx>\n").encode()


def wpt(name, lat, lon, desc=""):
    return '<wpt lat="%f" lon="%f"><name>%s</name><desc>%s</desc></wpt>' % (lat, lon, name, desc)


def rte(name, count, lat=46.0):
    return "<rte><name>%s</name>%s</rte>" % (name, "".join(
        '<rtept lat="%f" lon="%f"><name>P%02d</name></rtept>' % (lat, 8.0 + i / 100, i) for i in range(count)))


class ImportWhole(ExchangeRun):
    prefix = "e2e-import-whole-"

    def run_kestrane(self, commands, answers, window="-VU", status=0):
        """The commands run in the folder run; the run ends with `status`; its messages."""
        os.makedirs(self.path("run", "db50"), exist_ok=True)
        self.write("drive.txt", ["command %d" % c for c in commands] + ["close"])
        self.env["SUITE_QT_DRIVE"] = self.path("drive.txt")
        self.write_answers(answers)
        code = self.run_headless("kestrane", [window, "--answers", self.path("answers.txt")], cwd=self.path("run"))
        self.assertEqual(code, status, self.err_text)
        return self.err

    def exported_usr(self, name):
        return [(w["ident"], w["lat"], w["lon"], w["comment"])
                for w in (g.waypoint(9, d) for _, d in self.records("run", name)[3])]

    def exported_routes(self, name):
        routes = []
        for pid, d in self.records("run", name)[3]:
            if pid == g.ROUTE_HEADER:
                routes.append((g.route_header(9, d)[1], []))
            elif pid == g.ROUTE_WAYPOINT:
                routes[-1][1].append(g.waypoint(9, d)["ident"])
        return routes

    def test_a_name_cut_to_a_stored_ident_of_another_file_gets_a_numbered_one(self):
        places = {"North": (47.70, 9.30), "South": (47.50, 9.50), "East": (47.60, 9.70),
                  "West": (47.60, 9.00), "X": (47.65, 9.40)}
        first = gpx("".join(wpt("Lake Constance " + k, *places[k], desc=k) for k in ("North", "South", "East")))
        self.write("run/first.gpx", first)
        self.write("run/west.gpx", gpx(wpt("Lake Constance West", *places["West"], desc="West")))
        self.write("run/x.gar", g.gar_file(402, [(g.WAYPOINT, g.new_waypoint(9, "Lake Constance X", *places["X"],
                                                                            comment="X", time=5000))], 7))
        answers = [self.import_answer("USR Waypoints", n) for n in ("first.gpx", "west.gpx", "x.gar", "first.gpx")]
        answers += self.export_answers("USR Waypoints", "out.gar", "396/496/696")
        err = self.run_kestrane([IMPORT_USR] * 4 + [EXPORT_USR], answers)
        got = self.exported_usr("out.gar")
        expected = [("Lake C1", "South"), ("Lake C2", "East"), ("Lake C3", "West"), ("Lake C4", "X"),
                    ("Lake Co", "North")]
        self.assertEqual([(i, c) for i, _, _, c in got], expected)
        for ident, lat, lon, comment in got:  # every waypoint where its file put it
            la, lo = places[comment]
            self.assertLess(abs(lat - g.semicircles(la)), 0x100, ident)
            self.assertLess(abs(lon - g.semicircles(lo)), 0x100, ident)
        heading = "2 waypoints' names cut to an ident another waypoint has; they were stored as:"
        one = "1 waypoint's name cut to an ident another waypoint has; it was stored as:"
        self.assertEqual(err, [
            heading, "Lake Constance South as Lake C1 (Lake Co is Lake Constance North)",
            "Lake Constance East as Lake C2 (Lake Co is Lake Constance North)",
            one, "Lake Constance West as Lake C3 (Lake Co is a stored waypoint)",
            one, "Lake Constance X as Lake C4 (Lake Co is a stored waypoint)",
            # the first file again: each waypoint found where it was stored, and amended
            heading, "Lake Constance South as Lake C1 (Lake Co is Lake Constance North)",
            "Lake Constance East as Lake C2 (Lake Co is Lake Constance North)"])

    def test_routes_longer_than_the_database_holds_are_named_with_what_was_left_out(self):
        self.write("run/long.gpx", gpx(rte("FIFTY", 50) + rte("SHORT", 19)))
        w = lambda i: (g.ROUTE_WAYPOINT, g.new_waypoint(9, "G%02d" % i, 45.0, 7.0 + i / 100))
        packets = [(g.ROUTE_HEADER, b"THIRTY".ljust(20, b"\0") + b"\0"), w(0)]
        for i in range(1, 30):
            packets += [(g.ROUTE_LINK, g.LINK), w(i)]
        self.write("run/long.gar", g.gar_file(402, packets, 4))
        answers = [self.import_answer("Routes", "long.gpx"), self.import_answer("Routes", "long.gar")]
        answers += self.export_answers("Routes", "out.gar", "396/496/696")
        err = self.run_kestrane([IMPORT_RTE, IMPORT_RTE, EXPORT_RTE], answers, window="-VR", status=4)
        routes = self.exported_routes("out.gar")
        self.assertEqual([(t, p) for t, p in routes], [("FIFTY", ["P%02d" % i for i in range(19)]),
                                                       ("SHORT", ["P%02d" % i for i in range(19)]),
                                                       ("THIRTY", ["G%02d" % i for i in range(19)])])
        heading = "1 route had more than 19 points, as many as a route holds; the points after them were left out:"
        self.assertEqual(err, [heading, "FIFTY (route 1): 31 of its 50 points",
                               heading, "THIRTY (route 3): 11 of its 30 points"])

    def test_routes_past_the_free_route_numbers_are_named(self):
        self.write("run/many.gpx", gpx("".join(rte("R%02d" % i, 2) for i in range(25)) + "<rte><rtept "
                                       'lat="1" lon="1"><name>NONAME</name></rtept></rte>'))
        w = lambda i: (g.ROUTE_WAYPOINT, g.new_waypoint(9, "W%d" % i, 45.0, 7.0))
        self.write("run/one.gar", g.gar_file(402, [(g.ROUTE_HEADER, b"GAR".ljust(20, b"\0") + b"\0"), w(1),
                                                   (g.ROUTE_LINK, g.LINK), w(2)], 4))
        answers = [self.import_answer("Routes", "many.gpx"), self.import_answer("Routes", "one.gar")]
        answers += self.export_answers("Routes", "out.gar", "396/496/696")
        err = self.run_kestrane([IMPORT_RTE, IMPORT_RTE, EXPORT_RTE], answers, window="-VR", status=4)
        routes = self.exported_routes("out.gar")
        self.assertEqual(sorted(t for t, _ in routes), ["R%02d" % i for i in range(20)])
        self.assertEqual(err, ["No free route number for an imported route: 6 routes were left out:",
                               "R20", "R21", "R22", "R23", "R24", "route 26 of the file (no name)",
                               "No free route number for an imported route: 1 route was left out:", "GAR"])

    def test_crlf_files_and_control_characters_in_names(self):
        # Laid out in lines ended by CR LF, names with a TAB and a line feed inside and around.
        body = ('<wpt lat="47.5" lon="9.5">\r\n  <name>\r\n    TAB\tONE\r\n  </name>\r\n'
                "  <desc>First\tof\ntwo</desc>\r\n</wpt>\r\n"
                '<wpt lat="47.25" lon="9.25"><name>LF\nTWO</name><desc>Second</desc></wpt>\r\n'
                '<rte>\r\n<name>\tCR LF ROUTE</name>\r\n<rtept lat="47.5" lon="9.5"><name>A\tB</name></rtept>\r\n'
                '<rtept lat="47.25" lon="9.25"><name>\r\nC\r\n</name></rtept>\r\n</rte>')
        self.write("run/crlf.gpx", gpx(body).replace(b"\n", b"\r\n").replace(b"\r\r\n", b"\r\n"))
        dump = suite_answer("Export a File of USR Waypoints in Batch Format", "Save", File_name="dump.txt")
        answers = [self.import_answer("USR Waypoints", "crlf.gpx"), dump,
                   self.import_answer("Routes", "crlf.gpx")]
        answers += self.export_answers("Routes", "out.gar", "396/496/696")
        err = self.run_kestrane([IMPORT_USR, BATCH_DUMP, OPEN_RTE, IMPORT_RTE, EXPORT_RTE], answers)
        self.assertEqual(err, [])
        lines = self.read("run", "dump.txt").decode("latin-1").split("\r\n")
        self.assertEqual([line.split("|")[2::3] for line in lines if line.startswith("ADD|USR|")],
                         [["LF TWO", "Second"], ["TAB ONE", "First of two"]])
        self.assertEqual(self.exported_routes("out.gar"), [("CR LF ROUTE", ["A B", "C"])])

    def test_points_without_a_valid_position_end_an_unattended_import_with_status_4(self):
        self.write("run/waypoints.gpx", gpx(wpt("GOOD", 47.5, 9.5) + '<wpt lat="91" lon="9"><name>NORTH</name></wpt>'
                                            + '<wpt lon="9"><name>NOLAT</name></wpt>'))
        err = self.run_kestrane([IMPORT_USR], [self.import_answer("USR Waypoints", "waypoints.gpx")], status=4)
        self.assertEqual(err, ["2 GPX points had no valid position"])
        self.write("run/route.gpx", gpx('<rte><name>R</name><rtept lat="x" lon="1"><name>A</name></rtept>'
                                        '<rtept lat="1" lon="1"><name>B</name></rtept></rte>'))
        err = self.run_kestrane([IMPORT_RTE], [self.import_answer("Routes", "route.gpx")], window="-VR", status=4)
        self.assertEqual(err, ["1 GPX points had no valid position"])

    def test_route_points_outside_a_route_are_no_route_points(self):
        # A waypoint holding an <rtept>, as a fuzzed file had it: no route, nothing said.
        self.write("run/stray.gpx", b'<gpx><wpt lat="1" lon="2"><rtept><name>A</name></rtept></wpt></gpx>')
        err = self.run_kestrane([IMPORT_RTE], [self.import_answer("Routes", "stray.gpx")], window="-VR")
        self.assertEqual(err, [])


if __name__ == "__main__":
    unittest.main()
