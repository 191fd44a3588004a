"""The repository names no unit maker: no tracked file, in its text or its path, holds a word
whose SHA-256 digest (lower case) is one of the digests below, on its own or inside a longer
run of letters.  The check knows the name only by its digest."""
import hashlib
import os
import re
import subprocess
import unittest

from suite import SOURCE_DIR

# Digest and length of the name that nothing in the repository may spell.
FORBIDDEN = ("c25825a1239e67acc75aabee3263a9a301fcef07eb75f8ba06c63d6088eed35e", 6)
LETTERS = re.compile(rb"[a-z]+")


def tracked_files(root):
    """The repository's files: git's list in a checkout, otherwise every file outside the builds."""
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True)
    if listed.returncode == 0 and listed.stdout:
        return [name.decode() for name in listed.stdout.split(b"\0") if name]
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith((".git", "build", "run"))]
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    return found


def naming_runs(texts, digest, length):
    """The runs of letters (lower-cased) among `texts` (bytes) that hold a stretch of `length`
    letters with the given digest, each once."""
    runs = set()
    for text in texts:
        runs.update(LETTERS.findall(text.lower()))
    hits = set()
    for run in runs:
        for i in range(len(run) - length + 1):
            if hashlib.sha256(run[i:i + length]).hexdigest() == digest:
                hits.add(run.decode())
                break
    return hits


def places(root, files, digest, length):
    """Where the name stands: "path" for a file name, "path:line" for a line of a file."""
    found = []
    for name in files:
        if naming_runs([name.encode()], digest, length):
            found.append(name)
        try:
            with open(os.path.join(root, name), "rb") as f:
                data = f.read()
        except OSError:
            continue  # a file listed by git but deleted in the work tree
        lines = data.splitlines()
        if naming_runs([data], digest, length):
            found += ["%s:%d" % (name, n) for n, line in enumerate(lines, 1) if naming_runs([line], digest, length)]
    return found


class RepositoryNames(unittest.TestCase):
    def test_no_tracked_file_names_the_unit_maker(self):
        found = places(SOURCE_DIR, tracked_files(SOURCE_DIR), *FORBIDDEN)
        self.assertEqual(found, [], "the unit maker's name stands in: " + ", ".join(found[:20]))

    def test_the_check_finds_a_name_by_its_digest_anywhere(self):
        word = b"skerry"
        digest = hashlib.sha256(word).hexdigest()
        for text, hit in [(b"a SKERRY here", True), (b"xxSkerryCase", True), (b"sker_ry", False),
                          (b"skerr", False), (b"fileskerry.txt", True), (b"", False)]:
            with self.subTest(text=text):
                self.assertEqual(bool(naming_runs([text], digest, len(word))), hit)


if __name__ == "__main__":
    unittest.main()
