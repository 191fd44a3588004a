"""The README's commands work as written, from the folder it shows them in: every indented command
line that starts a program from the checkout (`build/bin/...`, `cd run && ...`, `mkdir -p run
&& ...`) runs, in the README's order, in a copy of the checkout's layout (the README, examples/,
the samples the commands name, and build/bin leading to the programs), and ends with status 0;
none leaves anything in the top folder but the run folders it names. A command that needs what
no test has (a unit, a window, a user's own files) is listed below with the reason."""
import os
import re
import shutil
import subprocess
import unittest

import suite

README = os.path.join(suite.SOURCE_DIR, "README.md")
# The checkout's files the commands name, copied to the same place.
SAMPLES = ["examples", "sidedata/flarm/tests/data/data.fln", "sidedata/testsupport/data/vrp51.awp",
           "scripts/make-samples.sh", "tests/e2e/lib/sections696.py"]
COMMAND = re.compile(r"^    ((?:mkdir -p run|cd run|build/bin/)\S*.*)$", re.M)
NOT_RUN = {
    "build/bin/gindral --headless --convert a.fln b.txt --to bfn out.bfn [--version 003c4d] [--force]":
        "a synopsis: optional parts in brackets",
    "build/bin/trevossa [-B] [-P] [-d[N]] [-S <input.awp|.taw>] [-D <output.txt>]": "a synopsis",
    "cd run && ../build/bin/kestrane -VU -r -c US": "a window for a person",
    "cd run && ../build/bin/brondel": "a window for a person",
    "build/bin/wistrel --headless -3P --answers host.txt     # Mode = Host, Port = COM 1": "needs a serial port",
}


def readme_commands():
    with open(README, encoding="utf-8") as f:
        return [m.group(1).rstrip() for m in COMMAND.finditer(f.read())]


class ReadmeCommands(suite.TempFolderRun):
    prefix = "readme-commands-"
    ctest_time_limit = 1200

    def setUp(self):
        super().setUp()
        shutil.copy(README, self.path("README.md"))
        for sample in SAMPLES:
            source = os.path.join(suite.SOURCE_DIR, sample)
            target = self.path(sample)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.isdir(source):
                shutil.copytree(source, target)
            else:
                shutil.copy(source, target)
        os.makedirs(self.path("build"))
        os.symlink(suite.BIN_DIR, self.path("build", "bin"))

    def test_every_command_runs_from_where_the_readme_shows_it(self):
        commands = readme_commands()
        # The skipped commands are still in the README: a changed one runs or is listed again.
        self.assertEqual([c for c in NOT_RUN if c not in commands], [])
        ran = [c for c in commands if c not in NOT_RUN]
        self.assertGreaterEqual(len(ran), 7, ran)
        top = set(os.listdir(self.dir))
        for command in ran:
            with self.subTest(command=command):
                done = subprocess.run(["bash", "-c", command], cwd=self.dir, env=self.env, capture_output=True,
                                      timeout=suite.HANG)
                self.assertEqual(done.returncode, 0, done.stderr.decode("utf-8", "replace"))
        # Only the run folders the commands name are new in the top folder.
        self.assertEqual(sorted(set(os.listdir(self.dir)) - top - {".config"}), ["run", "run-wistrel", "run2", "run696"])
        for name in ("run/puget.img", "run/puget92.img", "run/puget90.img", "run/vrp.txt", "run/apiddiag.txt",
                     "run696/unit.img", "run696/new.img", "run696/sua.txt", "run-wistrel/track.gar"):
            self.assertTrue(os.path.isfile(self.path(name)), name)
        # The samples' runs made what the README says: the 696 image back from its database, the
        # approach idents marked.
        self.assertEqual(self.read("run696/new.img")[:8], self.read("run696/unit.img")[:8])
        self.assertNotEqual(os.path.getsize(self.path("run", "apiddiag.txt")), 0)


if __name__ == "__main__":
    unittest.main()
