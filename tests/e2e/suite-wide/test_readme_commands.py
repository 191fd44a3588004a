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
SAMPLES = ["examples", "sidedata/flarm/tests/data/data.fln", "sidedata/testsupport/data/vrp51.awp"]
COMMAND = re.compile(r"^    ((?:mkdir -p run|cd run|build/bin/)\S*.*)$", re.M)
NOT_RUN = {
    "build/bin/tessily --headless -F isam.ctl && build/bin/tessily --headless -F image.ctl":
        "needs an image read from a 696 unit (unit.img)",
    "build/bin/tessily --headless -X -F list.ctl -SUAT MOA": "needs an image read from a 696 unit (unit.img)",
    "build/bin/gindral --headless --convert a.fln b.txt --to bfn out.bfn [--version 003c4d] [--force]":
        "a synopsis: optional parts in brackets",
    "build/bin/trevossa [-B] [-P] [-d[N]] [-S <input.awp|.taw>] [-D <output.txt>]": "a synopsis",
    "cd run/db50 && ../../build/bin/ambrelo --headless -Dsub/apidgen.txt": "needs the user's approach listing",
    "cd run && ../build/bin/kestrane -VU -r -c US": "a window for a person",
    "cd run && ../build/bin/brondel": "a window for a person",
    "build/bin/wistrel --headless --answers list.txt": "needs the user's answer file and GAR file",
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
        self.assertEqual(sorted(set(os.listdir(self.dir)) - top - {".config"}), ["run", "run2"])
        for name in ("puget.img", "puget92.img", "puget90.img", "vrp.txt"):
            self.assertTrue(os.path.isfile(self.path("run", name)), name)


if __name__ == "__main__":
    unittest.main()
