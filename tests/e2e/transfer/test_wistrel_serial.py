"""Wistrel on serial ports: pseudo-terminal pairs joined by a relay stand in for the cable, the
ports mapped to them in Wistrel.ini. Host mode serves gpsbabel (waypoints and routes, both
ways), and a second wistrel as the client (with a baud request and the re-clock of both
ports)."""
import shutil
import unittest

import garfixtures as g
from serialhost import GO, SETUP, SerialHostRun, gpx, points
from suite import answer, unit_link_format

WAYPOINTS = [("KSEA", 47.449, -122.309), ("SYD", -33.9, 151.2), ("ZERO", 0.0, 0.0), ("NORTH", 89.5, -179.99)]
ROUTE = [("HOME", 51.0, -1.0), ("EGLL", 51.4775, -0.461389), ("BIG", 51.33, 0.03)]


class SerialRun(SerialHostRun):
    @unittest.skipUnless(shutil.which("gpsbabel"), "gpsbabel is not installed")
    def test_gpsbabel_uploads_and_downloads_waypoints_and_routes(self):
        host = self.start_host(["-3P"], "unit")
        port = self.relay.names[1]
        link = unit_link_format()
        self.write("wpts.gpx", gpx(WAYPOINTS))
        self.write("route.gpx", gpx(route=ROUTE))
        self.gpsbabel("-w", "-i", "gpx", "-f", "wpts.gpx", "-o", link, "-F", port)
        self.gpsbabel("-w", "-i", link, "-f", port, "-o", "gpx", "-F", "back.gpx")
        self.gpsbabel("-r", "-i", "gpx", "-f", "route.gpx", "-o", link, "-F", port)
        self.gpsbabel("-r", "-i", link, "-f", port, "-o", "gpx", "-F", "back_route.gpx")
        log = self.stop_host(host, "unit", jobs=4)
        self.assertSamePoints(points(self.path("back.gpx"), "wpt"), WAYPOINTS)
        self.assertSamePoints(points(self.path("back_route.gpx"), "rtept"), ROUTE)
        self.assertEqual(log.count("Host Transfer Complete"), 4, log)
        self.assertIn("Receiving USR Waypoints Database into file 'H_usr.gar' (4 packets)", log)
        self.assertIn("Sending Routes Database from file 'H_routs.gar'", log)
        self.assertFalse(any("BEWARE" in line for line in log), log)
        self.assertIn("Transfer Aborted (Operator)", log)

    def test_client_against_host_mode_with_a_baud_change(self):
        host = self.start_host(["-296"], "unit")
        records = [(g.USER_WAYPOINT, g.newer_waypoint("KSEA", 47.449, -122.309, 64, facility="SEATTLE")),
                   (g.USER_WAYPOINT, g.newer_waypoint("BF", 47.6, -122.3, 66, facility="BOEING"))]
        self.write("user.gar", g.gar(260, records, count=len(records)))
        answers = [answer(SETUP, "OK", Mode="Write", Port="COM 2", Database="User", Filename="user.gar",
                          Max_Baud="28800"), answer(GO, "GO"), "command 32771\n",
                   answer(SETUP, "OK", Mode="Read", Port="COM 2", Database="User", Filename="back.gar",
                          Max_Baud="115200"), answer(GO, "GO")]
        code = self.run_headless("wistrel", self.write_answers(answers))
        self.assertEqual(code, 0, self.err_text)
        log = self.stop_host(host, "unit", jobs=2)
        for line in ["Accepted offer of 28800 Baud", "Changed Baudrate to 28800", "Accepted offer of 115200 Baud",
                     "Changed Baudrate to 115200", "Resetting Baudrate", "Changed Baudrate to 9600"]:
            self.assertIn(line, self.out)
        self.assertEqual(self.out.count("Transfer Complete"), 2, self.out)
        for line in ["Received: \"Request baudrate change\" to 28800", "Offerring 28418 baud",
                     "Offerring 113669 baud", "Offerring 9652 baud"]:
            self.assertIn(line, log)
        with open(self.path("unit", "H_usr.gar"), "rb") as f:
            held = f.read()
        self.assertIn(g.record(*records[1]), held)
        with open(self.path("back.gar"), "rb") as f:
            back = f.read()
        self.assertTrue(back.startswith(b"\xff\x04\x04\x01\xea\x01"), back[:8])
        self.assertIn(g.record(*records[0]) + g.record(*records[1]), back)


if __name__ == "__main__":
    unittest.main()
