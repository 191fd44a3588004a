"""Wistrel on serial ports: pseudo-terminal pairs joined by a relay stand in for the cable, the
ports mapped to them in Wistrel.ini. Host mode serves gpsbabel (waypoints and routes, both
ways), and a second wistrel as the client (with a baud request and the re-clock of both
ports). A Host-mode receive cut off by a kill or a failed write leaves the unit's old file."""
import os
import signal
import shutil
import subprocess
import tempfile
import time
import unittest

import garfixtures as g
from serialhost import GO, SETUP, SerialHostRun, gpx, points
from suite import HANG, answer, quiet_sanitizer, unit_link_format
from crash.test_crash import SHIM_SOURCE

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


class HostReceiveFaults(SerialHostRun):
    """gpsbabel sends waypoints to the unit while the Nth write, sync or rename of its
    H_usr.gar fails (tests/e2e/lib/faultshim.c, preloaded) or the host is killed there."""

    @unittest.skipUnless(shutil.which("gpsbabel"), "gpsbabel is not installed")
    def test_a_receive_cut_off_keeps_the_old_file(self):
        shared = tempfile.TemporaryDirectory(prefix="wistrel-host-shim-")
        self.addCleanup(shared.cleanup)
        shim = os.path.join(shared.name, "faultshim.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", shim, SHIM_SOURCE, "-ldl"], check=True)
        old = g.gar(145, [(g.USER_WAYPOINT, g.newer_waypoint("OLD", 1.0, 2.0, 0))], count=1)
        self.write("wpts.gpx", gpx(WAYPOINTS))
        link = unit_link_format()
        cases = [("write", 2, "EIO", False), ("write", 3, "ENOSPC", False), ("sync", 1, "EIO", False),
                 ("rename", 1, "EIO", False), ("write", 2, "EIO", True), ("write", 4, "EIO", True)]
        plain = dict(self.env)
        for n, (op, nth, error, kill) in enumerate(cases):
            with self.subTest(op=op, nth=nth, kill=kill):
                folder = "unit%d" % n
                self.write(os.path.join(folder, "H_usr.gar"), old)
                self.env = quiet_sanitizer(dict(plain, LD_PRELOAD=shim, FAULT_OP=op, FAULT_NTH=str(nth),
                                                      FAULT_ERRNO=error, FAULT_PATH="H_usr.gar",
                                                      FAULT_KILL="1" if kill else "0"))
                host = self.start_host(["-196"], folder)
                self.env = plain
                subprocess.run(["gpsbabel", "-w", "-i", "gpx", "-f", "wpts.gpx", "-o", link, "-F", self.relay.names[1]],
                               cwd=self.dir, capture_output=True, timeout=HANG)
                log = self.host_log(folder)
                if kill:
                    self.assertEqual(host.wait(HANG), -signal.SIGKILL, log)
                else:
                    deadline = time.monotonic() + HANG
                    while "Unable to write 'H_usr.gar'" not in log:
                        self.assertLess(time.monotonic(), deadline, log)
                        time.sleep(0.05)
                        log = self.host_log(folder)
                    host.send_signal(signal.SIGTERM)
                    self.assertNotEqual(host.wait(HANG), 0, "a failed write is a failed run")
                    log = self.host_log(folder)
                    self.assertRegex(log, r"Unable to write 'H_usr.gar'[^\n]* - %s" %
                                     {"EIO": "Input/output error", "ENOSPC": "No space left on device"}[error])
                    self.assertNotIn("Host Transfer Complete", log)
                if not kill:
                    self.assertIn("fault injected", log)
                self.assertEqual(self.read(folder, "H_usr.gar"), old)
                # A failed write takes its temporary file away; a kill leaves it hidden (".H_usr.gar.N.tmp").
                left = sorted(os.listdir(self.path(folder)))
                self.assertEqual([name for name in left if not (kill and name.startswith("."))],
                                 ["H_usr.gar", "answers.txt", "host.out"])

    def host_log(self, folder):
        with open(self.path(folder, "host.out"), encoding="utf-8", errors="replace") as f:
            return f.read()


if __name__ == "__main__":
    unittest.main()
