"""Failed writes, syncs and renames of the transfer programs' files, of the batch update and of
the making of the database folder, and failed reads of an image: the Nth write, sync, rename or
read of a chosen file fails with EIO or ENOSPC (tests/e2e/lib/faultshim.c, preloaded). A run that met the fault ends with a non-zero
status and a message that names the file and the system's reason, never with its success text;
nothing is lost: the old file stays or a whole new one is in place, no temporary file or folder
is left behind, and the database opens valid (tests/e2e/checkers/dbcheck.py) and takes the batch again.
Norvesk reads into a file and uploads through its emulated unit; celvane copies to a folder that
stands in for a card.
Faults per case: all of the case's table, or a seeded sample of it with E2E_TRIAL_SAMPLE."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import dbcheck  # noqa: E402
import sections696  # noqa: E402
import suite  # noqa: E402
from transfer.test_celvane import MODELS, SETUP, GO, image as card_image, setup as card_setup  # noqa: E402
from crash.test_crash import SHIM_SOURCE, comparable, section  # noqa: E402
from transfer.test_norvesk import FAST_DELAYS, container, gar_file, waypoints  # noqa: E402

REASONS = {"EIO": "Input/output error", "ENOSPC": "No space left on device"}
# Each fault: the kind of call, the number of that call on the chosen file, the error.
FILE_FAULTS = [("write", 1, "EIO"), ("sync", 1, "ENOSPC"), ("rename", 1, "EIO"), ("sync", 2, "EIO"),
               ("write", 2, "ENOSPC")]


def some(faults):
    """The faults of a table to run: all, or a seeded sample of them (E2E_TRIAL_SAMPLE)."""
    return suite.sampled(faults, repr(faults))


def temporaries(folder):
    """What a cut-off writer leaves: temporary files beside their targets, work folders."""
    found = []
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            if (name.startswith(".") and (name.endswith(".tmp") or "-" in name)) or \
                    name.startswith(("norvesk-", "db50.new-", "db50.tmp-")):
                found.append(os.path.relpath(os.path.join(top, name), folder))
    return sorted(found)


class FaultRun(suite.TempFolderRun):
    ctest_each_test = True
    prefix = "e2e-crash-writers-"

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory(prefix="e2e-crash-writers-shared-")
        cls.shim = os.path.join(cls.shared.name, "faultshim.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", cls.shim, SHIM_SOURCE, "-ldl"], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def faulted(self, folder, argv, op, nth, error, part, env=None):
        """Runs argv in the folder with the fault placed; the status, the output (standard output
        and error) and whether the fault was met."""
        env = dict(env or self.env, LD_PRELOAD=self.shim, FAULT_OP=op, FAULT_NTH=str(nth), FAULT_ERRNO=error,
                   FAULT_PATH=part, TMPDIR=os.path.join(folder, "tmp"))
        # A sanitizer build's runtime accepts the preloaded library before it.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0").lstrip(":")
        os.makedirs(env["TMPDIR"], exist_ok=True)
        done = subprocess.run(argv, cwd=folder, env=env, capture_output=True, timeout=suite.HANG)
        out = done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")
        return done.returncode, out, "fault injected" in out

    def assert_failure_said(self, code, out, error, name, success, what):
        self.assertNotEqual(code, 0, what + "\n" + out)
        self.assertRegex(out, r"%s[^\n]*: %s" % (name, REASONS[error]), what + "\n" + out)
        self.assertNotIn(success, out, what)
        self.assertNotIn("Segmentation", out, what)

    def read_file(self, path):
        with open(path, "rb") as f:
            return f.read()


class NorveskFaults(FaultRun):
    """Reads into a file (user waypoints, a memory region) and the work file of a TAW upload."""

    def case(self, n):
        folder = self.path("n%d" % n)
        os.makedirs(os.path.join(folder, ".config", "Norvesk"))
        with open(os.path.join(folder, ".config", "Norvesk", "norvesk.ini"), "w") as f:
            f.write(FAST_DELAYS)
        return folder

    def norvesk(self, folder, args, answers=""):
        with open(os.path.join(folder, "answers.txt"), "w") as f:
            f.write(answers)
        return [suite.program("norvesk"), "--headless", "--usb-emulator=145", "--answers", "answers.txt"] + args

    def test_a_read_into_a_file_keeps_the_old_file_or_writes_a_whole_new_one(self):
        region = bytes(range(128)) + b"\xff" * 512 + bytes([1] * 100)
        reads = [
            ("waypoints", ["-M1", "-D2", "-Fout.gar"], "", "H_usr.gar", gar_file(145, waypoints(30)), "out.gar"),
            ("region", ["-d1024", "-M1", "-D8", "-Fout.bin"],
             "match User Specified Region\nset Region (Hex) = 27\npress OK\n", "region_27.bin", region, "out.bin"),
        ]
        n = 0
        for kind, args, answers, unit_file, data, target in reads:
            for op, nth, error in some(FILE_FAULTS):
                n += 1
                with self.subTest(read=kind, op=op, nth=nth, error=error):
                    folder = self.case(n)
                    with open(os.path.join(folder, unit_file), "wb") as f:
                        f.write(data)
                    with open(os.path.join(folder, target), "wb") as f:
                        f.write(b"the old file")
                    what = "%s read: %s %d of %s fails with %s" % (kind, op, nth, target, error)
                    # The old file is replaced only after a Yes.
                    answers_yes = answers + "match Are you SURE you want to overwrite\npress Yes\n"
                    code, out, met = self.faulted(folder, self.norvesk(folder, args, answers_yes), op, nth, error,
                                                  target)
                    if met:
                        self.assert_failure_said(code, out, error, target, "Transfer Complete", what)
                    else:
                        self.assertEqual(code, 0, what + "\n" + out)
                    self.assertIn(self.read_file(os.path.join(folder, target)), (b"the old file", data), what)
                    self.assertEqual(temporaries(folder), [], what)

    def test_a_failed_work_file_of_an_upload_ends_it_and_leaves_nothing(self):
        data = bytes(range(256)) + b"\xff" * 128 + bytes([9] * 77)
        for n, error in enumerate(some(sorted(REASONS))):
            with self.subTest(error=error):
                folder = self.case(100 + n)
                with open(os.path.join(folder, "obst.taw"), "wb") as f:
                    f.write(container(b"wAt.d", 145, [(0, b""), (39, data), (12, b"x")]))
                what = "TAW upload: its work file's write fails with %s" % error
                code, out, met = self.faulted(folder, self.norvesk(folder, ["-M2", "-D8", "-Fobst.taw"]), "write",
                                              1, error, "taw.bin")
                self.assertTrue(met, what + "\n" + out)
                self.assert_failure_said(code, out, error, "taw.bin", "Transfer Complete", what)
                self.assertFalse(os.path.exists(os.path.join(folder, "region_27.bin")), what)
                self.assertEqual(temporaries(folder), [], what)


class CelvaneFaults(FaultRun):
    """A copy to the card over an older file of the same name."""

    def test_a_failed_card_write_keeps_the_old_file_or_writes_a_whole_new_one(self):
        data = card_image(974, 300000)
        for n, (op, nth, error) in enumerate(some(FILE_FAULTS + [("write", 3, "EIO")])):
            with self.subTest(op=op, nth=nth, error=error):
                folder = self.path("c%d" % n)
                card = os.path.join(folder, "card")
                os.makedirs(os.path.join(card, "ldr_sys"))
                target = os.path.join(card, "ldr_sys", "avtn_db.bin")
                with open(target, "wb") as f:
                    f.write(b"the old file")
                with open(os.path.join(folder, "data.img"), "wb") as f:
                    f.write(data)
                with open(os.path.join(folder, "answers.txt"), "w") as f:
                    f.write("command %d\n" % MODELS["696"] + SETUP + card_setup(card, "data.img") + GO)
                argv = [suite.program("celvane"), "--headless", "--answers", "answers.txt"]
                what = "card copy: %s %d fails with %s" % (op, nth, error)
                # The file, its temporary and their folder (synced after the rename).
                code, out, met = self.faulted(folder, argv, op, nth, error, "ldr_sys",
                                              env=dict(self.env, HOME=folder,
                                                       XDG_CONFIG_HOME=os.path.join(folder, ".config")))
                if met:
                    self.assert_failure_said(code, out, error, "avtn_db.bin", "Operation Complete", what)
                else:
                    self.assertEqual(code, 0, what + "\n" + out)
                self.assertIn(self.read_file(target), (b"the old file", data), what)
                self.assertEqual(temporaries(folder), [], what)


class DatabaseFaults(FaultRun):
    """The batch update into an existing database, and the database folder made at start-up."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        d = cls.shared.name
        with open(os.path.join(d, "empty.txt"), "wb"):
            pass
        for name, batch in (("batch.ctl", suite.EXAMPLE_BATCH), ("open.ctl", os.path.join(d, "empty.txt"))):
            with open(os.path.join(d, name), "w") as f:
                f.write(section(Mode="BatchUpdate", Filename=batch))
        # The database before the batch, and after it.
        base = os.path.join(d, "base")
        os.makedirs(base)
        cls.brondel(base, "open.ctl")
        cls.old = comparable(cls.checked(base))
        clean = os.path.join(d, "clean")
        shutil.copytree(base, clean)
        cls.brondel(clean, "batch.ctl")
        cls.new = comparable(cls.checked(clean))

    @classmethod
    def command(cls, control):
        return [suite.program("brondel"), "--headless", "-F", os.path.join(cls.shared.name, control)]

    @classmethod
    def brondel(cls, folder, control):
        done = subprocess.run(cls.command(control), cwd=folder, env=suite.headless_env(folder), capture_output=True,
                              timeout=suite.HANG)
        assert done.returncode == 0, done.stderr
        return done

    @classmethod
    def checked(cls, folder):
        faults, records = dbcheck.check_folder(os.path.join(folder, "db50"))
        assert not faults, faults
        return records

    def test_a_failed_batch_update_says_so_and_the_database_takes_it_again(self):
        faults = [("write", 30, "EIO"), ("sync", 1, "ENOSPC"), ("write", 1, "ENOSPC"), ("sync", 5, "EIO")]
        for n, (op, nth, error) in enumerate(some(faults)):
            with self.subTest(op=op, nth=nth, error=error):
                folder = self.path("b%d" % n)
                shutil.copytree(os.path.join(self.shared.name, "base"), folder)
                what = "batch update: %s %d of a database file fails with %s" % (op, nth, error)
                code, out, met = self.faulted(folder, self.command("batch.ctl"), op, nth, error, "db50/",
                                              env=suite.headless_env(folder))
                self.assertTrue(met, what + "\n" + out)
                self.assertEqual(code, 1, what + "\n" + out)
                self.assert_failure_said(code, out, error, r"Cannot write [^\n]*db50/", "Database Update Complete",
                                         what)
                # The next run finds a valid database and the batch, run again, gives its records.
                self.brondel(folder, "open.ctl")
                self.checked(folder)
                self.assertFalse(suite.live_journal(os.path.join(folder, "db50")), what)
                self.brondel(folder, "batch.ctl")
                self.assertEqual(comparable(self.checked(folder)), self.new, what)

    def test_a_database_folder_that_cannot_be_made_is_said_and_leaves_nothing(self):
        # Syncs: each file's, then the folder's (31st).
        faults = [("write", 17, "EIO"), ("sync", 31, "ENOSPC"), ("rename", 1, "EIO"), ("write", 1, "ENOSPC"),
                  ("sync", 1, "EIO")]
        for n, (op, nth, error) in enumerate(some(faults)):
            with self.subTest(op=op, nth=nth, error=error):
                folder = self.path("f%d" % n)
                os.makedirs(folder)
                what = "making db50: %s %d fails with %s" % (op, nth, error)
                code, out, met = self.faulted(folder, self.command("open.ctl"), op, nth, error, "db50",
                                              env=suite.headless_env(folder))
                self.assertTrue(met, what + "\n" + out)
                self.assertEqual(code, 1, what + "\n" + out)
                self.assertRegex(out, r"brondel: [^\n]*db50[^\n]*: %s" % REASONS[error], what + "\n" + out)
                self.assertEqual(temporaries(folder), [], what)
                # No folder, or a whole one (its rename done, the sync of its parent failed).
                if os.path.exists(os.path.join(folder, "db50")):
                    self.assertEqual(comparable(self.checked(folder)), self.old, what)
                self.brondel(folder, "open.ctl")
                self.assertEqual(comparable(self.checked(folder)), self.old, what)

    @unittest.skipIf(os.geteuid() == 0, "root writes into a read-only folder")
    def test_a_folder_that_cannot_be_written_is_said(self):
        folder = self.path("readonly")
        os.makedirs(folder)
        os.chmod(folder, 0o555)
        try:
            done = subprocess.run(self.command("open.ctl"), cwd=folder, env=suite.headless_env(folder),
                                  capture_output=True, timeout=suite.HANG)
        finally:
            os.chmod(folder, 0o755)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr.decode(), r"brondel: [^\n]*%s/db50[^\n]*: Permission denied" % folder)
        self.assertEqual(os.listdir(folder), [])


class ImageReadFaults(FaultRun):
    """Reads of an image that fail: Create ISAM from it, and an unattended Create Image over it
    (which reads it to tell whether it is an image of the family). The failure is said as such,
    not as damage, with status 1; the database and the image stay as they were."""

    FAMILIES = {"brondel": suite.EXAMPLE_BATCH, "tessily": suite.EXAMPLE_BATCH_696}
    # The reads that fail: Create ISAM's type check, its reading of the image's tables (tessily
    # reads the image once, whole, when the operation opens it), and Create Image's look at the
    # file it would replace.
    FAULTS = {"brondel": [("isam.ctl", 1), ("image.ctl", 1), ("isam.ctl", 10), ("isam.ctl", 2)],
              "tessily": [("isam.ctl", 1), ("image.ctl", 1)]}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for family, batch in cls.FAMILIES.items():
            folder = os.path.join(cls.shared.name, family)
            os.makedirs(folder)
            if family == "tessily":
                sections696.write_section_files(os.path.join(folder, "db50"))
            for name, text in (("batch.ctl", section(Mode="BatchUpdate", Filename=batch)),
                               ("image.ctl", section(Mode="CreateImage", Filename="img.img", Title="READ")),
                               ("isam.ctl", section(Mode="CreateISAM", Filename="img.img"))):
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
            for control in ("batch.ctl", "image.ctl"):
                done = cls.generate(family, folder, control)
                assert done.returncode in (0, 4), done.stderr

    @classmethod
    def generate(cls, family, folder, control, env=None):
        with open(os.path.join(folder, "answers.txt"), "w") as f:
            f.write(suite.answer("Your ISAM database", "Yes"))
        argv = [suite.program(family), "--headless", "--answers", "answers.txt", "-F", control]
        return subprocess.run(argv, cwd=folder, env=env or suite.headless_env(folder), capture_output=True,
                              timeout=suite.HANG)

    @staticmethod
    def snapshot(folder):
        out = {}
        for top, dirs, names in os.walk(folder):
            dirs[:] = [d for d in dirs if d != ".config"]
            for n in names:
                if n != "answers.txt":
                    with open(os.path.join(top, n), "rb") as f:
                        out[os.path.relpath(os.path.join(top, n), folder)] = f.read()
        return out

    def test_a_failed_read_of_the_image_is_said_with_its_reason(self):
        n = 0
        for family in self.FAMILIES:
            for control, nth in some(self.FAULTS[family]):
                n += 1
                with self.subTest(family=family, control=control, nth=nth):
                    folder = self.path("r%d" % n)
                    shutil.copytree(os.path.join(self.shared.name, family), folder)
                    before = self.snapshot(folder)
                    what = "%s %s: read %d of the image fails with EIO" % (family, control, nth)
                    argv = [suite.program(family), "--headless", "--answers", "answers.txt", "-F", control]
                    code, out, met = self.faulted(folder, argv, "read", nth, "EIO", "img.img",
                                                  env=suite.headless_env(folder))
                    self.assertTrue(met, what + "\n" + out)
                    self.assertEqual(code, 1, what + "\n" + out)
                    self.assertRegex(out, r"Cannot read [^\n]*img\.img: Input/output error", what + "\n" + out)
                    self.assertNotRegex(out, r"Damaged|damaged|is not an? |refers to|Complete\b", what + "\n" + out)
                    self.assertEqual(self.snapshot(folder), before, what)


if __name__ == "__main__":
    unittest.main()
