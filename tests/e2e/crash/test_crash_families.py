"""Create ISAM of every family and the 696 generator's Create Image, interrupted and failing:
killed (SIGKILL) at random moments and at the Nth write, and met by EIO and ENOSPC injected with
strace on positioned writes, syncs and renames. After each, the next run of the program finds a
valid database (tests/e2e/checkers/dbcheck.py) that holds the old contents or the new ones whole, the old
image or a whole new one, and nothing left behind by the run that was cut off; a failed write,
sync or rename ends with a non-zero status and a message that names the file and the reason.
Trials per family: DB_CRASH_FAMILY_TRIALS (10) kills, half at random moments and half at the Nth
write; a seeded sample of them, and of the injected faults, with E2E_TRIAL_SAMPLE."""
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import dbcheck
import sections696
import suite
from crash.test_crash import SHIM_SOURCE, comparable, section
from crash.test_kestrane_crash import traced

CRASH_TRIALS = int(os.environ.get("DB_CRASH_FAMILY_TRIALS", "10"))
FAMILIES = ("brondel", "tessily", "sovrick", "dallowen", "fulmaro")
YES = suite.answer("Your ISAM database", "Yes")
# Writes at which a run is killed (a run with fewer writes ends whole).
NTH_WRITES = (1, 2, 3, 5, 8, 13, 21, 40, 80, 150, 300, 600, 1200, 2500, 5000)
# What strace makes fail, and in which call of its kind: syncs, renames and positioned writes.
INJECTED = [
    ("fsync,fdatasync", "EIO", 1), ("fsync,fdatasync", "EIO", 4), ("fsync,fdatasync", "ENOSPC", 12),
    ("rename,renameat,renameat2", "EIO", 1), ("rename,renameat,renameat2", "EIO", 2),
    ("pwrite64,pwritev", "ENOSPC", 1), ("pwrite64,pwritev", "EIO", 40), ("pwrite64,pwritev", "ENOSPC", 400),
]
REASONS = {"EIO": "Input/output error", "ENOSPC": "No space left on device"}


def batch_of(family):
    return suite.EXAMPLE_BATCH_696 if family == "tessily" else suite.EXAMPLE_BATCH


def leftovers(folder):
    """What interrupted runs leave beside the database and the images."""
    return sorted(n for n in os.listdir(folder)
                  if n.startswith(("db50.new-", "db50.tmp-")) or (n.startswith(".") and n.endswith(".tmp")))


class FamilyCrash(suite.TempFolderRun):
    """What the trials share: each family's old and new database and images, made once for a
    class and the families it takes."""
    # Long under the sanitizers on a busy 2-core machine: only a hang reaches this limit.
    ctest_time_limit = 2400
    prefix = "e2e-crash-families-"
    families = FAMILIES

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory(prefix="e2e-crash-families-shared-")
        cls.cases = {}
        for family in suite.chosen(cls.families):
            cls.cases[family] = cls.prepare(family, os.path.join(cls.shared.name, family))

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    @classmethod
    def prepare(cls, family, root):
        """The old database (the first third of the example's lines), the image of the whole
        example, the database a Create ISAM of it gives, and the time that takes."""
        os.makedirs(root)
        with open(batch_of(family), "rb") as f:
            lines = f.read().splitlines(keepends=True)
        with open(os.path.join(root, "part.txt"), "wb") as f:
            f.write(b"".join(lines[: len(lines) // 3]))
        with open(os.path.join(root, "empty.txt"), "wb"):
            pass
        controls = {
            "part.ctl": section(Mode="BatchUpdate", Filename=os.path.join(root, "part.txt")),
            "whole.ctl": section(Mode="BatchUpdate", Filename=batch_of(family)),
            "open.ctl": section(Mode="BatchUpdate", Filename=os.path.join(root, "empty.txt")),
            "isam.ctl": section(Mode="CreateISAM", Filename=os.path.join(root, "new.img")),
            "image.ctl": section(Mode="CreateImage", Filename="out.img", Title="NEW"),
            "old-image.ctl": section(Mode="CreateImage", Filename=os.path.join(root, "old.img"), Title="OLD"),
            "new-image.ctl": section(Mode="CreateImage", Filename=os.path.join(root, "new.img"), Title="NEW"),
        }
        for name, text in controls.items():
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        case = {"root": root, "family": family}
        whole = os.path.join(root, "whole")
        old = os.path.join(root, "old")
        os.makedirs(whole)
        os.makedirs(old)
        for folder in (whole, old):
            if family == "tessily":
                # The carried sections of a 696 image come from files of the database folder.
                sections696.write_section_files(os.path.join(folder, "db50"))
            elif family == "fulmaro":
                # An empty GEO file: the 89 image carries the GEO section.
                os.makedirs(os.path.join(folder, "db50"))
                with open(os.path.join(folder, "db50", "GEO.DAT"), "wb") as f:
                    f.write(b"0<")
        cls.must(case, whole, "whole.ctl")
        cls.must(case, whole, "new-image.ctl")
        cls.must(case, old, "part.ctl")
        cls.must(case, old, "old-image.ctl")
        case["old"] = cls.state(old)
        clean = os.path.join(root, "clean")
        shutil.copytree(old, clean)
        start = time.monotonic()
        cls.must(case, clean, "isam.ctl")
        case["isam_time"] = time.monotonic() - start
        case["new"] = cls.state(clean)
        assert case["new"] != case["old"], family
        # The image a Create Image of the whole example gives, over the old one.
        shutil.copy(os.path.join(root, "old.img"), os.path.join(whole, "out.img"))
        start = time.monotonic()
        cls.must(case, whole, "image.ctl")
        case["image_time"] = time.monotonic() - start
        with open(os.path.join(whole, "out.img"), "rb") as f:
            case["new_images"] = [f.read()]
        with open(os.path.join(root, "old.img"), "rb") as f:
            case["old_image"] = f.read()
        return case

    @classmethod
    def env_for(cls, folder):
        return suite.headless_env(folder)

    @classmethod
    def command(cls, case, control, folder):
        answers = os.path.join(folder, "answers.txt")
        with open(answers, "w") as f:
            f.write(YES)
        return [suite.program(case["family"]), "--headless", "--answers", answers, "-F",
                os.path.join(case["root"], control)]

    @classmethod
    def run_to_end(cls, case, folder, control, env=None, prefix=()):
        env = env or cls.env_for(folder)
        done = subprocess.run(list(prefix) + cls.command(case, control, folder), cwd=folder,
                              env=traced(env) if prefix else env, capture_output=True, timeout=suite.HANG)
        return done.returncode, done.stdout.decode("cp1252", "replace") + done.stderr.decode("cp1252", "replace")

    @classmethod
    def must(cls, case, folder, control):
        code, out = cls.run_to_end(case, folder, control)
        # 4: the run ended whole, with batch lines the family cannot take rejected.
        assert code in (0, 4), "%s %s: %s" % (case["family"], control, out)

    @classmethod
    def state(cls, folder):
        """The database's records, and the bytes of its other files."""
        db = os.path.join(folder, "db50")
        faults, records = dbcheck.check_folder(db)
        files = {}
        for name in sorted(os.listdir(db)):
            if not name.lower().endswith((".dta", ".dtx")):
                with open(os.path.join(db, name), "rb") as f:
                    files[name] = f.read()
        return faults, comparable(records), files

    def trial(self, case, n, image=False):
        folder = self.path("%s-t%d" % (case["family"], n))
        shutil.copytree(os.path.join(case["root"], "whole" if image else "old", "db50"), os.path.join(folder, "db50"))
        if image:
            shutil.copy(os.path.join(case["root"], "old.img"), os.path.join(folder, "out.img"))
        return folder

    def assert_old_or_new(self, case, folder, what):
        """The next run opens the database and clears what the cut-off run left; the database is
        valid and holds the old contents or the new ones."""
        code, out = self.run_to_end(case, folder, "open.ctl")
        self.assertEqual(code, 0, "%s: reopening failed:\n%s" % (what, out))
        self.assertEqual(leftovers(folder), [], what)
        self.assertFalse(suite.live_journal(os.path.join(folder, "db50")), what)
        faults, records, files = self.state(folder)
        self.assertEqual(faults, [], what)
        self.assertIn((faults, records, files), (case["old"], case["new"]), what)

    def new_images(self, case, data):
        """The whole new images `data` may be. An image carries the day it was made: when `data`
        is none of them, the image is made again now (a run past midnight) and joins them."""
        if data not in case["new_images"]:
            folder = self.path("%s-again-%d" % (case["family"], len(case["new_images"])))
            shutil.copytree(os.path.join(case["root"], "whole", "db50"), os.path.join(folder, "db50"))
            shutil.copy(os.path.join(case["root"], "old.img"), os.path.join(folder, "out.img"))
            self.must(case, folder, "image.ctl")
            with open(os.path.join(folder, "out.img"), "rb") as f:
                again = f.read()
            if again not in case["new_images"]:
                case["new_images"].append(again)
            shutil.rmtree(folder)
        return case["new_images"]

    def assert_image_old_or_new(self, case, folder, what):
        with open(os.path.join(folder, "out.img"), "rb") as f:
            data = f.read()
        self.assertTrue(data == case["old_image"] or data in self.new_images(case, data),
                        "%s: out.img is neither image (%d bytes)" % (what, len(data)))

    def assert_old_or_new_image(self, case, folder, what):
        self.assert_image_old_or_new(case, folder, what)
        # The next Create Image removes what the cut-off one left and ends with the new image.
        code, out = self.run_to_end(case, folder, "image.ctl")
        self.assertEqual(code, 0, "%s: the rerun failed:\n%s" % (what, out))
        self.assertEqual(leftovers(folder), [], what)
        with open(os.path.join(folder, "out.img"), "rb") as f:
            data = f.read()
        self.assertIn(data, self.new_images(case, data), what)

    def shim(self):
        built = os.path.join(self.shared.name, "faultshim.so")
        if not os.path.exists(built):
            subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", built, SHIM_SOURCE, "-ldl"], check=True)
        return built

    def kill_trials(self, case, control, run_time, image):
        """Half the trials killed at a random moment, half at the Nth write."""
        rng = random.Random(case["family"] + control)
        moments = [rng.uniform(0, run_time * 1.1) for _ in range(CRASH_TRIALS)]
        for n, moment in suite.sampled(enumerate(moments), case["family"] + control):
            folder = self.trial(case, n, image)
            env = self.env_for(folder)
            if n % 2:
                nth = NTH_WRITES[(n // 2) % len(NTH_WRITES)]
                env.update(LD_PRELOAD=self.shim(), FAULT_OP="write", FAULT_NTH=str(nth), FAULT_KILL="1",
                           FAULT_PATH="out.img" if image else "db50")
                what = "%s %s killed at write %d" % (case["family"], control, nth)
                subprocess.run(self.command(case, control, folder), cwd=folder, env=env, capture_output=True,
                               timeout=suite.HANG)
            else:
                what = "%s %s killed after %.3f s" % (case["family"], control, moment)
                p = subprocess.Popen(self.command(case, control, folder), cwd=folder, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(moment)
                p.send_signal(signal.SIGKILL)
                p.wait()
            if image:
                self.assert_old_or_new_image(case, folder, what)
            else:
                self.assert_old_or_new(case, folder, what)
            shutil.rmtree(folder)



class KilledCreateIsam(FamilyCrash):
    ctest_cases = FAMILIES

    def test_killed_create_isam_leaves_the_old_database_or_the_new_one(self):
        for family, case in self.cases.items():
            with self.subTest(family=family):
                self.kill_trials(case, "isam.ctl", case["isam_time"], False)


class KilledCreateImage(FamilyCrash):
    families = ("tessily",)

    def test_killed_create_image_leaves_the_old_image_or_a_whole_new_one(self):
        case = self.cases["tessily"]
        self.kill_trials(case, "image.ctl", case["image_time"], True)


class FailedCalls(FamilyCrash):
    ctest_cases = FAMILIES

    def test_failed_writes_syncs_and_renames_are_failures_that_lose_nothing(self):
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        runs = [(family, "isam.ctl") for family in self.cases]
        runs += [(family, "image.ctl") for family in ("brondel", "tessily") if family in self.cases]
        n = 0
        for family, control in runs:
            case = self.cases[family]
            image = control == "image.ctl"
            for calls, error, when in suite.sampled(INJECTED, family + control):
                n += 1
                folder = self.trial(case, n, image)
                what = "%s %s: call %d of %s fails with %s" % (family, control, when, calls, error)
                trace = os.path.join(folder, "strace.txt")
                strace = ["strace", "-f", "-qq", "-o", trace, "-e", "trace=" + calls,
                          "-e", "inject=%s:error=%s:when=%d" % (calls, error, when)]
                code, out = self.run_to_end(case, folder, control, prefix=strace)
                with open(trace) as f:
                    injected = "INJECTED" in f.read()
                os.remove(trace)
                if injected:
                    self.assertNotEqual(code, 0, what + "\n" + out)
                    # The file and the reason ("Cannot write X: ...", "Initialisation failed - ...: X: ...").
                    self.assertRegex(out, r"(Cannot write|failed)[^\n]*: %s" % REASONS[error], what + "\n" + out)
                    self.assertNotRegex(out, r"(Image|Database) Complete", what + "\n" + out)
                if image:
                    self.assert_image_old_or_new(case, folder, what)
                else:
                    self.assert_old_or_new(case, folder, what)
                shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
