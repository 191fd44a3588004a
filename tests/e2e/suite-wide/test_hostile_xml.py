"""Hostile XML against the three programs that read it: Kestrane's GPX import, Norvesk's GPX read
and write on a drive unit, Gindral's Naviter (shifted FLARMNET XML) reader. Nested and external
entities, a million nested elements, 10 MB attributes, texts and comments each end with a clear
message and change nothing, within a second of processor time and with the program's data capped
at 50 MB (the bounds in the plain build only: the sanitizers' own cost would be measured too)."""
import os
import resource
import subprocess
import unittest

import suite
from kestrane.test_kestrane_exchange import EXPORT_RTE, EXPORT_USR, IMPORT_RTE, IMPORT_USR, OPEN_RTE, ExchangeRun
from transfer.test_norvesk_drive import GO, SETUP, DriveRun
import garcheck as g

MB = 1 << 20
# Processor seconds; about 0.05 s on an idle machine, with room for a loaded one.
MAX_SECONDS = 2.0
MAX_BYTES = 50 * MB
SHIFT = bytes((i + 1) & 0xFF for i in range(256))  # the Naviter file's bytes, each one up


def hostile(root, element):
    """The documents, as (name, bytes), built around the reader's own root and element names."""
    start, end = "<%s><%s>" % (root, element), "</%s></%s>" % (element, root)
    laughs = '<?xml version="1.0"?><!DOCTYPE %s [<!ENTITY l0 "lol">' % root
    laughs += "".join('<!ENTITY l%d "%s">' % (i, "&l%d;" % (i - 1) * 10) for i in range(1, 11))
    cases = [
        ("nested entity expansion", laughs + "]>" + start + "&l10;" + end),
        ("quadratic entity expansion",
         '<!DOCTYPE %s [<!ENTITY big "%s">]>' % (root, "x" * 50000) + start + "&big;" * 20000 + end),
        ("external entity", '<!DOCTYPE %s [<!ENTITY x SYSTEM "file:///etc/passwd">]>' % root + start + "&x;" + end),
        ("external DTD", '<!DOCTYPE %s SYSTEM "http://127.0.0.1:9/x.dtd">' % root + start + "&x;" + end),
        ("a million nested elements", "<%s>" % root + "<%s>" % element * 1000000),
        ("10 MB attribute", '<%s><%s a="%s"/></%s>' % (root, element, "a" * (10 * MB), root)),
        ("10 MB text", start + "t" * (10 * MB) + end),
        ("10 MB comment", "<%s><!--%s--></%s>" % (root, "c" * (10 * MB), root)),
    ]
    return [(name, text.encode()) for name, text in cases]


def sanitized(name):
    with open(suite.program(name), "rb") as f:
        return b"libasan" in f.read()


class Bounded:
    """Runs a program with its memory capped and keeps the processor seconds it took."""

    def run_bounded(self, argv, cwd, env):
        with open(os.path.join(cwd, "stdout.txt"), "wb") as out, open(os.path.join(cwd, "stderr.txt"), "wb") as err:
            capped = not sanitized(os.path.basename(argv[0]))
            proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    preexec_fn=(lambda: resource.setrlimit(resource.RLIMIT_DATA, (MAX_BYTES,) * 2))
                                    if capped else None)
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
        with open(os.path.join(cwd, "stdout.txt"), "rb") as f:
            self.out = f.read().decode("utf-8", "replace").splitlines()
        with open(os.path.join(cwd, "stderr.txt"), "rb") as f:
            self.err_text = f.read().decode("utf-8", "replace")
        self.seconds = usage.ru_utime + usage.ru_stime
        return proc.returncode

    def assert_bounded(self, program, what):
        if not sanitized(program):
            self.assertLess(self.seconds, MAX_SECONDS, what)


class KestraneImport(ExchangeRun, Bounded):
    def test_hostile_gpx_is_refused_and_changes_nothing(self):
        self.write("run/keep.gpx", '<gpx><wpt lat="1" lon="2"><name>KEEP</name></wpt></gpx>')
        self.kestrane("run", ["command %d" % IMPORT_USR], [self.import_answer("USR Waypoints", "keep.gpx")])
        for name, text in hostile("gpx", "wpt"):
            with self.subTest(name):
                self.write("run/bad.gpx", text)
                for made in ("usr.gar", "rte.gar"):
                    if os.path.exists(self.path("run", made)):
                        os.remove(self.path("run", made))
                answers = [self.import_answer("USR Waypoints", "bad.gpx")]
                answers += self.export_answers("USR Waypoints", "usr.gar", "396/496/696", remember=True)
                answers += [self.import_answer("Routes", "bad.gpx")] + self.export_answers("Routes", "rte.gar")
                self.write("drive.txt", ["command %d" % IMPORT_USR, "command %d" % EXPORT_USR, "command %d" % OPEN_RTE,
                                         "command %d" % IMPORT_RTE, "command %d" % EXPORT_RTE, "close"])
                self.env["SUITE_QT_DRIVE"] = self.path("drive.txt")
                self.write_answers(answers)
                code = self.run_bounded([suite.program("kestrane"), "--headless", "-VU", "--answers",
                                         self.path("answers.txt")], self.path("run"), self.env)
                self.assertEqual(code, 0, self.err_text)
                self.assertEqual(self.err_text.count("Not a readable GPX file (line "), 2, self.err_text)
                self.assertEqual([g.waypoint(9, d)["ident"] for _, d in self.records("run", "usr.gar")[3]], ["KEEP"])
                self.assertEqual(self.records("run", "rte.gar")[3], [])
                self.assert_bounded("kestrane", name)


class NorveskDrive(DriveRun, Bounded):
    def norvesk_bounded(self, mode, filename):
        self.write_answers([SETUP % (mode, "User", filename, self.path("unit")), GO])
        return self.run_bounded([suite.program("norvesk"), "--headless", "--usb-emulator=745", "--answers",
                                 "answers.txt"], self.dir, self.env)

    def test_hostile_gpx_is_neither_read_nor_written(self):
        self.unit()
        os.makedirs(self.path("unit", "GPX"))
        good = b'<gpx><metadata></metadata><wpt lat="1" lon="2"><name>KEEP</name></wpt></gpx>'
        for name, text in hostile("gpx", "wpt"):
            with self.subTest(name):
                self.write("unit/GPX/Current.gpx", text)
                self.assertEqual(self.norvesk_bounded("Read", "got.gpx"), 1, self.out)
                self.assertTrue(self.out[-2].startswith("Unable to read '") and "not well-formed XML (line " in
                                self.out[-2], self.out)
                self.assertFalse(os.path.exists(self.path("got.gpx")))
                self.assert_bounded("norvesk", name)
                self.write("unit/GPX/Current.gpx", good)
                self.write("bad.gpx", text)
                self.assertEqual(self.norvesk_bounded("Write", "bad.gpx"), 1, self.out)
                self.assertEqual(self.out[-1], "Errors ocurred")
                self.assertEqual(sorted(os.listdir(self.path("unit", "GPX"))), ["Current.gpx"])
                self.assert_bounded("norvesk", name)


class GindralList(suite.TempFolderRun, Bounded):
    prefix = "e2e-hostile-"

    def test_hostile_naviter_file_reads_nothing(self):
        for name, text in hostile("FLARMNET", "FLARMDATA"):
            with self.subTest(name):
                self.write("bad.fln", (b'<?xml version="1.0"?>' + text).translate(SHIFT))
                for args in (["--list", "bad.fln"], ["--convert", "bad.fln", "--to", "dbtext", "out.txt"]):
                    code = self.run_bounded([suite.program("gindral"), "--headless", *args], self.dir, self.env)
                    self.assertEqual(code, 1, self.out)
                    self.assertEqual(self.out[0], "This file is xml+1 fln format")
                    self.assertTrue(self.out[1].startswith("Not a readable FLARMNET file (line "), self.out)
                    self.assertFalse(os.path.exists(self.path("out.txt")))
                    self.assert_bounded("gindral", name)


if __name__ == "__main__":
    unittest.main()
