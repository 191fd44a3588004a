"""The listing windows as a user works them, under a virtual X server (Xvfb): a printed line wider
than the page keeps every character (measured with `pdftotext -bbox`); the viewer prints at the
size the other programs print, without the screen's selection band; Page Up and Page Down move
a generator's listing by a window's height; gindral asks before merged records that were not saved are dropped. The
shots are kept in <build>/qt-screenshots/<test>/.

Skipped (with a note) when Xvfb is missing or the programs were built without the Qt backend."""
import html
import os
import re
import shutil
import statistics
import subprocess
import unittest

import suite
from suite import EXAMPLE_BATCH, SOURCE_DIR, answer
from qt.test_qt_brondel import XvfbRun, qt_backend_built, read_drawn_texts, read_png
from qt.test_qt_first_operation import printed_word_heights

SETUP = "Select Required Operation"
FLARM = os.path.join(SOURCE_DIR, "sidedata", "flarm", "tests", "data", "data.fln")
UNSAVED = "have not been saved"


def printed_words(pdf):
    """(page width, [(page, xMin, yMin, xMax, word)]) of a PDF, in points."""
    text = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, check=True).stdout.decode()
    width = float(re.search(r'<page width="([\d.]+)"', text).group(1))
    words = []
    for page, body in enumerate(text.split("<page ")[1:]):
        for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>',
                             body):
            words.append((page, float(m.group(1)), float(m.group(2)), float(m.group(3)),
                          html.unescape(m.group(4))))
    return width, words


def printed_rows(words):
    """The words of each printed row, in reading order: [(page, y, [words])]."""
    rows = {}
    for page, x, y, _, word in sorted(words):
        rows.setdefault((page, round(y)), []).append((x, word))
    return [(p, y, [w for _, w in sorted(ws)]) for (p, y), ws in sorted(rows.items())]


class QtWindowRun(XvfbRun):
    def run_program(self, name, answers, drive, cwd=None):
        """Runs the program in its window until the driver closes it: its exit status."""
        self.write("answers.txt", "".join(answers))
        self.write("drive.txt", "\n".join(drive) + "\n")
        env = self.display_env()
        done = subprocess.run([suite.program(name), "--answers", self.path("answers.txt")], cwd=cwd or self.dir,
                              env=env, capture_output=True, timeout=suite.HANG)
        self.err = done.stderr.decode("utf-8", "replace")
        self.assertNotIn("answers:", self.err)
        self.assertNotIn("driver:", self.err)
        return done.returncode

    def answered(self):
        return sorted(n for n in os.listdir(self.shots) if re.match(r"\d\d-.*\.png$", n))


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(suite.program("brondel")), "brondel was built without the Qt backend")
class QtGeneratorListing(QtWindowRun):
    prefix = "qtlisting-"

    def batch_update(self, batch, drive, confirm="GO", more=()):
        self.write("batch.txt", batch)
        return self.run_program("brondel", [
            answer(SETUP, "OK", Mode="Perform a Batch Update of ISAM DB", Filename="batch.txt", Listing="1"),
            answer("Confirm Operation Details", confirm)] + list(more), drive + ["close"])

    @unittest.skipUnless(shutil.which("pdftotext"), "pdftotext is not installed")
    def test_a_line_wider_than_the_page_is_printed_whole(self):
        wide = "BAD|" + "|".join("F%03d" % i for i in range(40))  # 203 characters, no blank
        pdf = self.path("wide.pdf")
        code = self.batch_update(wide.encode() + b"\r\nDEL|USR|P01\r\n",
                                 ["shot listing", "command File/Print..."],
                                 more=[answer("Print", "OK", File_name=pdf)])
        self.assertEqual(code, 4, self.err)  # the bad line is refused
        listed = [d[4] for d in read_drawn_texts(self.shot("listing.txt"))]
        line = next(t for t in listed if "F000" in t)
        end = re.findall(r"F\d{3}", line)[-1]  # the listing keeps the line's first part
        self.assertGreater(len(line), 120)
        width, words = printed_words(pdf)
        rows = printed_rows(words)
        # Every word inside the page, the wide line over several rows that give it back whole.
        self.assertEqual([w for w in words if w[3] > width], [])
        first = next(i for i, r in enumerate(rows) if any("F000" in w for w in r[2]))
        last = next(i for i, r in enumerate(rows) if any(end in w for w in r[2]))
        self.assertGreater(last, first)
        printed = "".join("".join(r[2]) for r in rows[first:last + 1])
        self.assertIn("".join(line.split()), printed)
        # The print is at the listings' size: letters of about 10 points.
        self.assertTrue(10 <= statistics.median(printed_word_heights(pdf)) <= 13)

    def test_page_keys_move_the_listing_by_a_window(self):
        batch = b"".join(b"DEL|USR|P%03d\r\n" % i for i in range(1, 160))
        code = self.batch_update(batch, ["shot end", "key PageUp", "shot up", "key PageUp", "shot up2",
                                         "key PageDown", "shot down"])
        self.assertIn(code, (0, 4), self.err)

        def top(name):
            """The number of the first P line fully shown, and the count of lines shown."""
            drawn = sorted(read_drawn_texts(self.shot(name + ".txt")), key=lambda d: d[1])
            numbers = [int(m.group(1)) for d in drawn for m in [re.search(r"P(\d{3})$", d[4])] if m and d[1] >= 0]
            return numbers[0], len(drawn)

        end, _ = top("end")
        up, shown = top("up")
        up2, _ = top("up2")
        down, _ = top("down")
        self.assertGreater(shown, 15)
        # A page is the window's height: all but a line or two of what it shows.
        self.assertGreaterEqual(up - up2, shown - 2, (end, up, up2))
        self.assertEqual(down, up)


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(suite.program("ambrelo")), "ambrelo was built without the Qt backend")
class QtViewerPrint(QtWindowRun):
    prefix = "qtviewerprint-"

    @unittest.skipUnless(shutil.which("pdftotext") and shutil.which("pdftoppm"), "poppler tools are not installed")
    def test_a_record_prints_at_the_listings_size_without_the_selection_band(self):
        self.write("load.ctl", ["Mode=BatchUpdate", "Filename=" + EXAMPLE_BATCH, "GO=1"])
        self.assertEqual(self.run_headless("brondel", ["-F", "load.ctl"], timeout=300), 0, self.err_text)
        pdf = self.path("record.pdf")
        code = self.run_program("ambrelo", [answer("Print", "OK", File_name=pdf)],
                                ["wait 1000", 'click "asno     0"', "shot selected", "command File/Print...", "close"],
                                cwd=self.path("db50"))
        self.assertEqual(code, 0, self.err)
        # The band shows on the screen ...
        drawn = read_drawn_texts(self.shot("selected.txt"))
        x, y, w, h, _ = next(d for d in drawn if d[4] == "asno     0")
        _, _, rows = read_png(self.shot("selected.png"))
        r, g, b = rows[y + h // 2][x + w + 4]
        self.assertGreater(b, r + 40, "no selection band on the screen")
        # ... not on paper, where the letters are as large as the other programs print them.
        self.assertTrue(10 <= statistics.median(printed_word_heights(pdf)) <= 13, printed_word_heights(pdf)[:10])
        _, words = printed_words(pdf)
        self.assertIn("asno", [w[4] for w in words])
        subprocess.run(["pdftoppm", "-r", "40", "-png", "-f", "1", "-l", "1", pdf, self.path("page")], check=True)
        page = next(n for n in os.listdir(self.dir) if n.startswith("page") and n.endswith(".png"))
        _, _, paper = read_png(self.path(page))
        coloured = sum(1 for row in paper for (r, g, b) in row if b > r + 60)
        self.assertEqual(coloured, 0)


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(suite.program("kestrane")), "kestrane was built without the Qt backend")
class QtManagerPrint(QtWindowRun):
    prefix = "qtmanagerprint-"

    @unittest.skipUnless(shutil.which("pdftotext"), "pdftotext is not installed")
    def test_the_airports_print_keeps_the_end_of_every_line(self):
        self.write("load.ctl", ["Mode=BatchUpdate", "Filename=" + EXAMPLE_BATCH, "GO=1"])
        self.assertEqual(self.run_headless("brondel", ["-F", "load.ctl"], timeout=300), 0, self.err_text)
        pdf = self.path("airports.pdf")
        code = self.run_program("kestrane", [answer("Print", "OK", File_name=pdf)],
                                ["wait 300", "shot loaded", "command File/Print...", "close"])
        self.assertEqual(code, 0, self.err)
        shown = [d[4] for d in read_drawn_texts(self.shot("loaded.txt")) if "KBFI" in d[4]]
        self.assertTrue(shown and "STATES-US" in shown[0], shown)
        width, words = printed_words(pdf)
        self.assertEqual([w for w in words if w[3] > width], [])
        printed = "".join("".join(r[2]) for r in printed_rows(words))
        self.assertIn("".join(shown[0].split()), printed)


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(suite.program("gindral")), "gindral was built without the Qt backend")
class QtGindralClose(QtWindowRun):
    prefix = "qtgindralclose-"

    def test_closing_asks_before_merged_records_are_dropped(self):
        # Two files merged. Close: Cancel keeps the window; the second close: No drops the
        # records and ends.
        code = self.run_program("gindral", [
            answer("Select Data File", "Open", File_name=FLARM),
            answer("Select Data File", "Open", File_name=FLARM),
            answer(UNSAVED, "Cancel"),
            answer(UNSAVED, "No")], ["command File/Open...", "wait 200", "command File/Open...", "wait 200",
                                     "close", "wait 200", "shot kept", "close"])
        self.assertEqual(code, 0, self.err)
        self.assertEqual(len(self.answered()), 4, self.answered())
        self.assertIn("Reading Complete", [d[4] for d in read_drawn_texts(self.shot("kept.txt"))])

    def test_closing_after_the_records_were_saved_asks_nothing(self):
        code = self.run_program("gindral", [
            answer("Select Data File", "Open", File_name=FLARM),
            answer("Select Data File", "Open", File_name=FLARM),
            answer("Save Merged Data", "Save", File_name=self.path("out"), Files_of_type="DB Text [*.txt]"),
            answer(UNSAVED, "No")], ["command File/Open...", "command File/Open...",
                                     "command File/Save Memory As...", "close"])
        self.assertEqual(code, 0, self.err)
        self.assertEqual([re.sub(r"^\d+-", "", n) for n in self.answered()],
                         ["select-data-file.png", "select-data-file.png", "save-merged-data.png"])


if __name__ == "__main__":
    unittest.main()
