"""Kestrane's changes under crashes and failed writes: Add, Change and Delete, and the imports of
user waypoints and routes (with their renumbering), killed (SIGKILL) at random moments and at
the Nth write, sync or removal of a database file, and met by EIO and ENOSPC injected into those
calls and into the rename of an export (strace's fault injection). After each, the next opener
finds a valid database (dbcheck.py) holding the records before or after the change, and a failed
run ends with a non-zero status and a message naming the file and the reason. A crashed db50
copied or moved elsewhere recovers in its own folder and leaves every other alone; the viewer
reads without writing.
Trials per case: DB_CRASH_TRIALS (20), DB_FAULT_TRIALS (20); a seeded sample of them with
E2E_TRIAL_SAMPLE."""
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import dbcheck
import garcheck as g
import suite
from crash import test_crash
from crash.test_crash import comparable
from kestrane.test_kestrane_edit import FIXTURE

CRASH_TRIALS = int(os.environ.get("DB_CRASH_TRIALS", "20"))
FAULT_TRIALS = int(os.environ.get("DB_FAULT_TRIALS", "20"))
STRACE = shutil.which("strace")

ROW = 16  # line height of the list windows
IMPORT_USR, IMPORT_RTE = 32818, 32813
# The database calls a kill or a fault is placed on: writes, syncs, the journal's removal.
DB_CALLS = ["pwrite64", "pwritev", "fdatasync", "fsync", "unlink"]
REASONS = {"EIO": "Input/output error", "ENOSPC": "No space left on device"}


def traced(env):
    """The environment of a program run under strace: the leak checker of a sanitizer build
    cannot work under a tracer."""
    return dict(env, ASAN_OPTIONS=(env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"))


def answer(match, press="OK", **values):
    return suite.answer(match, press, **values)


def filtered(ident):
    return "command 32806\n" + answer("Filters Setup", Icao_Filter=ident)


def first_line():
    return "click 20 %d\n" % (ROW // 2)


def usr_import_file(count):
    return g.gar_file(402, [(g.WAYPOINT, g.new_waypoint(9, "IM%05d" % i, 47 + i / 20000.0, -122 - i / 30000.0,
                                                         comment="IMPORTED %d" % i, time=1000 + i))
                            for i in range(count)], 7)


def route_import_file(routes):
    records = []
    for r in range(routes):
        records.append((g.ROUTE_HEADER, ("R%d" % r).encode().ljust(20, b"\0") + b"\0"))
        for w in range(6):
            if w:
                records.append((g.ROUTE_LINK, g.LINK))
            records.append((g.ROUTE_WAYPOINT, g.new_waypoint(9, "RW%02d%02d" % (r, w), 47 + w / 10.0, -122 - r / 10.0)))
    return g.gar_file(402, records, 4)


# Each change: the window it runs in and the answer-file statements that make it.
OPERATIONS = {
    "import USR": ("-VU", "command %d\n" % IMPORT_USR + answer("Import a File of USR Waypoints", "Open",
                                                              File_name="usr.gar")),
    "import RTE": ("-VR", "command %d\n" % IMPORT_RTE + answer("Import a File of Routes", "Open",
                                                              File_name="rte.gar")),
    "add USR": ("-VU", "command 32799\n" + answer("Add or Change USR Waypoint", Identifier="NEW1",
                                                  Latitude="N 47~30.000", Longitude="W122~30.000",
                                                  Name="MY SPOT")),
    "change APT": ("-VA", filtered("KXED") + first_line() + "command 32831\n" +
                   answer("Change a Waypoint", ICAO_Locator_Code="KXE2", Height="120")),
    "delete APT": ("-VA", filtered("KXED") + first_line() + "command 32832\n" + answer("Deletions")),
}


class KestraneRun(suite.TempFolderRun):
    """A base database in a shared folder, and kestrane run on copies of it."""
    prefix = "e2e-kestrane-crash-"
    # Whether setUpClass runs every change once, plainly and traced, for its records, time and
    # database calls.
    measure = False

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory(prefix="e2e-kestrane-crash-shared-")
        d = cls.shared.name
        base = os.path.join(d, "base")
        os.makedirs(base)
        with open(os.path.join(base, "fixture.txt"), "wb") as f:
            f.write(("\r\n".join(FIXTURE) + "\r\n").encode("cp1252"))
        for batch in (suite.EXAMPLE_BATCH, "fixture.txt"):
            with open(os.path.join(base, "load.ctl"), "w") as f:
                f.write("Mode=BatchUpdate\r\nFilename=%s\r\nGO=1\r\n" % batch)
            done = subprocess.run([suite.program("brondel"), "--headless", "-F", "load.ctl"], cwd=base,
                                  env=cls.env_for(base), capture_output=True, timeout=suite.HANG)
            assert done.returncode == 0, done.stderr
        with open(os.path.join(base, "usr.gar"), "wb") as f:
            f.write(usr_import_file(int(os.environ.get("DB_CRASH_WAYPOINTS", "3000"))))
        with open(os.path.join(base, "rte.gar"), "wb") as f:
            f.write(route_import_file(12))
        # The manager's first open makes the files it keeps that the batch did not.
        code, out = cls.kestrane(base, "-VA", "")
        assert code == 0, out
        cls.old = comparable(cls.checked(base))
        cls.new, cls.times, cls.calls = {}, {}, {}
        for name, (window, answers) in OPERATIONS.items() if cls.measure else ():
            folder = os.path.join(d, "clean-" + name.replace(" ", "-"))
            shutil.copytree(base, folder)
            start = time.monotonic()
            code, out = cls.kestrane(folder, window, answers)
            cls.times[name] = time.monotonic() - start
            assert code == 0 and "failed" not in out, out
            cls.new[name] = comparable(cls.checked(folder))
            assert cls.new[name] != cls.old, name
            if STRACE:
                cls.calls[name] = cls.count_calls(base, window, answers)

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    # A run's settings kept in its folder, without a display; a database checked for faults.
    env_for = test_crash.DatabaseSurvives.env_for
    checked = test_crash.DatabaseSurvives.checked

    @classmethod
    def command(cls, folder, window, answers):
        with open(os.path.join(folder, "answers.txt"), "w", encoding="utf-8") as f:
            f.write(answers)
        with open(os.path.join(folder, "drive.txt"), "w") as f:
            f.write("close\n")
        return [suite.program("kestrane"), "--headless", window, "--answers", "answers.txt"]

    @classmethod
    def kestrane(cls, folder, window, answers, prefix=()):
        argv = list(prefix) + cls.command(folder, window, answers)
        env = dict(cls.env_for(folder), SUITE_QT_DRIVE=os.path.join(folder, "drive.txt"))
        done = subprocess.run(argv, cwd=folder, env=traced(env) if prefix else env, capture_output=True,
                              timeout=suite.HANG)
        return done.returncode, done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")

    @staticmethod
    def traced_paths(folder):
        """strace's -P switches for every file of the database folder, its journal and the folder."""
        db = os.path.join(folder, "db50")
        paths = [db, os.path.join(db, "journal")] + [os.path.join(db, n) for n in sorted(os.listdir(db))]
        return [a for p in dict.fromkeys(paths) for a in ("-P", p)]

    @classmethod
    def strace(cls, folder, log, calls, inject=None):
        argv = [STRACE, "-f", "-qq", "-o", log, "-e", "trace=" + ",".join(calls)] + cls.traced_paths(folder)
        return argv + (["-e", "inject=" + inject] if inject else []) + ["--"]

    @classmethod
    def count_calls(cls, base, window, answers):
        """How often the change makes each database call, from a traced clean run."""
        folder = os.path.join(cls.shared.name, "counted")
        shutil.copytree(base, folder)
        log = os.path.join(folder, "calls.log")
        code, out = cls.kestrane(folder, window, answers, cls.strace(folder, log, DB_CALLS))
        assert code == 0, out
        with open(log) as f:
            text = f.read()
        shutil.rmtree(folder)
        return {c: len(re.findall(r"\b%s\(" % c, text)) for c in DB_CALLS}

    def trial_folder(self, n):
        folder = self.path("t%s" % n)
        shutil.copytree(os.path.join(self.shared.name, "base"), folder)
        return folder

    @staticmethod
    def journal(folder):
        path = os.path.join(folder, "upd_bat.txt")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def reopen_and_check(self, folder, name, what):
        """The next opener (kestrane) finds a valid database with the old or the new records; with
        the old ones, the change journal tells no change either."""
        journal = self.journal(folder)
        code, out = self.kestrane(folder, "-VA", "")
        self.assertEqual(code, 0, "%s: reopening failed:\n%s" % (what, out))
        faults, records = dbcheck.check_folder(os.path.join(folder, "db50"))
        self.assertEqual(faults, [], what)
        self.assertFalse(suite.live_journal(os.path.join(folder, "db50")), what)
        self.assertIn(comparable(records), [self.old, self.new[name]], what)
        if comparable(records) == self.old:
            self.assertEqual(journal, self.journal(os.path.join(self.shared.name, "base")), what)


class KestraneSurvives(KestraneRun):
    # Long under the sanitizers on a busy 2-core machine: only a hang reaches this limit.
    ctest_time_limit = 2400
    measure = True
    # Each kind of interruption has a table of trials of its own.
    ctest_each_test = True

    def test_killed_at_random_moments(self):
        rng = random.Random(42)
        trials = []
        for _ in range(CRASH_TRIALS):
            name = rng.choice(sorted(OPERATIONS))
            trials.append((name, rng.uniform(0, self.times[name] * 1.1)))
        for n, (name, moment) in suite.sampled(enumerate(trials), "moments"):
            window, answers = OPERATIONS[name]
            folder = self.trial_folder(n)
            what = "%s killed after %.3f s (trial %d)" % (name, moment, n)
            env = dict(self.env_for(folder), SUITE_QT_DRIVE=os.path.join(folder, "drive.txt"))
            p = subprocess.Popen(self.command(folder, window, answers), cwd=folder, env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(moment)
            p.send_signal(signal.SIGKILL)
            p.wait()
            self.reopen_and_check(folder, name, what)
            shutil.rmtree(folder)

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_killed_at_the_nth_database_call(self):
        """Every change killed at a write, sync or removal it makes: before the journal is whole
        the old records stay, after it the next opener plays it back, after its removal the new
        records stand."""
        rng = random.Random(7)
        trials = [self.placed(rng) for _ in range(CRASH_TRIALS)]
        for n, (name, call, nth) in suite.sampled(enumerate(trials), "kills"):
            folder = self.trial_folder(n)
            what = "%s killed at %s number %d (trial %d)" % (name, call, nth, n)
            self.run_placed(folder, name, call, "signal=SIGKILL:when=%d" % nth)
            self.reopen_and_check(folder, name, what)
            shutil.rmtree(folder)

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_injected_write_sync_and_removal_errors(self):
        """EIO or ENOSPC on the Nth write, sync or removal of a database file: a run that met it
        ends with status 1 and "Cannot write" naming a database file and the reason; nothing is
        lost."""
        rng = random.Random(13)
        trials = [self.placed(rng) + (rng.choice(sorted(REASONS)),) for _ in range(FAULT_TRIALS)]
        for n, (name, call, nth, error) in suite.sampled(enumerate(trials), "faults"):
            folder = self.trial_folder(n)
            what = "%s: %s number %d fails with %s (trial %d)" % (name, call, nth, error, n)
            code, out, injected = self.run_placed(folder, name, call, "error=%s:when=%d" % (error, nth))
            self.assertNotIn("Segmentation", out, what)
            if injected:
                self.assertEqual(code, 1, what + "\n" + out)
                self.assertRegex(out, r"kestrane: Cannot write [^\n]*db50[^\n]*: %s" % REASONS[error], what)
            else:   # a call of a helper thread, counted apart
                self.assertEqual(code, 0, what + "\n" + out)
            self.reopen_and_check(folder, name, what)
            shutil.rmtree(folder)

    def placed(self, rng):
        """A change, one of the database calls it makes and the number of that call."""
        name = rng.choice(sorted(OPERATIONS))
        calls = {c: k for c, k in self.calls[name].items() if k > 0}
        call = rng.choice(sorted(calls))
        return name, call, rng.randint(1, calls[call])

    def run_placed(self, folder, name, call, tamper):
        """Runs the change with strace tampering with the call; the status, the output and
        whether the tampering happened."""
        window, answers = OPERATIONS[name]
        log = os.path.join(folder, "strace.log")
        code, out = self.kestrane(folder, window, answers,
                                  self.strace(folder, log, [call], "%s:%s" % (call, tamper)))
        with open(log) as f:
            return code, out, "INJECTED" in f.read()

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_a_journal_line_that_cannot_reach_the_disk_is_said(self):
        """The change stands; the change journal that could not take its line ends the run with
        status 1 and the file and the reason."""
        for call, error in (("fsync", "EIO"), ("write", "ENOSPC")):
            folder = self.trial_folder("journal-" + call)
            journal = os.path.join(folder, "upd_bat.txt")
            if not os.path.exists(journal):
                open(journal, "wb").close()
            window, answers = OPERATIONS["add USR"]
            log = os.path.join(folder, "strace.log")
            code, out = self.kestrane(folder, window, answers,
                                      [STRACE, "-f", "-qq", "-o", log, "-e", "trace=" + call, "-P", journal,
                                       "-e", "inject=%s:error=%s:when=1" % (call, error), "--"])
            self.assertEqual(code, 1, out)
            self.assertIn("kestrane: Cannot write upd_bat.txt: %s" % REASONS[error], out)
            faults, records = dbcheck.check_folder(os.path.join(folder, "db50"))
            self.assertEqual(faults, [])
            self.assertEqual(comparable(records), self.new["add USR"], call)

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_failed_rename_of_an_export_keeps_the_old_file(self):
        for error in sorted(REASONS):
            folder = self.trial_folder(error)
            with open(os.path.join(folder, "out.gar"), "wb") as f:
                f.write(b"old file")
            answers = "command 32819\n" + answer("Select GPS Type", Required_Format="396/496/696")
            answers += answer("Export a File of USR Waypoints", "Save", File_name="out.gar")
            answers += answer("already exists", "Yes")
            log = os.path.join(folder, "strace.log")
            code, out = self.kestrane(folder, "-VU", answers,
                                      [STRACE, "-f", "-qq", "-o", log, "-e", "trace=rename,renameat,renameat2",
                                       "-e", "inject=rename,renameat,renameat2:error=%s:when=1" % error, "--"])
            self.assertEqual(code, 1, out)
            self.assertRegex(out, r"kestrane: Cannot write [^\n]*out\.gar: %s" % REASONS[error])
            with open(os.path.join(folder, "out.gar"), "rb") as f:
                self.assertEqual(f.read(), b"old file")
            self.assertEqual([n for n in os.listdir(folder) if n.endswith(".tmp")], [])


class JournalLineKept(KestraneRun):
    """A change killed at the first write of its change journal line, after its commit: the
    next start appends the line the commit kept, and a change killed before its commit tells
    none."""

    @staticmethod
    def told(journal):
        return [line for line in journal.split(b"\r\n") if line and not line.startswith(b"//")]

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_a_change_killed_after_its_commit_keeps_its_journal_line(self):
        for name in ("add USR", "change APT", "delete APT"):
            with self.subTest(name):
                window, answers = OPERATIONS[name]
                clean = self.trial_folder("clean-" + name.replace(" ", "-"))
                code, out = self.kestrane(clean, window, answers)
                self.assertEqual(code, 0, out)
                self.assertNotEqual(self.told(self.journal(clean)), [], name)
                folder = self.trial_folder("killed-" + name.replace(" ", "-"))
                journal = os.path.join(folder, "upd_bat.txt")
                if not os.path.exists(journal):
                    open(journal, "wb").close()
                code, out = self.kestrane(folder, window, answers,
                                          [STRACE, "-f", "-qq", "-o", os.path.join(folder, "strace.log"),
                                           "-e", "trace=write", "-P", journal,
                                           "-e", "inject=write:signal=SIGKILL:when=1", "--"])
                self.assertEqual(code, -signal.SIGKILL, out)
                code, out = self.kestrane(folder, "-VA", "")
                self.assertEqual(code, 0, out)
                self.assertEqual(comparable(self.checked(folder)), comparable(self.checked(clean)), name)
                self.assertEqual(self.told(self.journal(folder)), self.told(self.journal(clean)), name)
                # Told once: a further start appends nothing.
                code, out = self.kestrane(folder, "-VA", "")
                self.assertEqual(self.told(self.journal(folder)), self.told(self.journal(clean)), name)


class CrashedFolderElsewhere(KestraneRun):
    """A db50 whose import was killed after its journal was synced and before its files were
    written (or at the write that marks the journal spent): its journal is live, and the import,
    committed once the journal was synced, comes back whole."""

    def crashed(self, call="pwritev", name="usr.dta"):
        folder = self.trial_folder(0)
        window, answers = OPERATIONS["import USR"]
        log = os.path.join(folder, "strace.log")
        db = os.path.join(folder, "db50")
        argv = [STRACE, "-f", "-qq", "-o", log, "-e", "trace=" + call, "-P", os.path.join(db, name),
                "-e", "inject=%s:signal=SIGKILL:when=1" % call, "--"]
        self.kestrane(folder, window, answers, argv)
        self.assertTrue(suite.live_journal(db))
        return folder

    @staticmethod
    def snapshot(folder):
        out = {}
        for root, _, names in os.walk(folder):
            for n in names:
                with open(os.path.join(root, n), "rb") as f:
                    out[os.path.relpath(os.path.join(root, n), folder)] = f.read()
        return out

    def records(self, db):
        faults, records = dbcheck.check_folder(db)
        self.assertEqual(faults, [])
        self.assertFalse(suite.live_journal(db))
        return comparable(records)

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_copied_and_moved_folders_recover_in_place(self):
        original = self.crashed()
        before = self.snapshot(original)
        # A copy opened by the viewer: the copy is recovered, the original untouched.
        copy = self.path("copy")
        shutil.copytree(original, copy)
        code = self.run_headless("ambrelo", ["--list", "usr"], cwd=os.path.join(copy, "db50"))
        self.assertEqual(code, 0, self.err_text)
        imported = self.records(os.path.join(copy, "db50"))
        self.assertNotEqual(imported, self.old)
        self.assertIn(b"IM00000\x00", imported["usr"])
        self.assertEqual(self.snapshot(original), before)
        # The original moved elsewhere and opened by the manager.
        moved = self.path("moved")
        os.rename(original, moved)
        code, out = self.kestrane(moved, "-VA", "")
        self.assertEqual(code, 0, out)
        self.assertEqual(self.records(os.path.join(moved, "db50")), imported)

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_a_journal_left_after_its_commit_keeps_the_commit(self):
        """Killed as it marks spent the journal of a commit whose files are synced (as a crash of
        the machine leaves a mark that had not reached the disk): the next opener finds the files
        whole and keeps the import, the viewer of a copy as well."""
        original = self.crashed("pwrite64", "journal")
        copy = self.path("copy")
        shutil.copytree(original, copy)
        code, out = self.kestrane(original, "-VA", "")
        self.assertEqual(code, 0, out)
        imported = self.records(os.path.join(original, "db50"))
        self.assertNotEqual(imported, self.old)
        self.assertIn(b"IM00000\x00", imported["usr"])
        code = self.run_headless("ambrelo", ["--list", "usr"], cwd=os.path.join(copy, "db50"))
        self.assertEqual(code, 0, self.err_text)
        self.assertEqual(self.records(os.path.join(copy, "db50")), imported)

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_the_viewer_that_cannot_play_the_journal_back_says_so(self):
        folder = self.crashed()
        db = os.path.join(folder, "db50")
        before = self.snapshot(folder)
        trace = [STRACE, "-f", "-qq", "-o", self.path("viewer.log"), "-e", "trace=pwrite64",
                 "-P", os.path.join(db, "usr.dta"), "-e", "inject=pwrite64:error=EROFS", "--"]
        argv = trace + [suite.program("ambrelo"), "--headless", "--list", "usr"]
        done = subprocess.run(argv, cwd=db, env=traced(self.env), capture_output=True, timeout=suite.HANG)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("ambrelo: Sorry, Database needs recovery (./journal: Read-only file system)",
                      done.stderr.decode())
        self.assertEqual(self.snapshot(folder), before)

    def test_the_viewer_never_makes_or_rebuilds_an_index(self):
        """A usr.dtx whose first index is not made, or missing beside records: the viewer reports
        the damage and changes nothing (a writer's open rebuilds it)."""
        for case in ("descriptor cleared", "index file missing"):
            folder = self.trial_folder(case.replace(" ", "-"))
            db = os.path.join(folder, "db50")
            dtx = os.path.join(db, "usr.dtx")
            if case == "descriptor cleared":
                with open(dtx, "r+b") as f:
                    f.seek(16 + 8)
                    f.write(struct.pack("<i", 0))
            else:
                os.remove(dtx)
            before = self.snapshot(folder)
            code = self.run_headless("ambrelo", ["--list", "usr"], cwd=db)
            self.assertEqual(code, 1, case)
            self.assertTrue(any(e.startswith("Error: File Damaged") and "usr.dtx" in e for e in self.err),
                            (case, self.err))
            self.assertEqual(self.snapshot(folder), before, case)


if __name__ == "__main__":
    unittest.main()
