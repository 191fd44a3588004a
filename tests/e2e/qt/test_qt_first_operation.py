"""The fourteen programs in their Qt windows on Qt's offscreen platform, each doing its first
operation as a user would (through its dialogs, or a control file for the generators).

- One idle turn after the operation ends, the driver's `states` compares every menu and toolbar
  command's enabled and checked state, and every window title, with what the program's update
  handlers and frames say; a difference is a "driver:" line and fails the test. The states that
  matter are also checked by name: Setup enabled and STOP/RESET disabled once the work ended.
- Help > About opens in every program.
- Kestrane, a generator and a transfer program print to PDF; the printed text is measured with
  `pdftotext -bbox`: letters of about 10 points.
- A picture of each main window after its first operation is kept in
  <build>/qt-screenshots/first-operation/<program>.png.

Skipped when the programs were built without the Qt backend."""
import os
import re
import shutil
import statistics
import subprocess
import unittest

import suite
from suite import EXAMPLE_BATCH, EXAMPLE_BATCH_696, SOURCE_DIR, TempFolderRun, answer
from transfer.test_celvane import image as card_image
from older.test_fulmaro import geo_file
from transfer.test_norvesk import gar_file, waypoints
from qt.test_qt_brondel import SHOTS_ROOT, qt_backend_built, read_drawn_texts

SHOTS = os.path.join(SHOTS_ROOT, "first-operation")
OBSTACLES = os.path.join(SOURCE_DIR, "sidedata", "testsupport", "data", "fixed39.awp")
FLARM = os.path.join(SOURCE_DIR, "sidedata", "flarm", "tests", "data", "data.fln")

GENERATORS = ["brondel", "quenmar", "pelmora", "sovrick", "dallowen", "fulmaro"]
# Setup and STOP/RESET of the programs that have them.
SETUP = 32771
STOP = {"generator": 32773, "wistrel": 32772, "norvesk": 32772, "celvane": 32772, "trevossa": 32778}
PRINT = 57607


def read_states(path):
    """The driver's states file: {"titles": [(shown, frame)], id: (shown, handler, text)}."""
    states = {"titles": []}
    with open(path, encoding="cp1252") as f:
        for line in f.read().splitlines():
            fields = line.split("\t")
            if fields[0] == "title":
                states["titles"].append((fields[1], fields[2]))
            else:
                states[int(fields[0])] = (fields[1] == "1", fields[2] == "1", fields[5])
    return states


def printed_word_heights(pdf):
    """Heights in points of the words pdftotext finds in a PDF."""
    html = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, check=True).stdout.decode()
    return [float(m.group(2)) - float(m.group(1))
            for m in re.finditer(r'<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)"', html)]


@unittest.skipUnless(qt_backend_built(suite.program("brondel")), "built without the Qt backend")
class FirstOperation(TempFolderRun):
    # Long under the sanitizers on a busy 2-core machine: only a hang reaches this limit.
    ctest_time_limit = 2400
    prefix = "qtfirst-"

    @classmethod
    def setUpClass(cls):
        # One loaded example database for the generators, the manager and the viewer.
        cls.base = TempFolderRun("run")
        cls.base.setUp()
        cls.base.write("load.ctl", ["Mode=BatchUpdate", "Filename=" + EXAMPLE_BATCH, "GO=1"])
        code = cls.base.run_headless("brondel", ["-F", "load.ctl"], timeout=300)
        assert code == 0, cls.base.err_text

    @classmethod
    def tearDownClass(cls):
        cls.base.tearDown()

    def with_database(self):
        shutil.copytree(self.base.path("db50"), self.path("db50"))

    def window(self, name, args, answers, drive, cwd=None):
        """Runs the program in its windows with the answers and the driver's statements, then
        the states check, the shot, Help > About and close. Gives the states read back."""
        shots = os.path.join(SHOTS, name)
        shutil.rmtree(shots, ignore_errors=True)
        title = {"gindral": "Gindral Version", "kestrane": "About Kestrane"}.get(name, "About " + name.capitalize())
        self.write_answers(answers + [answer(title, "OK")])
        self.write("drive.txt", drive + ["states first", "shot first", "command 57664", "close"])
        env = suite.window_env(self.env, self.dir, SUITE_QT_SHOTS=shots, SUITE_QT_DRIVE=self.path("drive.txt"))
        done = subprocess.run([suite.program(name), *args, "--answers", self.path("answers.txt")],
                              cwd=cwd or self.dir, env=env, capture_output=True, timeout=300)
        err = done.stderr.decode("utf-8", "replace")
        self.assertNotIn("driver:", err, err)
        self.assertNotIn("answers:", err, err)
        # The main window after the operation, and the About box that Help > About opened.
        os.replace(os.path.join(shots, "first.png"), os.path.join(SHOTS, name + ".png"))
        self.assertTrue(any("about" in n or "gindral" in n for n in os.listdir(shots)), sorted(os.listdir(shots)))
        self.code = done.returncode
        self.err_text = err
        self.drawn = [t[4] for t in read_drawn_texts(os.path.join(shots, "first.txt"))]
        return read_states(os.path.join(shots, "first.states"))

    def assertIdle(self, states, stop):
        """Setup enabled and STOP/RESET disabled, as shown and as the handlers say."""
        self.assertEqual(states[SETUP][:2], (True, True), states[SETUP])
        self.assertEqual(states[stop][:2], (False, False), states[stop])

    def assertReadablePrint(self, pdf):
        if not shutil.which("pdftotext"):
            self.skipTest("pdftotext is not installed")
        heights = printed_word_heights(pdf)
        self.assertGreater(len(heights), 3)
        # Letters of 9 to 11 points in a fixed-pitch face: word boxes 10 to 13 points high.
        self.assertTrue(10 <= statistics.median(heights) <= 13, heights[:20])

    # ---------------------------------------------------------------- generators

    def test_generators_after_create_image(self):
        for name in GENERATORS:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.with_database()
                if name == "fulmaro":
                    self.write("db50/GEO.DAT", geo_file(3))
                self.write("create.ctl", ["Mode=CreateImage", "Filename=a.img", "Title=FIRST", "GO=1"])
                args, answers, drive = ["-F", "create.ctl"], [], []
                pdf = self.path("listing.pdf")
                if name == "brondel":
                    # Through the dialogs, as a user starts it; then printed.
                    args = []
                    answers = [answer("Select Required Operation", "OK", Mode="Create Image File from ISAM Database",
                                      Filename="a.img"),
                               answer("Optional Filters for Image Creation", "OK"),
                               answer("Confirm Operation Details", "GO"),
                               answer("Print", "OK", File_name=pdf)]
                    drive = ["command File/Print..."]
                states = self.window(name, args, answers, drive)
                self.assertEqual(self.code, 0, self.err_text)
                self.assertTrue(any(t.startswith("Image Complete") for t in self.drawn), self.drawn)
                self.assertIdle(states, STOP["generator"])
                if name == "brondel":
                    self.assertReadablePrint(pdf)

    def test_tessily_after_a_batch_update(self):
        self.write("load.ctl", ["Mode=BatchUpdate", "Filename=" + EXAMPLE_BATCH_696, "GO=1"])
        states = self.window("tessily", ["-F", "load.ctl"], [], [])
        self.assertEqual(self.code, 0, self.err_text)
        self.assertIn("Database Update Complete", self.drawn)
        self.assertIdle(states, STOP["generator"])

    # ---------------------------------------------------------------- manager and viewer

    def test_kestrane_after_its_airports_loaded(self):
        self.with_database()
        pdf = self.path("airports.pdf")
        self.window("kestrane", [], [answer("Print", "OK", File_name=pdf)],
                    ["states loaded", "command File/Print...", 'click "KBFI"'])
        self.assertEqual(self.code, 0, self.err_text)
        # The airports window's title lost its "*" when its list was loaded, and Print is on;
        # Change and Delete follow the selection, made by the click.
        loaded = read_states(os.path.join(SHOTS, "kestrane", "loaded.states"))
        self.assertIn(("Airports Database", "Airports Database"), loaded["titles"])
        self.assertEqual(loaded[PRINT][:2], (True, True))
        self.assertEqual(loaded[32800][:2], (False, False))
        clicked = read_states(os.path.join(SHOTS, "kestrane", "first.states"))
        for id in (PRINT, 32800, 32801):
            self.assertEqual(clicked[id][:2], (True, True), clicked[id])
        self.assertReadablePrint(pdf)

    def test_ambrelo_after_its_windows_opened(self):
        self.with_database()
        self.window("ambrelo", [], [], ["wait 500"], cwd=self.path("db50"))
        self.assertEqual(self.code, 0, self.err_text)
        self.assertTrue(any(t.startswith("asno ") for t in self.drawn), self.drawn)

    # ---------------------------------------------------------------- transfer programs

    def test_wistrel_after_a_list(self):
        self.write("user.gar", gar_file(145, waypoints(3)))
        pdf = self.path("log.pdf")
        states = self.window("wistrel", [], [answer("Setup Communications", "OK", Mode="List", Filename="user.gar"),
                                             answer("Confirm Transfer Details", "GO"),
                                             answer("Print", "OK", File_name=pdf)],
                             ["command File/Print..."])
        self.assertEqual(self.code, 0, self.err_text)
        self.assertIn("User Waypoints Database - 3 Packets from GPS 196", self.drawn)
        self.assertIdle(states, STOP["wistrel"])
        self.assertReadablePrint(pdf)

    def test_norvesk_after_a_list(self):
        self.write("user.gar", gar_file(145, waypoints(3)))
        states = self.window("norvesk", [], [answer("Setup Transfer", "OK", Mode="List",
                                                    Filename="user.gar"),
                                             answer("Confirm Transfer Details", "GO")], [])
        self.assertEqual(self.code, 0, self.err_text)
        self.assertIn("User Waypoints Database - 3 Packets from GPS 196", self.drawn)
        self.assertIdle(states, STOP["norvesk"])

    def test_celvane_after_a_copy(self):
        os.makedirs(self.path("card"))
        self.write("data.img", card_image(974, 300000))
        states = self.window("celvane", [], [answer("Setup Transfer", "OK", Drive=self.path("card"),
                                                    Filename="data.img"),
                                             answer("Confirm Transfer Details", "GO")],
                             ["command 32782", "command 32771"])
        self.assertEqual(self.code, 0, self.err_text)
        self.assertIn("Operation Complete", self.drawn)
        self.assertIdle(states, STOP["celvane"])

    # ---------------------------------------------------------------- obstacles and FLARM

    def test_trevossa_after_its_listing_and_the_batch_format(self):
        shutil.copy(OBSTACLES, self.path("fixed39.awp"))
        states = self.window("trevossa", [], [answer("Select AWP or TAW File", "Open", File_name="fixed39.awp")],
                             ["command View/Batch Format"])
        self.assertEqual(self.code, 0, self.err_text)
        self.assertIdle(states, STOP["trevossa"])
        # The listing was drawn again in batch lines, as Save As would write them.
        self.assertTrue(any(t.startswith("ADD|INT|1234|XW-EURO|") for t in self.drawn), self.drawn)

    def test_gindral_after_reading_a_file(self):
        self.window("gindral", [], [answer("Select Data File", "Open", File_name=FLARM)],
                    ["command File/Open...", "wait 200"])
        self.assertEqual(self.code, 0, self.err_text)
        self.assertIn("Reading Complete", self.drawn)


if __name__ == "__main__":
    unittest.main()
