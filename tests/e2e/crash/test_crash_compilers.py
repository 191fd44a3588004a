"""The text compilers of every family cut off: Compile AWY, SUA and APR Text of tessily, Compile
SUA, FSS/TCC and APR Text of the older generators, killed (SIGKILL) at the Nth write, sync,
rename and removal of a file of the database folder, and at random moments. After each, the next
start finds a valid database (tests/e2e/checkers/dbcheck.py), no journal left, and each record
file as before the compilation or as a whole one leaves it; the compiled airspace file is the old
one or the new one, and with the records as before, every other file is too (the airway grid
that the airway compilation removes included).
The Nth calls are a sample; DB_CRASH_COMPILER_SWEEP=1 takes every call up to the run's last.
Random kills per compilation: DB_CRASH_COMPILER_TRIALS (2); a seeded sample of all the trials
with E2E_TRIAL_SAMPLE."""
import os
import random
import re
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
from tessily.test_sua696 import TEXT as SUA_TEXT_696

SWEEP = os.environ.get("DB_CRASH_COMPILER_SWEEP") == "1"
RANDOM_TRIALS = int(os.environ.get("DB_CRASH_COMPILER_TRIALS", "2"))
YES = suite.answer("Your ISAM database", "Yes")
OPS = ("write", "sync", "rename", "unlink")
NTH = (1, 2, 3, 5, 9, 17, 40)
SUA_TEXT = os.path.join(suite.EXAMPLES_DIR, "puget_sua.txt")
TCC_TEXT = os.path.join(suite.EXAMPLES_DIR, "puget_tcc.txt")
APR_TEXT = os.path.join(suite.EXAMPLES_DIR, "puget_apr.txt")
GRID = "AWYgrid+.DAT"


def compilations(folder):
    """(family, mode, text, base) of every compilation; the texts of the older families are
    the examples', tessily's airspace text its own and the others the dumps of its image (made
    in `folder`)."""
    older_sua = os.path.join(folder, "sua-older.txt")
    with open(SUA_TEXT, "rb") as f:
        text = f.read()
    with open(older_sua, "wb") as f:
        f.write(text.replace(b"{ADIZ P3}", b"{Unknown Type P3}"))
    out = []
    for family in ("brondel", "pelmora"):
        out += [(family, "CompileSUA", SUA_TEXT, "plain"), (family, "CompileTCC", TCC_TEXT, "plain"),
                (family, "CompileAPR", APR_TEXT, "plain")]
    out += [("quenmar", "CompileSUA", SUA_TEXT, "plain"), ("quenmar", "CompileTCC", TCC_TEXT, "plain"),
            ("sovrick", "CompileSUA", older_sua, "plain"), ("sovrick", "CompileTCC", TCC_TEXT, "plain"),
            ("dallowen", "CompileSUA", older_sua, "plain"),
            ("tessily", "CompileAWY", os.path.join(folder, "awy.all"), "full"),
            ("tessily", "CompileSUA", os.path.join(folder, "sua696.txt"), "plain"),
            ("tessily", "CompileAPR", os.path.join(folder, "apr.all"), "plain")]
    return out


def run(family, folder, sections, env=None):
    with open(os.path.join(folder, "answers.txt"), "w") as f:
        f.write(YES)
    with open(os.path.join(folder, "run.ctl"), "w") as f:
        f.write("".join(section(**s) for s in sections))
    done = subprocess.run([suite.program(family), "--headless", "--answers", "answers.txt", "-F", "run.ctl"],
                          cwd=folder, env=env or suite.headless_env(folder), capture_output=True,
                          timeout=suite.HANG)
    return done.returncode, done.stdout.decode("cp1252", "replace") + done.stderr.decode("cp1252", "replace")


class KilledCompilers(suite.TempFolderRun):
    # Long under the sanitizers on a busy 2-core machine: only a hang reaches this limit.
    ctest_time_limit = 2400
    prefix = "e2e-crash-compilers-"

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory(prefix="e2e-crash-compilers-shared-")
        d = cls.shared.name
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", os.path.join(d, "faultshim.so"), SHIM_SOURCE, "-ldl"],
                       check=True)
        cls.bases = {}
        for family in ("brondel", "pelmora", "quenmar", "sovrick", "dallowen"):
            base = os.path.join(d, family, "plain")
            os.makedirs(base)
            code, out = run(family, base, [dict(Mode="BatchUpdate", Filename=suite.EXAMPLE_BATCH)])
            assert code in (0, 4), out
            cls.bases[family, "plain"] = base
        # Tessily: the batch alone, and with airways and approaches; the texts are the dumps of
        # the second's image, the airway text without its last airway (the compilation changes
        # the airway files).
        plain = os.path.join(d, "tessily", "plain")
        sections696.write_section_files(os.path.join(plain, "db50"))
        code, out = run("tessily", plain, [dict(Mode="BatchUpdate", Filename=suite.EXAMPLE_BATCH_696)])
        assert code == 0, out
        full = os.path.join(d, "tessily", "full")
        shutil.copytree(plain, full)
        subprocess.run([os.path.join(suite.TOOLS_DIR, "add_approaches696"), os.path.join(full, "db50")], check=True)
        # A grid of the airways there: the airway compilation removes it.
        with open(os.path.join(full, "db50", GRID), "wb") as f:
            f.write(b"grid of the old airways")
        work = os.path.join(d, "tessily", "work")
        shutil.copytree(full, work)
        code, out = run("tessily", work, [
            dict(Mode="CreateImage", Filename="a.img"),
            dict(Mode="List", Section="AWY", Filename="a.img", SaveAs=os.path.join(d, "awy.all")),
            dict(Mode="List", Section="APR", Filename="a.img", SaveAs=os.path.join(d, "apr.all"))])
        assert code == 0, out
        with open(os.path.join(d, "awy.all"), "rb") as f:
            lines = f.read().splitlines(keepends=True)
        last = max(i for i, line in enumerate(lines) if line.startswith(b"AWY"))
        assert last > 0
        with open(os.path.join(d, "awy.all"), "wb") as f:
            f.write(b"".join(lines[:last]))
        with open(os.path.join(d, "sua696.txt"), "w") as f:
            f.write(SUA_TEXT_696)
        cls.bases["tessily", "plain"] = plain
        cls.bases["tessily", "full"] = full
        # Each compilation run whole: the state it leaves, and its calls of each kind.
        cls.cases = []
        for family, mode, text, base in compilations(d):
            clean = os.path.join(d, family, mode)
            shutil.copytree(cls.bases[family, base], clean)
            env = suite.quiet_sanitizer(dict(suite.headless_env(clean), LD_PRELOAD=os.path.join(d, "faultshim.so")))
            code, out = run(family, clean, [dict(Mode=mode, Filename=text)], env=env)
            assert code == 0 and "Compilation Complete" in out, "%s %s:\n%s" % (family, mode, out)
            old, new = cls.state(cls.bases[family, base]), cls.state(clean)
            assert old != new, (family, mode)
            assert mode != "CompileAWY" or (GRID.lower() in old and GRID.lower() not in new), (family, mode)
            cls.cases.append({"family": family, "mode": mode, "text": text, "base": cls.bases[family, base],
                              "old": old, "new": new})

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    @staticmethod
    def state(folder):
        """Each record file's records, and the bytes of the other files of the database folder."""
        db = os.path.join(folder, "db50")
        faults, records = dbcheck.check_folder(db)
        assert faults == [], faults
        out = {"records:" + name: values for name, values in comparable(records).items()}
        for name in sorted(os.listdir(db)):
            # A temporary file of a killed write goes when the same file is next written; the
            # journal file stays, spent, from commit to commit (live_journal says it is not live).
            if re.fullmatch(r"\..+\.\d+\.tmp", name) or name == "journal":
                continue
            if not name.lower().endswith((".dta", ".dtx")):
                with open(os.path.join(db, name), "rb") as f:
                    out[name.lower()] = f.read()
        return out

    def assert_old_or_new(self, case, folder, what):
        code, out = run(case["family"], folder, [dict(Mode="BatchUpdate", Filename=os.devnull)])
        self.assertIn(code, (0, 4), "%s: the next start failed:\n%s" % (what, out))
        db = os.path.join(folder, "db50")
        self.assertFalse(suite.live_journal(db), what)
        faults, _ = dbcheck.check_folder(db)
        self.assertEqual(faults, [], what)
        got = self.state(folder)
        # Killed between the compiled file's completion and its replacing the old one: the whole
        # new file waits under its new name (as after a compilation from the setup dialog).
        for key in [k for k in got if k.startswith("new") and k not in case["new"]]:
            self.assertEqual(got.pop(key), case["new"].get(key[3:]), "%s: %s" % (what, key))
        # Each file on its own: the names a compilation adds are committed before its airspace
        # file is put in place.
        self.assertLessEqual(set(got), set(case["old"]) | set(case["new"]), what)
        for key, value in got.items():
            self.assertIn(value, (case["old"].get(key), case["new"].get(key)), "%s: %s" % (what, key))
        # Killed before the commit: the other files too are as they were (none removed or replaced).
        records = lambda state: {k: v for k, v in state.items() if k.startswith("records:")}
        if records(got) == records(case["old"]) != records(case["new"]):
            self.assertEqual(sorted(got), sorted(case["old"]), what)
            self.assertEqual(got, case["old"], what)

    def trials(self, case):
        rng = random.Random(case["family"] + case["mode"])
        nths = range(1, 400) if SWEEP else NTH
        table = [(op, nth) for op in OPS for nth in nths] + [("time", rng.uniform(0, 0.3)) for _ in range(RANDOM_TRIALS)]
        return suite.sampled(table, case["family"] + case["mode"])

    def test_a_compilation_cut_off_anywhere_leaves_the_database_before_or_after_it(self):
        shim = os.path.join(self.shared.name, "faultshim.so")
        for case in self.cases:
            with self.subTest(family=case["family"], mode=case["mode"]):
                for n, (op, when) in enumerate(self.trials(case)):
                    folder = self.path("%s-%s-%d" % (case["family"], case["mode"], n))
                    shutil.copytree(case["base"], folder)
                    sections = [dict(Mode=case["mode"], Filename=case["text"])]
                    if op == "time":
                        what = "%s %s killed after %.3f s" % (case["family"], case["mode"], when)
                        with open(os.path.join(folder, "run.ctl"), "w") as f:
                            f.write("".join(section(**s) for s in sections))
                        with open(os.path.join(folder, "answers.txt"), "w") as f:
                            f.write(YES)
                        p = subprocess.Popen([suite.program(case["family"]), "--headless", "--answers",
                                              "answers.txt", "-F", "run.ctl"], cwd=folder,
                                             env=suite.headless_env(folder), stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)
                        time.sleep(when)
                        p.send_signal(signal.SIGKILL)
                        p.wait()
                    else:
                        what = "%s %s killed at %s %d" % (case["family"], case["mode"], op, when)
                        env = suite.quiet_sanitizer(dict(suite.headless_env(folder), LD_PRELOAD=shim, FAULT_OP=op,
                                                         FAULT_NTH=str(when), FAULT_KILL="1", FAULT_PATH="db50"))
                        code, out = run(case["family"], folder, sections, env=env)
                        if code == 0 and SWEEP:
                            shutil.rmtree(folder)
                            break   # past the run's last call of the kind
                    self.assert_old_or_new(case, folder, what)
                    shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
