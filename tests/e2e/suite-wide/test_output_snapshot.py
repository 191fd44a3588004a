"""Every file the image generators make from the bundled example (databases, images, listings,
dumps and the programs' own output) stays byte for byte what the stored digests say.

scripts/snapshot-outputs.sh writes the files; golden/output_snapshot.sha256 holds one digest per
file. After a change that is meant to alter an output, rewrite the digests with
UPDATE_SNAPSHOT=1 and say why in the commit."""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

from suite import BIN_DIR, GOLDEN_DIR, SOURCE_DIR

DIGESTS = os.path.join(GOLDEN_DIR, "output_snapshot.sha256")
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "snapshot-outputs.sh")


def digests(folder):
    lines = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            # The database's journal file stays from commit to commit, spent: scratch of the
            # transactions (it carries a nonce), not an output.
            if name == "journal" and os.path.basename(root).startswith("db50"):
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            lines.append(f"{digest}  {os.path.relpath(path, folder)}\n")
    return sorted(lines, key=lambda line: line[66:])


class OutputSnapshotTest(unittest.TestCase):
    # Long under the sanitizers on a busy 2-core machine: only a hang reaches this limit.
    ctest_time_limit = 2400

    @unittest.skipUnless(shutil.which("faketime"), "needs faketime: images carry the day they were made")
    def test_outputs_match_the_stored_digests(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "snapshot")
            run = subprocess.run(["bash", SCRIPT, BIN_DIR, out], capture_output=True, text=True, timeout=500)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            # The example copy is input, not output.
            shutil.rmtree(os.path.join(out, "examples"))
            got = digests(out)
        if os.environ.get("UPDATE_SNAPSHOT") == "1":
            with open(DIGESTS, "w") as f:
                f.writelines(got)
            return
        with open(DIGESTS) as f:
            want = f.readlines()
        if got != want:
            old = {line[66:]: line[:64] for line in want}
            new = {line[66:]: line[:64] for line in got}
            changed = sorted(n.strip() for n in old.keys() | new.keys() if old.get(n) != new.get(n))
            self.fail(f"{len(changed)} outputs differ from {DIGESTS}:\n  " + "\n  ".join(changed[:40]))


if __name__ == "__main__":
    unittest.main()
