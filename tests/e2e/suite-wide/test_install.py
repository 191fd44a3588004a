"""`cmake --install --strip` as the README gives it: stripped programs, and the README with what
its commands use, so that a command of the README works in a copy of the installed folder as it
does in the checkout."""
import os
import shutil
import subprocess
import sys
import unittest

import suite

PROGRAMS = ["brondel", "quenmar", "pelmora", "tessily", "sovrick", "dallowen", "fulmaro", "kestrane", "ambrelo",
            "wistrel", "norvesk", "celvane", "trevossa", "gindral"]
DOC = os.path.join("share", "doc", "aerosuite")


def has_debug_info(path):
    """True when the ELF file has a .debug_info section (readelf's section list)."""
    listed = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, text=True, check=True).stdout
    return ".debug_info" in listed


def needed_libraries(path):
    """The shared libraries the ELF file names as needed (readelf's dynamic section)."""
    listed = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True, check=True).stdout
    return [line.split("[", 1)[1].split("]", 1)[0] for line in listed.splitlines() if "(NEEDED)" in line]


QT_MODULE = os.path.join("lib", suite.QT_MODULE)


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
                # Qt comes with the window backend's module, never with the program itself.
                self.assertEqual([n for n in needed_libraries(path) if "Qt" in n], [], path)
        # The module beside the programs, where they look for it (PREFIX/lib for PREFIX/bin).
        if os.path.exists(os.path.join(os.path.dirname(suite.BIN_DIR), QT_MODULE)):
            module = os.path.join(prefix, QT_MODULE)
            self.assertTrue(os.path.isfile(module), module)
            self.assertFalse(has_debug_info(module), module)
            self.assertTrue(any("Qt6Widgets" in n for n in needed_libraries(module)), module)
        doc = os.path.join(prefix, DOC)
        for name in ["README.md", "platform/ANSWERS.md", "examples/create_image.ctl", "examples/puget_bat.txt",
                     "tests/e2e/checkers/img92check.py", "tests/e2e/data/gpx11.xsd"]:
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
        check = subprocess.run([sys.executable, "../tests/e2e/checkers/dbcompare.py", "db50", "db50"], cwd=os.path.join(copy, "run2"),
                               capture_output=True, text=True, timeout=suite.HANG)
        self.assertEqual((check.returncode, check.stdout), (0, ""), check.stderr)

    def test_a_program_without_its_window_module_says_so_when_it_opens_a_window(self):
        if not os.path.exists(os.path.join(os.path.dirname(suite.BIN_DIR), QT_MODULE)):
            self.skipTest("built without the Qt backend")
        os.makedirs(self.path("moved", "bin"))
        program = self.path("moved", "bin", "pelmora")
        shutil.copy2(os.path.join(suite.BIN_DIR, "pelmora"), program)
        env = dict(self.env, DISPLAY=":99", QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([program], cwd=self.path("moved"), env=env, capture_output=True, text=True, timeout=suite.HANG)
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertIn("Cannot load the window backend: " + self.path("moved", "bin", "..", QT_MODULE), run.stderr)
        self.assertIn("No such file or directory", run.stderr)
        # Headless it needs no module.
        run = subprocess.run([program, "--headless", "--version"], cwd=self.path("moved"), env=env,
                             capture_output=True, text=True, timeout=suite.HANG)
        self.assertEqual(run.returncode, 0, run.stderr)


if __name__ == "__main__":
    unittest.main()
