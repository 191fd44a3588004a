"""gpsbabel as the host of every unit model wistrel plays, over a relayed pseudo-terminal pair:
the unit's own GAR files downloaded, gpsbabel's waypoints, route and track uploaded and
downloaded again, compared point by point; the files Host mode received listed by wistrel and
imported into kestrane; a missing file answered with an empty transfer; a baud change."""
import os
import shutil
import struct
import subprocess
import unittest
import xml.etree.ElementTree as ET

import garcheck as g
from serialhost import SerialHostRun, gpx, points, segments
from suite import HANG, program, unit_link_format
from kestrane.test_kestrane_exchange import EXPORT_RTE, EXPORT_USR, IMPORT_RTE, IMPORT_USR, OPEN_RTE, ExchangeRun
from transfer.test_wistrel import list_answers

MODELS = [("AVD", 22), ("90", 45), ("89", 39), ("3P", 71), ("195", 48), ("92", 112), ("295", 128), ("196", 145),
          ("296", 260), ("96", 364), ("96C", 365), ("396", 402), ("496", 595)]

WAYPOINTS = [("ALPHA1", 47.449, -122.309), ("BRAVO2", -33.9, 151.2), ("DELTA1", 0.5, -0.25)]
ROUTE = [("HOME", 51.0, -1.0), ("EGLL", 51.4775, -0.461389), ("BIG", 51.33, 0.03)]
TRACK = [(47.1, 8.5, 0), (47.1002, 8.5003, 10), (47.1005, 8.5009, 20), (47.101, 8.501, 35)]
OWN = [("OWNA", 10.25, 20.5), ("OWNB", -10.125, -20.75)]
# What gpsbabel reports on standard error for each read whose answer did not come in its few
# seconds: a request left unanswered (a missing file, the laps of a track) shows there.
WAITED_OUT = "Timeout"


def own_files(product):
    """The unit's own waypoint and route files, in the layout of its GAR format."""
    fmt = g.FORMAT_OF_PRODUCT[product]
    if fmt >= 6:
        record = lambda i, la, lo: g.new_waypoint(fmt, i, la, lo)  # noqa: E731
        header = b"OWN ROUTE".ljust(20, b"\0") + b"\0"
    else:
        record = lambda i, la, lo: g.old_route_waypoint(fmt, i, la, lo)  # noqa: E731
        # Of the format-2 units only the 95 AVD (22) has the route number alone.
        header = bytes([1]) if product == 22 else bytes([1]) + b" " * 19 + b"\0"
    usr = g.gar_file(product, [(g.WAYPOINT, record(*w)) for w in OWN], 7)
    route = [(g.ROUTE_HEADER, header), (g.ROUTE_WAYPOINT, record(*OWN[0]))]
    if fmt >= 6:
        route.append((g.ROUTE_LINK, g.LINK))
    route.append((g.ROUTE_WAYPOINT, record(*OWN[1])))
    return usr, g.gar_file(product, route, 4)


def route_names(path):
    """The names of the GPX file's routes, in any GPX version."""
    root = ET.parse(path).getroot()
    ns = root.tag[:root.tag.index("}") + 1]
    return [getattr(r.find(ns + "name"), "text", None) for r in root.iter(ns + "rte")]


def degrees(circle_units):
    return circle_units * 180.0 / 2 ** 31


class PeerRun(SerialHostRun, ExchangeRun):
    prefix = "wistrel-peer-"

    def babel(self, *args):
        """gpsbabel's run over the peer's port, every request answered; its standard error."""
        done = subprocess.run(["gpsbabel", *args], cwd=self.dir, capture_output=True, text=True, timeout=HANG)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn(WAITED_OUT, done.stderr, args)
        return done.stderr

    def download(self, kind, name, link):
        return self.babel(kind, "-i", link, "-f", self.relay.names[1], "-o", "gpx", "-F", name)

    def upload(self, kind, name, link):
        return self.babel(kind, "-i", "gpx", "-f", name, "-o", link, "-F", self.relay.names[1])

    def assertPoints(self, got, expected, names=True):
        self.assertSamePoints(got, expected, names, delta=1e-4)

    def list_lines(self, folder, name):
        """wistrel's List of a file of the host's folder."""
        self.write_answers(list_answers(name), "list.txt")
        done = subprocess.run([program("wistrel"), "--headless", "--answers", self.path("list.txt")],
                              cwd=self.path(folder), env=self.env, capture_output=True, text=True, timeout=HANG)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines()

    def imported(self, folder):
        """The host's waypoint and route files imported into kestrane and exported in format 9:
        (ident, lat, lon) of the waypoints and of the route points."""
        answers = [self.import_answer("USR Waypoints", "H_usr.gar")]
        answers += self.export_answers("USR Waypoints", "k_usr.gar", "396/496/696", remember=True)
        answers += [self.import_answer("Routes", "H_routs.gar")]
        answers += self.export_answers("Routes", "k_rte.gar")
        err = self.kestrane(folder, ["command %d" % c for c in (IMPORT_USR, EXPORT_USR, OPEN_RTE, IMPORT_RTE,
                                                                EXPORT_RTE)], answers)
        self.assertEqual(err, [])
        out = []
        for name in ("k_usr.gar", "k_rte.gar"):
            ws = [g.waypoint(9, d) for pid, d in self.records(folder, name)[3] if pid in (g.WAYPOINT, g.ROUTE_WAYPOINT)]
            out.append([(w["ident"], degrees(w["lat"]), degrees(w["lon"])) for w in ws])
        return out

    def host_session(self, word, product, link):
        folder = "unit" + word
        os.makedirs(self.path(folder), exist_ok=True)
        usr, route = own_files(product)
        self.write(os.path.join(folder, "H_usr.gar"), usr)
        self.write(os.path.join(folder, "H_routs.gar"), route)
        for name, data in (("wpts.gpx", gpx(WAYPOINTS)), ("route.gpx", gpx(route=ROUTE)), ("track.gpx", gpx(track=TRACK))):
            self.write(name, data)
        host = self.start_host(["-" + word], folder)

        # No track file: an empty transfer at once.
        self.download("-t", "none.gpx", link)
        self.assertEqual(points(self.path("none.gpx"), "trkpt"), [])
        # The unit's own files.
        self.download("-w", "own.gpx", link)
        self.assertPoints(points(self.path("own.gpx"), "wpt"), OWN)
        self.download("-r", "own_route.gpx", link)
        self.assertPoints(points(self.path("own_route.gpx"), "rtept"), OWN)
        # The route's title as the header holds it, never the bytes after a short header.
        self.assertIn(((route_names(self.path("own_route.gpx")) + [None])[0] or "").strip(), ("", "OWN ROUTE"))
        # gpsbabel's data there and back.
        self.upload("-w", "wpts.gpx", link)
        self.upload("-r", "route.gpx", link)
        self.upload("-t", "track.gpx", link)
        self.download("-w", "back.gpx", link)
        self.download("-r", "back_route.gpx", link)
        self.download("-t", "back_track.gpx", link)
        log = self.stop_host(host, folder, jobs=9)
        self.assertFalse([line for line in log if "unknown mode" in line or "BEWARE" in line], log)
        self.assertIn("Unable to Open 'H_track.gar' for reading - no records sent", log)
        self.assertPoints(points(self.path("back.gpx"), "wpt"), WAYPOINTS)
        self.assertPoints(points(self.path("back_route.gpx"), "rtept"), ROUTE)
        self.assertPoints(points(self.path("back_track.gpx"), "trkpt"), [(None, la, lo) for la, lo, _ in TRACK],
                          names=False)
        self.assertEqual(segments(self.path("back_track.gpx")), 1)

        # What the host received, as the suite reads it.
        for name in ("H_usr.gar", "H_routs.gar"):
            self.assertEqual(struct.unpack_from("<h", self.read(folder, name), 2)[0], product, name)
        lines = self.list_lines(folder, "H_usr.gar")
        self.assertIn("User Waypoints Database - 3 Packets", "\n".join(lines))
        for ident, _, _ in WAYPOINTS:
            self.assertTrue([line for line in lines if ident in line], (ident, lines))
        lines = self.list_lines(folder, "H_track.gar")
        fixes = [line for line in lines if line[4:6] == ": " and line[7:8] in "NS"]
        self.assertEqual(len(fixes), len(TRACK), lines)
        usr, rte = self.imported(folder)
        self.assertPoints(usr, WAYPOINTS)
        self.assertPoints(rte, ROUTE)

    @unittest.skipUnless(shutil.which("gpsbabel"), "gpsbabel is not installed")
    def test_every_model_exchanges_with_gpsbabel(self):
        for word, product in MODELS:
            with self.subTest(model=word):
                self.host_session(word, product, unit_link_format())

    @unittest.skipUnless(shutil.which("gpsbabel"), "gpsbabel is not installed")
    def test_format_2_routes_of_the_90_and_the_89_keep_their_title(self):
        """A titled route (a newer unit's file) imported into kestrane, exported for the 89/90/95
        and served by the unit: gpsbabel reads the route's title from the header, not the bytes
        after a short one."""
        link = unit_link_format()
        for word, product in (("90", 45), ("89", 39)):
            with self.subTest(model=word):
                folder = "title" + word
                os.makedirs(self.path(folder), exist_ok=True)
                self.write(os.path.join(folder, "newer.gar"), own_files(402)[1])
                answers = [self.import_answer("Routes", "newer.gar")]
                answers += self.export_answers("Routes", "H_routs.gar", "89/90/95")
                self.assertEqual(self.kestrane(folder, ["command %d" % c for c in (OPEN_RTE, IMPORT_RTE, EXPORT_RTE)],
                                               answers), [])
                host = self.start_host(["-" + word], folder)
                self.download("-r", "kestrane_route.gpx", link)
                self.stop_host(host, folder, jobs=1)
                self.assertEqual(route_names(self.path("kestrane_route.gpx")), ["OWN ROUTE"])
                self.assertPoints(points(self.path("kestrane_route.gpx"), "rtept"), OWN)

    @unittest.skipUnless(shutil.which("gpsbabel"), "gpsbabel is not installed")
    def test_baud_change(self):
        self.write("wpts.gpx", gpx(WAYPOINTS))
        host = self.start_host(["-296"], "unit")
        link = unit_link_format() + ",baud=115200"
        self.upload("-w", "wpts.gpx", link)
        self.download("-w", "back.gpx", link)
        log = self.stop_host(host, "unit", jobs=2)
        self.assertPoints(points(self.path("back.gpx"), "wpt"), WAYPOINTS)
        self.assertIn("Offerring 113669 baud", log)


if __name__ == "__main__":
    unittest.main()
