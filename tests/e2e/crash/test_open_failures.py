"""Record files that cannot be made or opened (tests/e2e/lib/faultshim.c, preloaded: the opens of
one file fail with EIO, ENOSPC or EACCES from a chosen one on), and databases the generators
refuse. Create ISAM of every family, with each record file's making in the new folder and its
opening failing in turn, ends with a non-zero status and a message that names the file and the
system's reason, and leaves the old database or the whole new one; the first start, whose
database folder cannot be made, names the file and the reason and leaves nothing behind. A
refusal names the folder (a database in use) or the file (another version) and is no success.
Trials per family: all, or a seeded sample with E2E_TRIAL_SAMPLE."""
import fcntl
import os
import shutil
import subprocess
import unittest

import suite
from crash.test_crash_families import FAMILIES, FamilyCrash, leftovers

ALL_FAMILIES = FAMILIES + ("quenmar", "pelmora")
RECORD_FILES = ("apts", "country", "freq3", "ints", "names", "ndbs", "rwy3", "vors", "usr", "restr", "appr",
                "lwpt", "awys", "awps", "rte")
REASONS = {"EIO": "Input/output error", "ENOSPC": "No space left on device", "EACCES": "Permission denied"}
ERRORS = ("ENOSPC", "EIO", "EACCES")
# Which open of the file starts to fail, when its making is not the one chosen.
OPEN_NTH = (1, 2, 3, 4, 6)


def trials():
    """Per record file: its making in the new folder fails, and its opening from some open on;
    the errors and extensions taken in turn."""
    table = []
    for i, name in enumerate(RECORD_FILES):
        ext = ("dta", "dtx")[i % 2]
        table.append(("%s.%s" % (name, ext), True, 1, ERRORS[i % 3]))
        table.append(("%s.%s" % (name, ("dtx", "dta")[i % 2]), False, OPEN_NTH[i % len(OPEN_NTH)],
                      ERRORS[(i + 1) % 3]))
    return table


def faults(shim, env, name, create, nth, error):
    """The environment in which the opens of `name` fail with `error` from the nth on (only the
    ones that may create it, with `create`)."""
    env = dict(env, LD_PRELOAD=shim, FAULT_OP="open", FAULT_PATH="/" + name, FAULT_NTH=str(nth),
               FAULT_TIMES="1000000", FAULT_ERRNO=error, FAULT_CREATE="1" if create else "0")
    # A sanitizer build's runtime accepts the preloaded library before it.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0").lstrip(":")
    return env


class OpenFailures(FamilyCrash):
    ctest_cases = ALL_FAMILIES
    families = ALL_FAMILIES
    prefix = "e2e-open-failures-"

    def assert_said(self, code, out, name, error, what):
        self.assertNotEqual(code, 0, what + "\n" + out)
        self.assertRegex(out, r"%s[^\n]*: %s" % (name.replace(".", r"\."), REASONS[error]), what + "\n" + out)
        self.assertNotIn("Database Complete", out, what)
        self.assertNotIn("Segmentation", out, what)

    def test_create_isam_names_a_record_file_it_cannot_make_or_open_and_loses_nothing(self):
        for family, case in self.cases.items():
            for n, (name, create, nth, error) in enumerate(suite.sampled(trials(), family)):
                with self.subTest(family=family, file=name, create=create, nth=nth, error=error):
                    folder = self.trial(case, n)
                    what = "%s Create ISAM: %s of %s fails with %s" % (
                        family, "its making" if create else "open %d on" % nth, name, error)
                    code, out = self.run_to_end(case, folder, "isam.ctl",
                                                env=faults(self.shim(), self.env_for(folder), name, create, nth, error))
                    if "fault injected" in out:
                        self.assert_said(code, out, name, error, what)
                    self.assert_old_or_new(case, folder, what)
                    if code != 0:
                        self.assertEqual(self.state(folder), case["old"], what)
                    shutil.rmtree(folder)

    def test_a_first_start_that_cannot_make_a_record_file_names_it_and_leaves_nothing(self):
        for family, case in self.cases.items():
            for n, (name, _, _, error) in enumerate(suite.sampled(trials()[::2], family + "start")):
                with self.subTest(family=family, file=name, error=error):
                    folder = self.path("%s-start-%d" % (family, n))
                    os.makedirs(folder)
                    what = "%s first start: the making of %s fails with %s" % (family, name, error)
                    code, out = self.run_to_end(case, folder, "open.ctl",
                                                env=faults(self.shim(), self.env_for(folder), name, True, 1, error))
                    self.assertIn("fault injected", out, what)
                    self.assertEqual(code, 1, what + "\n" + out)
                    self.assertRegex(out, r"Cannot make ISAM database folder: [^\n]*/db50: %s: %s" % (
                        name.replace(".", r"\."), REASONS[error]), what + "\n" + out)
                    self.assertEqual(leftovers(folder), [], what)
                    self.assertFalse(os.path.exists(os.path.join(folder, "db50")), what)
                    # The next start makes the folder.
                    code, out = self.run_to_end(case, folder, "open.ctl")
                    self.assertEqual(code, 0, what + "\n" + out)
                    shutil.rmtree(folder)


class Refusals(FamilyCrash):
    """A database held by another program, of another version, or whose record file the
    system refuses to open: no operation runs, the message names the folder or the file."""
    families = ("brondel", "tessily")

    def test_a_refused_database_is_named_and_no_success(self):
        for family, case in self.cases.items():
            folder = self.trial(case, 0)
            db = os.path.join(folder, "db50")
            with self.subTest(family=family, refusal="in use"):
                fd = os.open(os.path.join(db, "ints.dta"), os.O_RDWR)
                try:
                    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    code, out = self.run_to_end(case, folder, "open.ctl")
                finally:
                    os.close(fd)
                self.assertEqual(code, 3, out)
                self.assertIn("Sorry, Database in Use: %s" % db, out)
            with self.subTest(family=family, refusal="permission"):
                # The system refuses the open though the file's permissions allow it.
                env = faults(self.shim(), self.env_for(folder), "ints.dta", False, 1, "EACCES")
                code, out = self.run_to_end(case, folder, "open.ctl", env=env)
                self.assertEqual(code, 1, out)
                self.assertIn("Cannot open %s/ints.dta for writing: Permission denied" % db, out)
                self.assertNotIn("in Use", out)
            with self.subTest(family=family, refusal="version"):
                with open(os.path.join(db, "ints.dta"), "r+b") as f:
                    f.seek(1020)
                    f.write(b"1")
                code, out = self.run_to_end(case, folder, "open.ctl")
                self.assertEqual(code, 3, out)
                self.assertIn("Sorry, your ISAM db version is incorrect: %s/ints.dta" % db, out)
            shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
