"""Outputs that replace a file through a temporary one reach the disk before they take its name:
the FLARM converter's and the obstacle program's files are synced before the rename (strace shows
the order, each call with its file), and a sync or rename that fails (EIO or ENOSPC injected)
ends with status 1, leaves the old file as it was and no temporary file."""
import os
import re
import shutil
import subprocess
import unittest

import suite

STRACE = shutil.which("strace")
FLARM = os.path.join(suite.SOURCE_DIR, "sidedata", "flarm", "tests", "data", "data.fln")
OBSTACLES = os.path.join(suite.SOURCE_DIR, "sidedata", "testsupport", "data", "obstacles38.awp")
# Each writer: its arguments, the file it makes.
WRITERS = {
    "gindral": (["--answers", "yes.txt", "--convert", FLARM, "--to", "winpilot", "out.fln"], "out.fln"),
    "trevossa": (["-S", OBSTACLES, "-D", "out.txt", "-P"], "out.txt"),
}
CALLS = "fsync,fdatasync,rename,renameat,renameat2"


@unittest.skipUnless(STRACE, "strace is not installed")
class OutputsSyncedBeforeRename(suite.TempFolderRun):
    prefix = "e2e-output-sync-"

    def setUp(self):
        super().setUp()
        self.write_answers([suite.answer("Are you sure you want to overwrite", "Yes")], "yes.txt")

    def traced(self, program, args, inject=None):
        """Runs the program under strace; its status and the calls it made."""
        log = self.path("strace.log")
        trace = [STRACE, "-f", "-qq", "-y", "-o", log, "-e", "trace=" + CALLS]
        if inject:
            trace += ["-e", "inject=" + inject]
        env = dict(self.env, ASAN_OPTIONS=(self.env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"))
        done = subprocess.run(trace + ["--", suite.program(program), "--headless"] + args, cwd=self.dir, env=env,
                              capture_output=True, timeout=suite.HANG)
        with open(log) as f:
            return done, f.read()

    def test_synced_then_renamed(self):
        for program, (args, output) in WRITERS.items():
            with self.subTest(program=program):
                done, calls = self.traced(program, args)
                self.assertEqual(done.returncode, 0, done.stderr)
                renamed = re.search(r'rename\w*\([^"]*"(?:[^"]*/)?([^"/]+)", [^"]*"(?:[^"]*/)?%s"' % re.escape(output),
                                    calls)
                self.assertTrue(renamed, calls)
                synced = re.search(r"f(data)?sync\(\d+<[^>]*/%s>\) = 0" % re.escape(renamed.group(1)), calls)
                self.assertTrue(synced and synced.start() < renamed.start(), calls)

    def test_failed_sync_or_rename_keeps_the_old_file(self):
        for program, (args, output) in WRITERS.items():
            done, _ = self.traced(program, args)
            self.assertEqual(done.returncode, 0, done.stderr)
            old = self.read(output)
            for call in ("fsync", "rename"):
                for error in ("EIO", "ENOSPC"):
                    with self.subTest(program=program, call=call, error=error):
                        done, calls = self.traced(program, args, "%s:error=%s:when=1" % (call, error))
                        self.assertIn("(INJECTED)", calls)
                        self.assertEqual(done.returncode, 1, done.stderr)
                        self.assertEqual(self.read(output), old)
                        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".tmp")], [])


if __name__ == "__main__":
    unittest.main()
