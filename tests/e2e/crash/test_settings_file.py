"""A program's settings file is written under a temporary name, synced and renamed; the folder
is synced after the rename, so that a crash of the machine cannot lose the new name."""
import os
import re
import shutil
import subprocess
import unittest

import suite

STRACE = shutil.which("strace")


class SettingsFile(suite.TempFolderRun):
    prefix = "e2e-settings-file-"

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_the_folder_is_synced_after_the_settings_file_is_renamed(self):
        self.write("load.ctl", ["Mode=BatchUpdate", "Filename=" + suite.EXAMPLE_BATCH, "GO=1"])
        self.assertEqual(self.run_headless("brondel", ["-F", "load.ctl"]), 0, self.err)
        self.write("answers.txt", [])
        self.write("drive.txt", ["close"])
        env = suite.quiet_sanitizer(dict(suite.headless_env(self.dir), SUITE_QT_DRIVE=self.path("drive.txt")),
                                    leaks=False)
        log = self.path("strace.log")
        done = subprocess.run([STRACE, "-f", "-qq", "-y", "-o", log, "-e", "trace=rename,renameat,renameat2,fsync",
                               suite.program("kestrane"), "--headless", "-VA", "--answers", "answers.txt"],
                              cwd=self.dir, env=env, capture_output=True, timeout=suite.HANG)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(log) as f:
            calls = f.read().splitlines()
        renamed = [i for i, line in enumerate(calls) if re.search(r'rename\w*\(.*\.ini"\) = 0', line)]
        self.assertTrue(renamed, calls)
        folder = os.path.dirname(re.search(r'"([^"]*\.ini)"\) = 0', calls[renamed[-1]]).group(1))
        synced = [line for line in calls[renamed[-1] + 1:] if "fsync(" in line and "<%s>" % folder in line]
        self.assertTrue(synced, calls)


if __name__ == "__main__":
    unittest.main()
