#!/usr/bin/env python3
"""The CTest entries of a run that took more than a quarter of their time limit, and the longest
ones: a run's output (ctest's "Test #N: NAME ... Passed  S sec" lines) set beside each entry's
TIMEOUT as the build folder's CTest files declare it.
Usage: test-times.py BUILD_DIR CTEST_OUTPUT [LONGEST]"""
import json
import re
import subprocess
import sys

LINE = re.compile(r"Test +#\d+: (\S+) \.+\**\s*(?:\S.*?)\s+([0-9.]+) sec")


def limits(build):
    listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                            text=True, check=True).stdout
    out = {}
    for test in json.loads(listed)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        out[test["name"]] = float(props.get("TIMEOUT", 1500))
    return out


def main():
    build, output = sys.argv[1], sys.argv[2]
    longest = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    limit = limits(build)
    took = {}
    with open(output, errors="replace") as f:
        for line in f:
            m = LINE.search(line)
            if m and m.group(1) in limit:
                took[m.group(1)] = float(m.group(2))
    over = sorted((t / limit[n], n) for n, t in took.items() if t > limit[n] / 4)
    print("%d entries timed; %d over a quarter of their limit" % (len(took), len(over)))
    for share, name in reversed(over):
        print("  %-90s %7.1f s of %4.0f s (%.0f%%)" % (name, took[name], limit[name], share * 100))
    print("longest:")
    for name in sorted(took, key=took.get, reverse=True)[:longest]:
        print("  %-90s %7.1f s of %4.0f s" % (name, took[name], limit[name]))


if __name__ == "__main__":
    main()
