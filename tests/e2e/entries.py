"""Writes the CTest entries of the end-to-end scenarios as CMake calls, one
suite_e2e_entry(NAME FILE SELECTOR TIME_LIMIT CASE) a line.

An entry runs one test method of a scenario file (e2e.<file>.<class>.<method>), or, for a class
whose tests share what its setUpClass makes, the whole class (e2e.<file>.<class>); so a long file
is many short entries that run side by side, each with its own time limit. A class says how it is
cut and what it expects by attributes of its own (inherited like any other):
  ctest_each_test = True    an entry per test method even so, for classes whose methods are long
                  = False   one entry for the class even without a setUpClass
  ctest_cases = ("a", ...)  an entry per case of the class's table (suffix .<case>); the entry's
                            E2E_CASE names it and suite.chosen() gives the class that case alone
  ctest_time_limit = 1200   the entry's time limit in seconds (default 1200): what only a hang
                            reaches, a sanitized build on a busy 2-core machine included
Usage: entries.py OUTPUT SCENARIO..."""
import importlib.util
import os
import sys
import unittest

DEFAULT_TIME_LIMIT = 1200


def load(path):
    name = "e2e_entries_" + os.path.splitext(os.path.basename(path))[0]
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def tests_of(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from tests_of(item)
        else:
            yield item


def shares_class_setup(cls):
    """True when a class of the scenarios (not unittest's own) gives the class a setUpClass."""
    return any("setUpClass" in vars(c) for c in cls.__mro__ if c is not unittest.TestCase)


def entries(path):
    """(name, selector, time limit, case) of every entry of one scenario file, in file order."""
    stem = os.path.splitext(os.path.basename(path))[0]
    module = load(path)
    by_class = {}
    for test in tests_of(unittest.TestLoader().loadTestsFromModule(module)):
        if isinstance(test, unittest.loader._FailedTest):
            raise SystemExit("%s: %s" % (path, test._exception))
        by_class.setdefault(type(test), []).append(test._testMethodName)
    for cls, methods in by_class.items():
        # The name the scenario's own unittest.main() finds the class by.
        name = next((n for n, v in vars(module).items() if v is cls), None)
        if name is None:
            raise SystemExit("%s: test class %s is not reachable by name" % (path, cls.__qualname__))
        limit = int(getattr(cls, "ctest_time_limit", DEFAULT_TIME_LIMIT))
        cases = [str(c) for c in getattr(cls, "ctest_cases", ())] or [""]
        each_test = getattr(cls, "ctest_each_test", None)
        if each_test is None:
            each_test = not shares_class_setup(cls)
        selectors = ["%s.%s" % (name, m) for m in methods] if each_test else [name]
        for selector in selectors:
            for case in cases:
                entry = "e2e.%s.%s" % (stem, selector) + ("." + case if case else "")
                yield entry, selector, limit, case


def main():
    output, scenarios = sys.argv[1], sys.argv[2:]
    lines = []
    seen = set()
    for path in scenarios:
        for name, selector, limit, case in entries(path):
            if name in seen:
                raise SystemExit("two end-to-end entries named %s" % name)
            seen.add(name)
            lines.append('suite_e2e_entry("%s" "%s" "%s" %d "%s")\n' % (name, path, selector, limit, case))
    text = "".join(lines)
    old = None
    if os.path.exists(output):
        with open(output) as f:
            old = f.read()
    if text != old:
        with open(output, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
