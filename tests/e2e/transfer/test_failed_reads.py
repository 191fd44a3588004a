"""Norvesk and Celvane on a file whose reads fail with EIO (tests/e2e/lib/faultshim.c, preloaded):
the run says "Cannot read FILE: Input/output error" and ends with status 1, whether the read
fails while the file is checked, listed or sent, never a refusal of its content nor a complete
transfer; the same files read whole go through."""
import os
import subprocess
import tempfile

import garfixtures as g
from crash.test_crash import SHIM_SOURCE
from suite import quiet_sanitizer
from transfer.test_celvane import GO, MODELS, SETUP, CelvaneRun, image as card_image, setup
from transfer.test_norvesk import NorveskRun, container, gar_file, image
from transfer.test_wistrel import WistrelRun, list_answers

REASON = "Input/output error"


class Shim:
    """The fault library, built once for the scenarios of this file."""
    folder = None

    @classmethod
    def path(cls):
        if cls.folder is None:
            cls.folder = tempfile.TemporaryDirectory(prefix="e2e-failed-reads-shim-")
            subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", os.path.join(cls.folder.name, "faultshim.so"),
                            SHIM_SOURCE, "-ldl"], check=True)
        return os.path.join(cls.folder.name, "faultshim.so")


def said(lines):
    """The lines without the fault library's own."""
    return [line for line in lines if not line.startswith("fault injected")]


def failing_reads(env, name, nth):
    """env in which the reads of `name` fail with EIO from the nth on."""
    return quiet_sanitizer(dict(env, LD_PRELOAD=Shim.path(), FAULT_OP="read", FAULT_PATH="/" + name,
                                FAULT_NTH=str(nth), FAULT_TIMES="1000000", FAULT_ERRNO="EIO"))


class NorveskFailedReads(NorveskRun):
    def test_a_file_that_cannot_be_read_is_said_so_with_status_1(self):
        # Files past the 64 KiB the first read takes, so that a later read can fail on its own.
        blocks = list(range(600))
        self.write("image.img", image(1234, blocks))
        points = [(g.USER_WAYPOINT, g.newer_waypoint("WP%04d" % i, 40.0 + i / 100, -122.0, 0, comment="C%d" % i))
                  for i in range(1500)]
        self.write("user.gar", gar_file(145, points))
        self.write("navdata.taw", container(b"wAt.d", 145, [(39, bytes(range(256)))]))
        plain = dict(self.env)
        cases = [
            # switches, file, the read that fails first: checked (1), or listed or sent after the
            # check (2)
            (["-M2", "-D1"], "image.img", 1),
            (["-M2", "-D1"], "image.img", 2),
            (["-M2", "-D2"], "user.gar", 1),
            (["-M2", "-D2"], "user.gar", 2),
            (["-M2", "-D8"], "navdata.taw", 1),
            (["-M3", "-D1"], "user.gar", 1),
            (["-M3", "-D1"], "user.gar", 2),
        ]
        for args, name, nth in cases:
            with self.subTest(args=args, nth=nth):
                for old in ("region_00.bin", "H_usr.gar"):
                    if os.path.exists(self.path(old)):
                        os.remove(self.path(old))
                self.env = failing_reads(plain, name, nth)
                code = self.norvesk(145, *args, "-F" + name)
                self.env = plain
                text = "Cannot read %s: %s" % (name, REASON)
                self.assertEqual(code, 1, "\n".join(self.out) + self.err_text)
                self.assertIn(text, self.out + said(self.err), self.err_text)
                for end in ("Transfer Complete", "Listing Complete"):
                    self.assertNotIn(end, self.out)
                self.assertNotIn("not a recognised Image file", self.err_text)
                self.assertNotIn("does not contain", self.err_text)

        # The same files read whole are sent.
        self.assertEqual(self.norvesk(145, "-M2", "-D2", "-Fuser.gar"), 0, self.err_text)
        self.assertEqual(self.read("H_usr.gar"), self.read("user.gar"))


class CelvaneFailedReads(CelvaneRun):
    def test_an_image_that_cannot_be_read_is_said_so_with_status_1(self):
        self.write("data.img", card_image(974, 1000))
        steps = ["command %d\n" % MODELS["696"], SETUP, setup(self.path("card"), "data.img"), GO]
        plain = dict(self.env)
        self.env = failing_reads(plain, "data.img", 1)
        code = self.celvane(steps)
        self.env = plain
        self.assertEqual(code, 1, self.err_text)
        self.assertEqual(said(self.err), ["Cannot read data.img: %s" % REASON])
        self.assertEqual(self.card_files(), [])
        # Read whole, the same image is copied.
        self.assertEqual(self.celvane(steps), 0, self.err_text)
        self.assertNotEqual(self.card_files(), [])


class WistrelFailedReads(WistrelRun):
    def test_a_listing_whose_reads_fail_is_said_so_with_status_1(self):
        points = [(g.USER_WAYPOINT, g.newer_waypoint("WP%04d" % i, 40.0 + i / 100, -122.0, 0, comment="C%d" % i))
                  for i in range(1500)]
        self.write("user.gar", gar_file(145, points))
        plain = dict(self.env)
        answers = self.write_answers(list_answers("user.gar"))
        for nth in (1, 2):
            with self.subTest(nth=nth):
                self.env = failing_reads(plain, "user.gar", nth)
                code = self.run_headless("wistrel", answers)
                self.env = plain
                self.assertEqual(code, 1, "\n".join(self.out) + self.err_text)
                self.assertIn("Cannot read user.gar: %s" % REASON, self.out + said(self.err), self.err_text)
                self.assertNotIn("Listing Complete", self.out)
        self.assertEqual(self.run_headless("wistrel", answers), 0, self.err_text)


if __name__ == "__main__":
    import unittest
    unittest.main()
