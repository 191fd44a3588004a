"""What a headless listing writes to standard output: the lines Save As writes, with the names of
the command line and the file system as they are and the database's names in UTF-8, in a few large
writes however many lines there are, and always before a message on standard error."""
import os
import re
import shutil
import struct
import subprocess
import unittest

import suite

NAMES = "n\u00f6"  # a letter beyond ASCII in every name the user gives


def control(*sections):
    """Control-file bytes (UTF-8, as a user's editor writes names) of the sections, each ended by GO=1."""
    return "".join("".join(line + "\r\n" for line in section + ["GO=1"]) for section in sections).encode("utf-8")


def track_file(points):
    """A GAR file of a 396's track log with the points."""
    def packet(pid, data):
        return bytes([pid, len(data)]) + data
    parts = [packet(255, struct.pack("<hh", 402, 300)), packet(27, struct.pack("<H", points))]
    for i in range(points):
        parts.append(packet(34, struct.pack("<iiiff4B", 560000000 + i * 1000, -1400000000 + i * 700, 500000000 + i,
                                            100.0 + i % 500, 1.0e25, i % 100 == 0, 0, 0, 0)))
    parts.append(packet(12, bytes([6, 0])))
    return b"".join(parts)


class ListingOutput(suite.TempFolderRun):
    prefix = "listing-output-"

    def test_names_are_shown_as_they_are_and_the_lines_are_those_save_as_writes(self):
        # A control file, image and saved listing whose names hold a letter beyond ASCII in UTF-8,
        # and a database whose names and listing lines hold the code page's letters.
        self.write("in.txt", ["ADD|NDB|MUE|US-UNITED STATES|M\u00dcNCHEN|K\u00d6NIGSBR\u00dcCK NDB|N 47\u00b000.000|"
                              "W122\u00b000.000|350.0|L"])
        image, saved, ctl = NAMES + "img.img", NAMES + "list.txt", NAMES + "ctl.ctl"
        with open(self.path(ctl), "wb") as f:
            f.write(control(["Mode=BatchUpdate", "Filename=in.txt"], ["Mode=CreateImage", "Filename=" + image],
                            ["Mode=List", "Section=NDB", "Filename=" + image, "SaveAs=" + saved]))
        self.assertEqual(self.run_headless("brondel", ["-F", ctl]), 0, self.err_text)
        self.assertIn("The 'NDBs' section of file '%s' will be listed" % image, self.out)
        self.assertIn('Saved As "%s"' % saved, self.out)
        with open(self.path(saved), "rb") as f:
            lines = f.read().decode("cp1252").split("\r\n")
        self.assertEqual(lines[-1], "")
        listed = suite.listed_before_save(self.stdout, saved)
        self.assertEqual(listed[len(listed) - len(lines) + 1:], lines[:-1])
        # The position's degree sign, written by the listing in the code page.
        self.assertTrue(any(line.startswith("NDB  MUE   N 47\u00b0") for line in lines[:-1]), lines)

    def list_track(self, wrapper=()):
        self.write("track.gar", track_file(50000))
        switches = self.write_answers([suite.answer("Setup Communications", "OK", Mode="List", Filename="track.gar"),
                                       suite.answer("Confirm Transfer Details", "GO")])
        return self.run_headless("wistrel", switches, wrapper=wrapper)

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_a_listing_of_50000_lines_takes_few_writes(self):
        trace = self.path("writes.txt")
        code = self.list_track(wrapper=("strace", "-f", "-qq", "-e", "trace=write", "-o", trace))
        self.assertEqual(code, 0, self.err_text)
        with open(trace) as f:
            # Writes to standard output (the program's own wake-up pipe is not output).
            writes = [line for line in f if re.search(r"\bwrite\(1,", line)]
        self.assertGreater(len(writes), 0)
        self.assertLess(len(writes), 100, writes[:5])
        self.assertEqual(len(self.out), 50007)
        self.assertEqual(self.out.count(""), 3)

    def test_every_line_reaches_a_pipe_and_a_file_alike(self):
        self.assertEqual(self.list_track(), 0, self.err_text)
        through_pipe = self.stdout
        with open(self.path("out.txt"), "wb") as out:
            done = subprocess.run([suite.program("wistrel"), "--headless", "--answers", "answers.txt"], cwd=self.dir,
                                  env=self.env, stdout=out, stderr=subprocess.PIPE, timeout=suite.HANG)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read("out.txt"), through_pipe)
        self.assertEqual(len(through_pipe.splitlines()), 50007)


class ImagesTooBigForTheUnit(suite.TempFolderRun):
    """A Create Image that makes an image its unit cannot take ends with a status that says so."""
    prefix = "image-too-big-"

    def test_an_image_over_the_units_limit_is_not_a_success(self):
        # The GPS 89 keeps airports without names: 25,000 of them pass its 256,000 bytes.
        letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        lines = []
        for i in range(25000):
            ident = letters[i // 17576 % 26] + letters[i // 676 % 26] + letters[i // 26 % 26] + letters[i % 26]
            lines.append("ADD|APT|%s|%s|CITY|FIELD|N %02d\u00b0%02d.000|W%03d\u00b0%02d.000|100|" % (
                ident, "US-UNITED STATES" if i == 0 else "US", 40 + i % 9, i // 9 % 60, 100 + i // 540 % 20,
                i // 10800 * 7 % 60))
        self.write("big.txt", lines)
        os.mkdir(self.path("db50"))
        self.write("db50/GEO.DAT", b"0<")
        self.write("c.ctl", ["Mode=BatchUpdate", "Filename=big.txt", "GO=1", "Mode=CreateImage", "Filename=big.img",
                             "Title=BIG", "GO=1"])
        code = self.run_headless("fulmaro", ["-F", "c.ctl"], timeout=600)
        self.assertEqual(code, 3, self.err_text)
        self.assertTrue(any(re.match(r"Please note image is \d+ bytes too long - DO NOT USE$", line)
                            for line in self.err), self.err_text)


if __name__ == "__main__":
    unittest.main()
