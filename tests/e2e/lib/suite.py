"""What the end-to-end scenarios share: where the programs and the sources are, answer-file
lines, and a test case that runs the programs headless in a temporary working folder of its own
(settings kept in that folder, no display)."""
import os
import pty
import random
import select
import subprocess
import tempfile
import time
import tty
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# tests/e2e: the scenarios by folder, with lib/, checkers/, data/ and golden/ beside them.
E2E_DIR = os.path.dirname(HERE)
BIN_DIR = os.path.abspath(os.environ.get("SUITE_BIN_DIR", "build/bin"))
TOOLS_DIR = os.path.abspath(os.environ.get("SUITE_TOOLS_DIR", os.path.join(os.path.dirname(BIN_DIR), "tools")))
SOURCE_DIR = os.path.abspath(os.environ.get("SUITE_SOURCE_DIR", os.path.join(E2E_DIR, "..", "..")))
EXAMPLES_DIR = os.path.join(SOURCE_DIR, "examples")
EXAMPLE_BATCH = os.path.join(EXAMPLES_DIR, "puget_bat.txt")
# The same places in the 696 generator's batch fields.
EXAMPLE_BATCH_696 = os.path.join(EXAMPLES_DIR, "puget696_bat.txt")
COMPLETED = "**** Control File Completed ****"
# The GPX 1.1 schema that the suite's GPX files validate against (xmllint --schema).
GPX_SCHEMA = os.path.join(E2E_DIR, "data", "gpx11.xsd")
# The golden files that listings and transfers are compared with.
GOLDEN_DIR = os.path.join(E2E_DIR, "golden")
# What a program writes to a terminal to rewrite its last line in place.
REWRITE_LINE = "\r\x1b[K"
# The limit of a whole program run, or of a wait for a program's event: only a hang reaches it,
# a sanitized build on a slow, busy machine included. Its expiry fails the scenario as a hang.
HANG = 300


def program(name):
    """The path of a built program."""
    return os.path.join(BIN_DIR, name)


QT_MODULE = "libsuite_qt.so"


def qt_backend_built(binary):
    """True when the program can open windows: it names the Qt backend's module, and the module
    is where the program looks for it (its folder's ../lib)."""
    try:
        with open(binary, "rb") as f:
            names = QT_MODULE.encode() in f.read()
    except OSError:
        return False
    return names and os.path.isfile(os.path.join(os.path.dirname(binary), "..", "lib", QT_MODULE))


def headless_env(folder):
    """An environment whose home and settings lie in folder, with no display to reach."""
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, ".config"), HOME=folder)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def window_env(env, folder, display=None, **extra):
    """env for a program in its windows: on the X server display, or on Qt's offscreen platform
    when display is None; its runtime folder is folder (none when folder is None). A sanitizer build's leak checker stays off:
    its tracer has crashed at the exit of a program with Qt's threads and failed a run that was
    sound (the Qt layer's leaks are checked by its own tests, the programs' by the headless runs)."""
    env = dict(env, **extra)
    if folder is None:
        env.pop("XDG_RUNTIME_DIR", None)
    else:
        env["XDG_RUNTIME_DIR"] = folder
    if display is None:
        env.update(DISPLAY=":offscreen", QT_QPA_PLATFORM="offscreen")
    else:
        env["DISPLAY"] = display
        env.pop("QT_QPA_PLATFORM", None)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    return env


def quiet_sanitizer(env, leaks=True):
    """env for a program run with a preloaded library or under strace: a sanitizer build's
    runtime accepts a library loaded before it, and its leak checker (which cannot run under
    ptrace) stays off when leaks is False."""
    options = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0" + ("" if leaks else ":detect_leaks=0")
    return dict(env, ASAN_OPTIONS=options.lstrip(":"))


def validate_gpx(path, cwd=None):
    """xmllint's check of a GPX file against the suite's GPX 1.1 schema, offline."""
    return subprocess.run(["xmllint", "--noout", "--nonet", "--schema", GPX_SCHEMA, path], cwd=cwd,
                          capture_output=True)


def unit_link_format():
    """The name of gpsbabel's format for the units' serial/USB link, taken from gpsbabel's own
    list of formats (tab-separated: kind, modes, name, extension, description)."""
    listed = subprocess.run(["gpsbabel", "-^2"], capture_output=True, text=True, check=True).stdout
    for line in listed.splitlines():
        fields = line.split("\t")
        if len(fields) >= 5 and fields[0] == "serial" and fields[4].endswith(" serial/USB protocol"):
            return fields[2]
    raise RuntimeError("gpsbabel lists no serial/USB protocol format")


def sampled(table, seed):
    """The trials of a table to run: all of them, or with E2E_TRIAL_SAMPLE=k (the sanitizer build)
    a fixed sample of k drawn with the seed, in table order. Make the whole table first (every
    random draw of every trial), so that a trial is the same whether it runs alone or with all."""
    table = list(table)
    k = int(os.environ.get("E2E_TRIAL_SAMPLE", "0"))
    if k <= 0 or k >= len(table):
        return table
    keep = set(random.Random(str(seed)).sample(range(len(table)), k))
    return [t for i, t in enumerate(table) if i in keep]


def chosen(cases):
    """The cases of a class's table that this run takes: the one E2E_CASE names (the CTest entry
    of that case), or all of them."""
    case = os.environ.get("E2E_CASE")
    if not case:
        return list(cases)
    picked = [c for c in cases if str(c) == case]
    if not picked:
        raise ValueError("E2E_CASE=%s is none of %r" % (case, list(cases)))
    return picked


def answer(match, press, **values):
    """One answer of an answer file: the window it matches, the controls it sets (an underscore
    in a keyword stands for a blank) and the button it presses."""
    lines = ["match " + match]
    lines += ["set %s = %s" % (k.replace("_", " "), v) for k, v in values.items()]
    lines.append("press " + press)
    return "\n".join(lines) + "\n"


def live_journal(db):
    """Whether the database folder holds a journal not yet played back: the journal file a
    commit keeps for the next one is spent (its magic cleared)."""
    try:
        with open(os.path.join(db, "journal"), "rb") as f:
            return f.read(8).startswith(b"DBJOURN")
    except FileNotFoundError:
        return False


def without_program_name(name, err_text):
    """The lines of a program's standard error, each without the "name: " that starts the
    program's messages there."""
    prefix = name + ": "
    return [line[len(prefix):] if line.startswith(prefix) else line for line in err_text.splitlines()]


def listed_before_save(stdout, saved_name):
    """The non-empty lines a headless run wrote to standard output (UTF-8) before it said
    'Saved As "saved_name"'."""
    lines = [line for line in stdout.decode("utf-8").splitlines() if line]
    return lines[:lines.index('Saved As "%s"' % saved_name)]


class TempFolderRun(unittest.TestCase):
    """A temporary working folder; the programs run in it headless."""

    prefix = "e2e-"
    # How the programs' standard output and error are decoded.
    output_encoding = "utf-8"

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix=self.prefix)
        self.dir = self.tmp.name
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.dir, ".config"), HOME=self.dir)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        """A file below the folder (its folders made as needed): bytes as they are, a text as
        Windows-1252, a list of lines each ended by CR LF."""
        if isinstance(data, (list, tuple)):
            data = "".join(line + "\r\n" for line in data)
        if isinstance(data, str):
            data = data.encode("cp1252")
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def read(self, *names):
        with open(self.path(*names), "rb") as f:
            return f.read()

    def write_answers(self, answers, name="answers.txt"):
        """Writes the answers (UTF-8) and gives the switches that name the file."""
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write("".join(answers))
        return ["--answers", name]

    def run_headless(self, name, args=(), cwd=None, timeout=HANG, terminal=False, wrapper=()):
        """Runs the program headless in the folder (or in cwd); its output lines are kept in
        self.out, its messages in self.err (each without the "name: " that starts it on
        standard error), all of its standard error as it came in self.err_text. Returns its exit
        code; a run not ended within timeout fails as a hang. With terminal, standard output is a
        terminal and self.out holds every text written, a line rewritten in place included;
        self.stdout keeps the bytes as they came. wrapper (strace and its switches) runs the
        program."""
        argv = [*wrapper, program(name), "--headless", *args]
        try:
            if terminal:
                code, stdout, stderr = self._run_on_terminal(argv, cwd or self.dir, timeout)
            else:
                env = quiet_sanitizer(self.env, leaks=False) if wrapper else self.env
                done = subprocess.run(argv, cwd=cwd or self.dir, env=env, capture_output=True, timeout=timeout)
                code, stdout, stderr = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired:
            self.fail("%s hangs: no end after %d s (%s)" % (name, timeout, " ".join(args)))
        self.stdout = stdout
        text = stdout.decode(self.output_encoding)
        if terminal:
            text = text.replace(REWRITE_LINE, "\n")
        self.out = text.splitlines()
        self.err_text = stderr.decode(self.output_encoding)
        self.err = without_program_name(name, self.err_text)
        return code

    def _run_on_terminal(self, argv, cwd, timeout):
        """Runs argv with standard output on a pseudo-terminal (no line-end translation) and
        standard error in a file; gives the exit code, the output and the error bytes."""
        master, slave = pty.openpty()
        tty.setraw(slave)
        with tempfile.TemporaryFile() as err:
            proc = subprocess.Popen(argv, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL, stdout=slave, stderr=err)
            os.close(slave)
            chunks = []
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], max(0.0, deadline - time.monotonic()))
                if not ready:
                    break
                try:
                    data = os.read(master, 65536)
                except OSError:  # the program closed its end
                    break
                if not data:
                    break
                chunks.append(data)
            os.close(master)
            try:
                code = proc.wait(timeout=max(1.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                proc.kill()
                raise
            err.seek(0)
            return code, b"".join(chunks), err.read()
