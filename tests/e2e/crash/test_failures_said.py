"""Failures at the end of a compilation or a Create Image are failures: a compiled file that
cannot be put in place is never "Compilation Complete", and an image that cannot be synced or
renamed into place ends the run with status 1, the file and the reason said, and the old image
kept."""
import os
import shutil
import subprocess
import tempfile
import unittest

import suite
from crash.test_crash import SHIM_SOURCE

REASONS = {"EIO": "Input/output error", "ENOSPC": "No space left on device"}


class FailuresSaid(suite.TempFolderRun):
    prefix = "e2e-failures-said-"

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory(prefix="e2e-failures-said-shared-")
        cls.shim = os.path.join(cls.shared.name, "faultshim.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", cls.shim, SHIM_SOURCE, "-ldl"], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def brondel(self, folder, sections, **fault):
        os.makedirs(self.path(folder), exist_ok=True)
        lines = []
        for s in sections:
            lines += ["%s=%s" % kv for kv in s.items()] + ["GO=1"]
        self.write(os.path.join(folder, "run.ctl"), lines)
        env = dict(suite.headless_env(self.path(folder)))
        if fault:
            env = suite.quiet_sanitizer(dict(env, LD_PRELOAD=self.shim, **fault))
        done = subprocess.run([suite.program("brondel"), "--headless", "-F", "run.ctl"], cwd=self.path(folder),
                              env=env, capture_output=True, timeout=suite.HANG)
        return done.returncode, done.stdout.decode("cp1252", "replace") + done.stderr.decode("cp1252", "replace")

    def loaded(self, folder, image=False):
        sections = [{"Mode": "BatchUpdate", "Filename": suite.EXAMPLE_BATCH}]
        if image:
            sections.append({"Mode": "CreateImage", "Filename": "out.img"})
        code, out = self.brondel(folder, sections)
        self.assertEqual(code, 0, out)

    def test_a_compiled_file_that_cannot_be_put_in_place_is_not_complete(self):
        for mode, text, final in (("CompileSUA", "puget_sua.txt", "sua.dat"), ("CompileTCC", "puget_tcc.txt", "tcc.dat")):
            with self.subTest(mode):
                folder = mode
                self.loaded(folder)
                code, out = self.brondel(folder, [{"Mode": mode, "Filename": os.path.join(suite.EXAMPLES_DIR, text)}],
                                         FAULT_OP="rename", FAULT_NTH="1", FAULT_ERRNO="EIO", FAULT_PATH=final)
                self.assertIn("fault injected", out)
                self.assertNotEqual(code, 0, out)
                self.assertIn("could not be replaced: Input/output error", out)
                self.assertNotIn("Compilation Complete", out)

    def test_an_image_that_cannot_be_synced_or_renamed_is_a_failure(self):
        for op, error in (("sync", "EIO"), ("sync", "ENOSPC"), ("rename", "EIO")):
            with self.subTest(op=op, error=error):
                folder = "%s-%s" % (op, error)
                self.loaded(folder, image=True)
                with open(self.path(folder, "out.img"), "rb") as f:
                    old = f.read()
                code, out = self.brondel(folder, [{"Mode": "CreateImage", "Filename": "out.img", "Title": "NEW"}],
                                         FAULT_OP=op, FAULT_NTH="1", FAULT_ERRNO=error, FAULT_PATH="out.img")
                self.assertIn("fault injected", out)
                self.assertEqual(code, 1, out)
                self.assertRegex(out, r"Cannot write [^\n]*out\.img[^\n]*: %s" % REASONS[error])
                self.assertNotIn("Image Complete", out)
                with open(self.path(folder, "out.img"), "rb") as f:
                    self.assertEqual(f.read(), old)


if __name__ == "__main__":
    unittest.main()
