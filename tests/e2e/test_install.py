"""`cmake --install --strip` as the README gives it: stripped programs, and the README with what
its commands use, so that a command of the README works in a copy of the installed folder as it
does in the checkout."""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import suite  # noqa: E402

PROGRAMS = ["brondel", "quenmar", "pelmora", "tessily", "sovrick", "dallowen", "fulmaro", "kestrane", "ambrelo",
            "wistrel", "norvesk", "celvane", "trevossa", "gindral"]
DOC = os.path.join("share", "doc", "aerosuite")


def has_debug_info(path):
    """True when the ELF file has a .debug_info section (readelf's section list)."""
    listed = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, text=True, check=True).stdout
    return ".debug_info" in listed


class Install(suite.TempFolderRun):
    prefix = "install-"

    @classmethod
    def setUpClass(cls):
        if not shutil.which("cmake") or not shutil.which("readelf"):
            raise unittest.SkipTest("cmake and readelf are needed")

    def install(self):
        prefix = self.path("prefix")
        build = os.path.dirname(suite.BIN_DIR)
        done = subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--strip"], capture_output=True,
                              text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        return prefix

    def test_stripped_programs_and_the_readme_commands_in_a_copy(self):
        prefix = self.install()
        for name in PROGRAMS:
            with self.subTest(program=name):
                path = os.path.join(prefix, "bin", name)
                self.assertTrue(os.access(path, os.X_OK), path)
                self.assertFalse(has_debug_info(path), path)
        doc = os.path.join(prefix, DOC)
        for name in ["README.md", "platform/ANSWERS.md", "examples/create_image.ctl", "examples/puget_bat.txt",
                     "tests/e2e/img92check.py", "tests/e2e/data/gpx11.xsd"]:
            self.assertTrue(os.path.isfile(os.path.join(doc, name)), name)
        self.assertEqual(os.path.realpath(os.path.join(doc, "build", "bin")),
                         os.path.realpath(os.path.join(prefix, "bin")))

        # The README's commands, run in a copy of the installed folder, as written there.
        copy = self.path("aero")
        shutil.copytree(doc, copy, symlinks=True)
        with open(os.path.join(copy, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        command = "mkdir -p run2 && cd run2 && ../build/bin/pelmora --headless -F ../examples/create_image.ctl"
        self.assertIn(command, readme)
        run = subprocess.run(command, shell=True, cwd=copy, env=self.env, capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertGreater(os.path.getsize(os.path.join(copy, "run2", "puget.img")), 0)
        # A checker the README names, with what it imports: the same records, no output.
        check = subprocess.run([sys.executable, "../tests/e2e/dbcompare.py", "db50", "db50"], cwd=os.path.join(copy, "run2"),
                               capture_output=True, text=True, timeout=120)
        self.assertEqual((check.returncode, check.stdout), (0, ""), check.stderr)


if __name__ == "__main__":
    unittest.main()
