"""Wistrel in Host mode on one end of two pseudo-terminal pairs joined by a relay, the ports
mapped to them in Wistrel.ini; the scenarios' peer (gpsbabel or a second wistrel) takes the other
end."""
import os
import signal
import subprocess
import time
import xml.etree.ElementTree as ET

from ptyrelay import PtyRelay
from suite import HANG, TempFolderRun, answer, program

SETUP = "Setup Communications"
GO = "Confirm Transfer Details"


def gpx(waypoints=(), route=(), track=()):
    """A GPX 1.1 file of (name, lat, lon) waypoints, a route TRIP of such points and a track LOG
    of (lat, lon, seconds after 2024-05-01 10:00:00 UTC) points."""
    def point(tag, name, lat, lon):
        return '<%s lat="%.6f" lon="%.6f"><name>%s</name></%s>' % (tag, lat, lon, name, tag)
    body = "".join(point("wpt", *w) for w in waypoints)
    if route:
        body += "<rte><name>TRIP</name>%s</rte>" % "".join(point("rtept", *p) for p in route)
    if track:
        body += "<trk><name>LOG</name><trkseg>%s</trkseg></trk>" % "".join(
            '<trkpt lat="%.6f" lon="%.6f"><time>2024-05-01T10:%02d:%02dZ</time></trkpt>' % (lat, lon, s // 60, s % 60)
            for lat, lon, s in track)
    return ('<?xml version="1.0"?><gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">'
            + body + "</gpx>")


def points(path, tag):
    """(name, lat, lon) of the GPX file's wpt, rtept or trkpt elements, in any GPX version; a
    point without a name has None."""
    root = ET.parse(path).getroot()
    ns = root.tag[:root.tag.index("}") + 1]
    return [(getattr(p.find(ns + "name"), "text", None), float(p.get("lat")), float(p.get("lon")))
            for p in root.iter(ns + tag)]


def segments(path):
    """The number of track segments of the GPX file."""
    root = ET.parse(path).getroot()
    ns = root.tag[:root.tag.index("}") + 1]
    return len(list(root.iter(ns + "trkseg")))


class SerialHostRun(TempFolderRun):
    """Wistrel in Host mode on COM1 of a relayed pseudo-terminal pair; COM2 is the peer's end."""
    prefix = "wistrel-serial-"

    def setUp(self):
        super().setUp()
        self.relay = PtyRelay()
        self.addCleanup(self.relay.close)
        self.write(os.path.join(".config", "Local AppWizard-Generated Applications", "Wistrel.ini"),
                   ["[Ports]", "COM1=" + self.relay.names[0], "COM2=" + self.relay.names[1]])
        self.hosts = []

    def start_host(self, switches, folder):
        """Wistrel in Host mode on COM1, in its own folder, once it listens: a peer that begins
        before would wait out its own time-outs on a busy machine, as a unit's user would not."""
        os.makedirs(self.path(folder), exist_ok=True)
        with open(self.path(folder, "answers.txt"), "w") as f:
            f.write(answer(SETUP, "OK", Mode="Host", Port="COM 1", Max_Baud="115200") + answer(GO, "GO"))
        out = open(self.path(folder, "host.out"), "wb")
        self.addCleanup(out.close)
        proc = subprocess.Popen([program("wistrel"), "--headless", *switches, "--answers", "answers.txt"],
                                cwd=self.path(folder), env=self.env, stdout=out, stderr=subprocess.STDOUT)
        self.hosts.append(proc)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        # Its port open (its last log line is held back until the next one).
        port = os.path.realpath(self.relay.names[0])
        deadline = time.monotonic() + HANG
        while not self.opened(proc.pid, port):
            self.assertIsNone(proc.poll(), "the host ended before opening its port")
            self.assertLess(time.monotonic(), deadline, "the host hangs: its port not open after %d s" % HANG)
            time.sleep(0.02)
        return proc

    @staticmethod
    def opened(pid, path):
        """Whether the process holds path open."""
        fds = "/proc/%d/fd" % pid
        try:
            names = os.listdir(fds)
        except OSError:
            return False
        for name in names:
            try:
                if os.readlink(os.path.join(fds, name)) == path:
                    return True
            except OSError:
                pass
        return False

    def stop_host(self, proc, folder, jobs=0):
        """STOP/RESET and Exit by SIGTERM once the host has ended its jobs (it takes the last
        ACK after its peer may have gone); the host's log lines."""
        deadline = time.monotonic() + HANG
        while True:
            with open(self.path(folder, "host.out"), encoding="utf-8") as f:
                log = f.read()
            if log.count("Host Transfer Complete") >= jobs:
                break
            self.assertIsNone(proc.poll(), log)
            self.assertLess(time.monotonic(), deadline, "the host hangs: %d jobs not ended after %d s\n%s"
                            % (jobs, HANG, log))
            time.sleep(0.05)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(HANG), 0)
        with open(self.path(folder, "host.out"), encoding="utf-8") as f:
            return f.read().splitlines()

    def gpsbabel(self, *args):
        done = subprocess.run(["gpsbabel", *args], cwd=self.dir, capture_output=True, text=True, timeout=HANG)
        self.assertEqual(done.returncode, 0, done.stderr)

    def assertSamePoints(self, got, expected, names=True, delta=1e-5):
        if names:
            # The older units' idents are blank-padded.
            self.assertEqual([p[0].rstrip(" ") for p in got], [p[0] for p in expected])
        self.assertEqual(len(got), len(expected), got)
        for (_, lat, lon), (_, elat, elon) in zip(got, expected):
            self.assertAlmostEqual(lat, elat, delta=delta)
            self.assertAlmostEqual(lon, elon, delta=delta)
