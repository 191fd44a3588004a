"""The command lines as a script meets them. One table of cases, each run by the three
generators headless, with its exit status, what goes to standard output and standard error, and
what the run may create or change (nothing, unless the case says so); and one table of all
fourteen programs: --help, --version, an unknown switch, a switch without its value, a missing
and an unreadable input, each creating nothing in the folder."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import sections696
import suite

GENERATORS = {"brondel": "Brondel", "quenmar": "Quenmar", "pelmora": "Pelmora"}
USAGE = "usage: {p} [--headless] [--answers FILE] [-F FILE] "
BATCH = ["ADD|USR|WPA|N 47~00.000|W122~00.000|FIRST", "ADD|USR|WPB|N 47~01.000|W122~00.000|SECOND",
         "ADD|USR|WPC|N 47~02.000|W122~00.000|THIRD"]


def control(*sections):
    """Control-file lines of the sections (each a list of keyword lines), each closed by GO=1."""
    lines = []
    for section in sections:
        lines += list(section) + ["GO=1"]
    return lines


# name, arguments after --headless, files the folder holds first ({name: lines or bytes, or None
# for a folder}), exit status, standard output (None: empty; else texts that start lines of it,
# in order), standard error (texts that start its lines, in order, after "<program>: "; each
# line starts with the program's name), what may change in the folder (a path prefix; "":
# nothing; None: nothing, in the settings and home folders either), whether standard output is
# a terminal. To a pipe, a progress line is written once.
CASES = [
    ("unknown long switch", ["--frobnicate"], {}, 2, None,
     ["unknown switch '--frobnicate'", USAGE], None, False),
    ("unknown switch", ["-Z"], {}, 2, None, ["unknown switch '-Z'", USAGE], None, False),
    ("switch with text after it", ["-R5"], {}, 2, None, ["unknown switch '-R5'", USAGE], None, False),
    ("misspelt layer option", ["--headles"], {}, 2, None, ["unknown switch '--headles'", USAGE], None, False),
    ("layer option without its value", ["--answers"], {}, 2, None,
     ["--answers needs a file name", USAGE], None, False),
    ("switch without its value", ["-F"], {}, 2, None, ["switch '-F' needs FILE", USAGE], None, False),
    ("answer file that cannot be read", ["--answers", "none.txt"], {}, 2, None,
     ["cannot read answer file none.txt: No such file or directory"], None, False),
    ("a word that is no switch: the -F forgotten", ["load.ctl"],
     {"in.txt": BATCH, "load.ctl": control(["Mode=BatchUpdate", "Filename=in.txt"])}, 2, None,
     ["unexpected argument 'load.ctl'", USAGE], "", False),
    ("control-file value over its limit", ["-F", "c.ctl"],
     {"c.ctl": control(["Mode=BatchUpdate", "Filename=" + "d/" * 128 + "in.txt"])}, 2, None,
     ["Control File value too long: Filename= takes at most 255 characters, this one has 262 (c.ctl line 2)",
      "Control File c.ctl refused: nothing was run"], "", False),
    ("help", ["--help"], {}, 0,
     ["Builds database images of ", "", USAGE, "", "Switches:", "  -F FILE", "  -S[N]", "  -E[N]", "  -T:TITLE", "  -c CC", "  -n NAME", "  -i ICAO",
      "  -d[N]", "  -x[N]", "  -r ", "  -R ", "  -P ", "  -p ", "  -a ", "  -f ", "  -NOTRAINING", "",
      "Options of every program:", "  --headless", "  --answers FILE", "  --help", "  --version", "",
      "Exit statuses:", "  0  ", "  1  ", "  2  ", "  3  "], [], None, False),
    ("version", ["-d", "--version"], {}, 0, ["{P} 5.4.10"], [], None, False),
    ("control file that cannot be opened", ["-F", "missing.ctl"], {}, 1, None,
     ["Cannot open Control File missing.ctl: No such file or directory"], None, False),
    ("control file that is a folder", ["-F", "ctl"], {"ctl": None}, 1, None,
     ["Cannot open Control File ctl: Is a directory"], None, False),
    ("Create Image over a file that is no image", ["-F", "c.ctl"],
     {"db50": None, "notes.img": b"my notes\r\n",
      "c.ctl": control(["Mode=CreateImage", "Filename=notes.img"])}, 3, [],
     ["notes.img exists and is not an image of this unit family: it is not overwritten"], "", False),
    ("misspelt Filename= after an input", ["-F", "c.ctl"],
     {"in.txt": BATCH, "c.ctl": control(["Mode=BatchUpdate", "Filename=in.txt"],
                                        ["Mode=CreateImage", "Filenme=out.img"])}, 2, None,
     ["Unknown Control File Keyword Filenme= (c.ctl line 5)", "Control File c.ctl refused: nothing was run"],
     None, False),
    ("missing Filename= after an input", ["-F", "c.ctl"],
     {"in.txt": BATCH, "c.ctl": control(["Mode=BatchUpdate", "Filename=in.txt"], ["Mode=CreateImage"])}, 3, [],
     ["No Filename= for the image: in.txt, the input of an earlier section, is not overwritten"], "db50/", False),
    ("input that is a folder", ["-F", "c.ctl"],
     {"db50": None, "in": None, "c.ctl": control(["Mode=BatchUpdate", "Filename=in"])}, 1, [],
     ["Cannot open in: Is a directory"], "", False),
    ("65 sections", ["-F", "c.ctl"],
     {"c.ctl": control(*[["Mode=BatchUpdate", "Filename=in.txt"]] * 64) + [""]}, 1, None,
     ["Too many Control File Sections"], None, False),
    ("progress to a pipe: the last text once", ["-F", "c.ctl"],
     {"in.txt": BATCH, "c.ctl": control(["Mode=BatchUpdate", "Filename=in.txt"])}, 0,
     ["", "{BANNER}", "", "You have chosen to update", "from the batch update file", "", "Processing line 3", "",
      "Database Update Complete"], [], "db50/", False),
    # A few redraws a second at most: three quick lines show the first and the last text.
    ("progress to a terminal: rewritten in place", ["-F", "c.ctl"],
     {"in.txt": BATCH, "c.ctl": control(["Mode=BatchUpdate", "Filename=in.txt"])}, 0,
     ["", "{BANNER}", "", "You have chosen to update", "from the batch update file", "",
      "Processing line 1" + suite.REWRITE_LINE + "Processing line 3", "",
      "Database Update Complete"], [], "db50/", True),
]


def snapshot(top):
    """Every file and folder below top: path -> bytes (None for a folder)."""
    found = {}
    for folder, dirs, files in os.walk(top):
        for d in dirs:
            found[os.path.relpath(os.path.join(folder, d), top) + "/"] = None
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as handle:
                found[os.path.relpath(path, top)] = handle.read()
    return found


class SeparateHome(suite.TempFolderRun):
    """Settings and home apart from the working folder."""

    def setUp(self):
        super().setUp()
        # Settings and home apart from the working folder, to see that nothing lands there either.
        self.outside = tempfile.TemporaryDirectory(prefix="command-line-home-")
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.outside.name, "config")
        self.env["HOME"] = os.path.join(self.outside.name, "home")
        os.mkdir(self.env["HOME"])

    def tearDown(self):
        self.outside.cleanup()
        super().tearDown()

    def clear(self):
        for entry in os.listdir(self.dir):
            path = self.path(entry)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)

    def fill(self, files):
        for name, data in files.items():
            if data is None:
                os.makedirs(self.path(name))
            else:
                self.write(name, data)

    def expect_lines(self, got, expected, what):
        """Each expected text starts a line of got, in order, every line of got accounted for
        when the expectation is a whole listing."""
        at = 0
        for text in expected:
            while at < len(got) and not got[at].startswith(text):
                at += 1
            self.assertLess(at, len(got), "%s: no line starting %r in %r" % (what, text, got))
            at += 1



class CommandLines(SeparateHome):
    # Long under the sanitizers on a busy 2-core machine: only a hang reaches this limit.
    ctest_time_limit = 2400
    prefix = "command-line-"

    def test_every_case_with_every_generator(self):
        for case in CASES:
            name, args, files, status, out, err, may_change, terminal = case
            for prog, title in GENERATORS.items():
                with self.subTest(case=name, program=prog):
                    self.clear()
                    self.fill(files)
                    before = snapshot(self.dir)
                    outside_before = snapshot(self.outside.name)
                    banner = " ************* %s 5.4.10 *************" % title
                    fmt = lambda text: text.format(p=prog, P=title, BANNER=banner)
                    code = self.run_headless(prog, args, terminal=terminal)
                    self.assertEqual(code, status, self.err_text)
                    if out is None:
                        self.assertEqual(self.out, [])
                    else:
                        got = self.stdout.decode().split("\n") if terminal else self.out
                        self.expect_lines(got, [fmt(t) for t in out], "standard output")
                    # Every message starts with the program's name; nothing else comes there.
                    err_lines = self.err_text.splitlines()
                    for line in err_lines:
                        self.assertTrue(line.startswith(prog + ": ") or line.startswith("usage: " + prog),
                                        err_lines)
                    self.assertEqual(len(err_lines), len(err), err_lines)
                    self.expect_lines(self.err, [fmt(t) for t in err], "standard error")
                    if not terminal:
                        progress = [line for line in self.out if line.startswith("Processing line")]
                        self.assertLessEqual(len(progress), 1, progress)
                    after = snapshot(self.dir)
                    changed = {p for p in set(before) | set(after) if before.get(p, 0) != after.get(p, 0)}
                    self.assertEqual({p for p in changed if not (may_change and p.startswith(may_change))}, set())
                    if may_change is None:
                        self.assertEqual(snapshot(self.outside.name), outside_before)


README = os.path.join(suite.SOURCE_DIR, "README.md")
GENERATOR_SWITCHES = ["-F", "-S", "-E", "-T", "-c", "-n", "-i", "-d", "-x", "-r", "-R", "-P", "-p", "-a", "-f",
                      "-NOTRAINING"]
NO_SUCH = ": No such file or directory"
IS_FOLDER = ": Is a directory"
WISTREL_SETUP = "Setup Communications"
CELVANE_SETUP = "command 32771\nmatch Setup Transfer\nset Drive = card\nset Filename = %s\npress OK\n"


def answers(text):
    """The files of a case whose run takes answers, and the switches that name them."""
    return {"answers.txt": text.encode()}, ["--answers", "answers.txt"]


def wistrel_list(name):
    return answers(suite.answer(WISTREL_SETUP, "OK", Mode="List", Filename=name))


# Every program: the heading after which the README gives its exit statuses, the switches its
# help must name, a switch without its value (arguments, the message after "<program>: "; None
# when no switch takes one), and a missing and an unreadable input: (files, arguments, status,
# a line of standard error after "<program>: "). A folder stands for a file that cannot be read.
GENERATOR = {"statuses": "Exit statuses, so that a script", "switches": GENERATOR_SWITCHES,
             "no value": (["-F"], "switch '-F' needs FILE"),
             "missing": ({}, ["-F", "missing.ctl"], 1, "Cannot open Control File missing.ctl" + NO_SUCH),
             "unreadable": ({"ctl": None}, ["-F", "ctl"], 1, "Cannot open Control File ctl" + IS_FOLDER)}
PROGRAMS = {
    "brondel": ("Brondel", GENERATOR), "quenmar": ("Quenmar", GENERATOR), "pelmora": ("Pelmora", GENERATOR),
    "tessily": ("Tessily", GENERATOR), "sovrick": ("Sovrick", GENERATOR), "dallowen": ("Dallowen", GENERATOR),
    "fulmaro": ("Fulmaro", GENERATOR),
    "kestrane": ("Kestrane", {
        "statuses": "## Kestrane: browsing", "switches": ["-VLETTER", "-c ID", "-r", "-p", "-d"],
        "no value": (["-c"], "switch '-c' needs ID"),
        # The folder searched when there is no db50 (the folder dialog cancelled headless).
        "missing": ({}, [], 1, "SetupDbdir failed: no folder db50 in {DIR} and none chosen"),
        "unreadable": ({"db50": None, "db50/apts.dta": None}, [], 1,
                       "Cannot open {DIR}/db50/apts.dta for writing" + IS_FOLDER)}),
    "ambrelo": ("Ambrelo", {
        "statuses": "## Ambrelo", "switches": ["-DPATH", "--list FILE"],
        "no value": (["--list"], "switch '--list' needs FILE"),
        "missing": ({}, [], 1, "No database in {DIR}: none of its record files (apts.dta ... rte.dta) is there")}),
    "wistrel": ("Wistrel", {
        "statuses": "## Wistrel", "no value": None,
        "switches": ["-COM", "-d", "-L", "-NEWPCL", "-SERVER", "-AVD", "-90", "-89", "-3P", "-195", "-92", "-295",
                     "-196", "-296", "-96", "-96C", "-396", "-496"],
        "missing": wistrel_list("missing.gar") + (1, "Cannot open missing.gar" + NO_SUCH),
        "unreadable": ({**wistrel_list("gar")[0], "gar": None}, wistrel_list("gar")[1], 1,
                       "Cannot open gar" + IS_FOLDER)}),
    "norvesk": ("Norvesk", {
        "statuses": "## Norvesk", "switches": ["-M", "-D", "-FFILE", "-UD", "-SDAVDB", "-d", "--usb-emulator="],
        "no value": (["-M2", "-D2", "-F"], "switch '-F' needs FILE"),
        "missing": ({}, ["--usb-emulator=145", "-M2", "-D2", "-Fmissing.gar"], 1, "Cannot open missing.gar" + NO_SUCH),
        "unreadable": ({"gar": None}, ["--usb-emulator=145", "-M2", "-D2", "-Fgar"], 1, "Cannot open gar" + IS_FOLDER)}),
    "celvane": ("Celvane", {
        "statuses": "## Celvane", "switches": ["-G3X", "-G3XT", "-d"], "no value": None,
        "missing": ({"card": None, **answers(CELVANE_SETUP % "missing.img")[0]}, ["--answers", "answers.txt"], 1,
                    "Cannot open missing.img" + NO_SUCH),
        "unreadable": ({"card": None, "img": None, **answers(CELVANE_SETUP % "img")[0]}, ["--answers", "answers.txt"],
                       1, "Cannot open img" + IS_FOLDER)}),
    "trevossa": ("Trevossa", {
        "statuses": "## Trevossa", "switches": ["-B", "-D PATH", "-P", "-S PATH", "-d"],
        "no value": (["-S"], "switch '-S' needs PATH"),
        "missing": ({}, ["-S", "missing.awp", "-D", "out.txt"], 1,
                    "Cannot open selected file missing.awp for reading" + NO_SUCH),
        "unreadable": ({"awp": None}, ["-S", "awp", "-D", "out.txt"], 1,
                       "Cannot open selected file awp for reading" + IS_FOLDER)}),
    "gindral": ("Gindral", {
        "statuses": "## Gindral", "switches": ["--list IN", "--convert IN", "--to KIND OUT", "--version HEX6",
                                               "--force", "-d"],
        "no value": (["--list"], "switch '--list' needs IN"),
        "missing": ({}, ["--list", "missing.fln"], 1, "Failed to open file missing.fln" + NO_SUCH),
        "unreadable": ({"fln": None}, ["--list", "fln"], 1, "Failed to open file fln" + IS_FOLDER)}),
}


def readme_statuses(heading):
    """The exit statuses of the first status table after the heading in the README."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    table = re.search(r"\| status \| meaning \|\n\|---\|---\|\n((?:\|.*\|\n)+)", text[text.index(heading):])
    return sorted(int(line.split("|")[1]) for line in table.group(1).splitlines())


class EveryProgram(SeparateHome):
    prefix = "command-line-all-"

    def test_help(self):
        for prog, (title, row) in PROGRAMS.items():
            with self.subTest(program=prog):
                self.assertEqual(self.run_headless(prog, ["--help"]), 0, self.err_text)
                self.assertEqual(self.err_text, "")
                out = self.out
                # One sentence of what the program does, then the usage line.
                self.assertRegex(out[0], r"^[A-Z][^\n]*\.$")
                self.assertEqual(out[1], "")
                self.assertTrue(out[2].startswith("usage: %s [--headless] [--answers FILE]" % prog), out[2])
                for name in row["switches"]:
                    self.assertTrue(any(line.startswith("  " + name) for line in out), (name, out))
                self.expect_lines(out, ["Options of every program:", "  --headless", "  --answers FILE", "  --help",
                                        "  --version", "", "Exit statuses:"], "help")
                # The statuses end the help, as many as the README lists for the program.
                statuses = out[out.index("Exit statuses:") + 1:]
                self.assertTrue(all(re.match(r"  \d  \S", line) for line in statuses), statuses)
                self.assertEqual([int(line.split()[0]) for line in statuses], readme_statuses(row["statuses"]))

    def test_a_working_folder_removed_before_the_start(self):
        # Started in a folder that has been removed: the reason, status 1, nothing made.
        gone = self.path("gone")
        start = 'cd "$1" && rmdir "$1" && shift && exec "$@"'
        for prog in PROGRAMS:
            with self.subTest(program=prog):
                os.makedirs(gone, exist_ok=True)
                before = snapshot(self.dir)
                code = self.run_headless(prog, [], wrapper=("sh", "-c", start, "sh", gone))
                self.assertEqual(code, 1, self.err_text)
                self.assertEqual(self.err, ["Cannot use the working folder: No such file or directory"])
                self.assertEqual(self.out, [])
                self.assertEqual(snapshot(self.dir), {k: v for k, v in before.items() if "gone" not in k})

    def test_version_unknown_switch_and_missing_value(self):
        for prog, (title, row) in PROGRAMS.items():
            usage = "usage: %s [--headless] [--answers FILE] " % prog
            cases = [(["--version"], 0, [], ["%s " % title])]
            cases.append((["-Zq"], 2, ["unknown switch '-Zq'", usage], []))
            if row["no value"]:
                args, text = row["no value"]
                cases.append((args, 2, [text, usage], []))
            for args, status, err, out in cases:
                with self.subTest(program=prog, args=args):
                    self.clear()
                    code = self.run_headless(prog, args)
                    self.assertEqual(code, status, self.err_text)
                    self.assertEqual(len(self.err), len(err), self.err)
                    self.expect_lines(self.err, err, "standard error")
                    self.assertEqual(len(self.out), len(out), self.out)
                    self.expect_lines(self.out, out, "standard output")
                    self.assertEqual(os.listdir(self.dir), [])

    def test_inputs_that_cannot_be_read(self):
        for prog, (title, row) in PROGRAMS.items():
            for kind in ["missing", "unreadable"]:
                if kind not in row:
                    continue
                files, args, status, message = row[kind]
                with self.subTest(program=prog, input=kind):
                    self.clear()
                    self.fill(files)
                    before = snapshot(self.dir)
                    code = self.run_headless(prog, args)
                    self.assertEqual(code, status, self.err_text)
                    self.assertIn(message.format(DIR=os.path.realpath(self.dir)), self.err)
                    for line in self.err_text.splitlines():
                        self.assertTrue(line.startswith(prog + ": "), self.err_text)
                    self.assertEqual(snapshot(self.dir), before)


    def test_one_status_for_an_input_that_cannot_be_read(self):
        # The table above, whose rows the runs check, gives every program the status the README's
        # table of the generators gives "an input that cannot be read".
        with open(README, encoding="utf-8") as f:
            general = re.search(r"^\| (\d) \| [^|\n]*an input that cannot be read", f.read(), re.M)
        self.assertIsNotNone(general)
        statuses = {(prog, kind): row[kind][2] for prog, (title, row) in PROGRAMS.items()
                    for kind in ("missing", "unreadable") if kind in row}
        self.assertEqual(len({prog for prog, kind in statuses}), len(PROGRAMS))
        self.assertEqual({k: v for k, v in statuses.items() if v != int(general.group(1))}, {})

    def test_a_database_folder_the_user_may_not_use_is_named_with_the_reason(self):
        # chmod 000 db50, for a user other than root (root, as nobody, when it can change user).
        argv = [suite.program("kestrane"), "--headless"]
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("root, and no setpriv to run as another user")
            argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + argv
            path = os.path.realpath(self.dir)
            while path != "/":
                path = os.path.dirname(path)
                if not os.stat(path).st_mode & 0o001:
                    self.skipTest("another user cannot reach the scratch folder through " + path)
            for folder in (self.dir, self.outside.name, self.env["HOME"]):
                os.chmod(folder, 0o777)
        os.mkdir(self.path("db50"))
        os.chmod(self.path("db50"), 0)
        done = subprocess.run(argv, cwd=self.dir, env=self.env, capture_output=True, text=True, timeout=suite.HANG)
        os.chmod(self.path("db50"), 0o755)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertRegex(done.stderr, r"^kestrane: Cannot \S+ \S*db50/\S+.*: Permission denied\n")
        self.assertEqual(os.listdir(self.path("db50")), [])


FLARM = os.path.join(suite.SOURCE_DIR, "sidedata", "flarm", "tests", "data", "data.fln")
OBSTACLES = os.path.join(suite.SOURCE_DIR, "sidedata", "testsupport", "data", "obstacles38.awp")
NO_SPACE = "cannot write to standard output: No space left on device"
# Each program's run of its "missing" row written with every value apart from its switch, and
# with every value attached: both give that row's status and message.
FORMS = {
    **{prog: (["-F", "missing.ctl", "-d", "2"], ["-Fmissing.ctl", "-d2"])
       for prog in ["brondel", "quenmar", "pelmora", "tessily", "sovrick", "dallowen", "fulmaro"]},
    "kestrane": (["-V", "U", "-c", "12", "-d", "2"], ["-VU", "-c12", "-d2"]),
    "ambrelo": (["-D", "apidgen.txt"], ["-Dapidgen.txt"]),
    "wistrel": (wistrel_list("missing.gar")[1] + ["-COM", "2", "-d", "2"],
                wistrel_list("missing.gar")[1] + ["-COM2", "-d2"]),
    "norvesk": (["--usb-emulator", "145", "-M", "2", "-D", "2", "-F", "missing.gar"],
                ["--usb-emulator=145", "-M2", "-D2", "-Fmissing.gar"]),
    "celvane": (["--answers", "answers.txt", "-d", "2"], ["--answers", "answers.txt", "-d2"]),
    "trevossa": (["-S", "missing.awp", "-D", "out.txt"], ["-Smissing.awp", "-Dout.txt"]),
    "gindral": (["-d", "2", "--list", "missing.fln"], ["-d2", "--list", "missing.fln"]),
}


class OneSyntax(SeparateHome):
    """What every program does with a word that is no switch, with "--", "-h", a value apart from
    its switch or attached to it, and with a standard output that cannot be written."""
    prefix = "command-line-syntax-"

    def run_case(self, prog, files, args):
        self.clear()
        self.fill(files)
        before = snapshot(self.dir)
        return self.run_headless(prog, args), before

    def test_a_word_that_is_no_switch_is_refused_before_anything_is_made(self):
        for prog in PROGRAMS:
            files, args = PROGRAMS[prog][1]["missing"][:2]
            usage = "usage: %s [--headless] [--answers FILE] " % prog
            for extra, word in ([["load.ctl"], "load.ctl"], [["--", "vrp.awp"], "vrp.awp"], [["--", "--"], "--"]):
                with self.subTest(program=prog, words=extra):
                    # The forgotten -F of an unattended run, with the file there to be read.
                    code, before = self.run_case(prog, {**files, "load.ctl": control(
                        ["Mode=BatchUpdate", "Filename=in.txt"]), "in.txt": BATCH}, args + extra)
                    self.assertEqual(code, 2, self.err_text)
                    self.assertEqual(len(self.err), 2, self.err_text)
                    self.assertEqual(self.err[0], "unexpected argument '%s'" % word)
                    self.assertTrue(self.err[1].startswith(usage), self.err_text)
                    self.assertEqual(snapshot(self.dir), before)
                    self.assertEqual(self.out, [])

    def test_end_of_switches_and_short_help(self):
        for prog, (title, row) in PROGRAMS.items():
            files, args, status, message = row["missing"]
            with self.subTest(program=prog, case="--"):
                code, before = self.run_case(prog, files, args + ["--"])
                self.assertEqual(code, status, self.err_text)
                self.assertIn(message.format(DIR=os.path.realpath(self.dir)), self.err)
                self.assertEqual(snapshot(self.dir), before)
            with self.subTest(program=prog, case="-h"):
                self.clear()
                self.assertEqual(self.run_headless(prog, ["--help"]), 0, self.err_text)
                help_text = self.out
                self.assertEqual(self.run_headless(prog, ["-h"]), 0, self.err_text)
                self.assertEqual(self.out, help_text)
                self.assertEqual(self.err_text, "")

    def test_a_value_apart_from_its_switch_or_attached(self):
        for prog, (apart, attached) in FORMS.items():
            files, _, status, message = PROGRAMS[prog][1]["missing"]
            if prog == "ambrelo":
                status, message = 1, "Cannot open apidgen.txt" + NO_SUCH
                files = {}
            for args in (apart, attached):
                with self.subTest(program=prog, args=args):
                    if prog == "ambrelo":
                        # A database to mark the listing against.
                        self.clear()
                        self.fill({"in.txt": BATCH, "c.ctl": control(["Mode=BatchUpdate", "Filename=in.txt"])})
                        self.assertEqual(self.run_headless("brondel", ["-F", "c.ctl"]), 0, self.err_text)
                        code = self.run_headless(prog, args, cwd=self.path("db50"))
                    else:
                        code, _ = self.run_case(prog, files, args)
                    self.assertEqual(code, status, self.err_text)
                    self.assertTrue(any(message.format(DIR=os.path.realpath(self.dir)) in line for line in self.err),
                                    self.err_text)

    def run_into(self, stdout, prog, args, cwd=None):
        done = subprocess.run([suite.program(prog), "--headless"] + args, cwd=cwd or self.dir, env=self.env,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=suite.HANG)
        return done.returncode, done.stderr.decode("utf-8", "replace")

    def listings(self):
        """Runs that write a listing to standard output: (name, program, arguments, folder)."""
        self.clear()
        self.fill({"c.ctl": control(["Mode=BatchUpdate", "Filename=" + suite.EXAMPLE_BATCH],
                                    ["Mode=CreateImage", "Filename=a.img"]),
                   "l.ctl": control(["Mode=List", "Section=INT", "Filename=a.img"])})
        self.assertEqual(self.run_headless("brondel", ["-F", "c.ctl"], timeout=300), 0, self.err_text)
        runs = [("--help", prog, ["--help"], None) for prog in PROGRAMS]
        runs += [("List", "brondel", ["-F", "l.ctl"], None), ("--list", "gindral", ["--list", FLARM], None),
                 ("--list all", "ambrelo", ["--list", "all"], self.path("db50")),
                 ("-D -", "trevossa", ["-S", OBSTACLES, "-D", "-"], None)]
        return runs

    def test_a_standard_output_that_cannot_be_written(self):
        for name, prog, args, cwd in self.listings():
            with self.subTest(program=prog, run=name, to="/dev/full"):
                with open("/dev/full", "wb") as full:
                    code, err = self.run_into(full, prog, args, cwd)
                self.assertEqual(code, 1, err)
                self.assertIn("%s: %s\n" % (prog, NO_SPACE), err)
            with self.subTest(program=prog, run=name, to="a closed pipe"):
                # A reader that went away ends the output, never the run's success.
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    code, err = self.run_into(write_end, prog, args, cwd)
                finally:
                    os.close(write_end)
                self.assertEqual(code, 0, err)
                self.assertNotIn("standard output", err)


class UnattendedRunsSayWhatFailed(SeparateHome):
    """Unattended generator runs whose work was not done end with a status other than 0 and
    the reason on standard error; a run that did its work ends with 0."""
    prefix = "command-line-runs-"
    ctest_time_limit = 1200

    def image(self, prog, batch, name):
        self.clear()
        if prog == "tessily":
            sections696.write_section_files(self.path("db50"))
        self.fill({"c.ctl": control(["Mode=BatchUpdate", "Filename=" + batch], ["Mode=CreateImage", "Filename=" + name])})
        self.assertEqual(self.run_headless(prog, ["-F", "c.ctl"], timeout=300), 0, self.err_text)

    def run_ctl(self, prog, *sections):
        self.fill({"r.ctl": control(*sections)})
        return self.run_headless(prog, ["-F", "r.ctl"], timeout=300)

    def test_a_damaged_image_is_listed_with_status_3_and_the_reason_on_standard_error(self):
        damages = {
            "cut to 1,000 bytes": lambda data: data[:1000],
            # The last byte of a 696 image belongs to its seal.
            "seal": lambda data: data[:-1] + bytes([data[-1] ^ 0xFF]),
        }
        for prog, batch, damage in [("brondel", suite.EXAMPLE_BATCH, "cut to 1,000 bytes"),
                                    ("tessily", suite.EXAMPLE_BATCH_696, "cut to 1,000 bytes"),
                                    ("tessily", suite.EXAMPLE_BATCH_696, "seal")]:
            with self.subTest(program=prog, damage=damage):
                self.image(prog, batch, "a.img")
                self.write("a.img", damages[damage](self.read("a.img")))
                listed = self.run_ctl(prog, ["Mode=List", "Section=INT", "Filename=a.img"])
                self.assertEqual(listed, 3, self.err_text)
                self.assertGreaterEqual(len(self.err), 1, self.err_text)
                isam = self.run_ctl(prog, ["Mode=CreateISAM", "Filename=a.img"])
                self.assertEqual(isam, 3, self.err_text)

    def test_an_image_named_without_an_extension_is_taken_by_its_contents(self):
        self.image("brondel", suite.EXAMPLE_BATCH, "noextimg")
        self.assertEqual(self.run_ctl("brondel", ["Mode=List", "Section=APT", "Filename=noextimg"]), 0, self.err_text)
        self.assertTrue(any(line.startswith("KSEA") or " KSEA " in line for line in self.out), self.out)
        shutil.rmtree(self.path("db50"))
        self.assertEqual(self.run_ctl("brondel", ["Mode=CreateISAM", "Filename=noextimg"]), 0, self.err_text)
        self.assertTrue(os.path.exists(self.path("db50", "apts.dta")))
        # Not an image: refused with the reason.
        self.write("notes", b"my notes\r\n" * 40)
        self.assertEqual(self.run_ctl("brondel", ["Mode=List", "Section=APT", "Filename=notes"]), 3, self.err_text)
        self.assertEqual(self.err, ["notes is not an Orvanta Image file"])

    def test_a_mode_the_model_does_not_compile_is_done_at_once_and_the_run_goes_on(self):
        self.clear()
        self.fill({"in.txt": BATCH})
        code = self.run_ctl("dallowen", ["Mode=CompileTCC", "Filename=in.txt"],
                            ["Mode=BatchUpdate", "Filename=in.txt"])
        self.assertEqual(code, 0, self.err_text)
        self.assertEqual(self.err, [])
        self.assertTrue(os.path.exists(self.path("db50", "usr.dta")))


if __name__ == "__main__":
    unittest.main()
