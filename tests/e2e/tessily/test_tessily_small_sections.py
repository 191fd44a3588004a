"""Tessily's section files with sections of 0 to 4 bytes: Create Image lays them out next to one
another and next to the sections it builds from the database, Create ISAM gives back each block
with its own section's bytes and no more, wherever it lies (last of its file, last of the image,
before a section of the database), and the image made again is the same byte for byte."""
import os
import unittest

import img696check
import sections696
import suite
from tessily.test_tessily import TessilyRun

block, end, pos, pattern = sections696.block, sections696.end_block, sections696.pos, sections696.pattern
LENGTH_WORD = len(b"HDR+_03|0|0|0|208<") + 248   # the image length in HDR+.DAT's header bytes


def small_files(shift):
    """The seven files with every plain block 0 to 4 bytes long, the lengths going round from
    `shift` in file order, so that each length falls in every place as `shift` goes from 0 to 4.
    An empty block has no records (its section gets start 0) or, every other time, three records
    of size 0 (its section shares the start of the one after it). The airspace shapes' block holds
    only the 3 bytes before the section, with no airspace records pointing into it."""
    state = {"n": shift, "empties": 0}

    def plain(name, section):
        length = state["n"] % 5
        state["n"] += 1
        if length == 0:
            state["empties"] += 1
            if state["empties"] % 2 == 0:
                return block(name, pos(section), 3, 0, b"")
        return block(name, pos(section), length, 1, pattern(section, length))

    sta = sections696.static_section() + b"".join(plain("STA+", s) for s in (75, 100, 44, 76, 28))
    tcc = (plain("TCC+", 30) + sections696.fss_records() + plain("TCC+", 36) + plain("TCC+", 35)
           + plain("TCC+", 34) + plain("TCC+", 32) + plain("TCC+", 31) + sections696.tcc_records())
    sua = (block("SUA+", pos(41), 0, 1, pattern(41, 3)) + plain("SUA+", 38) + plain("SUA+", 37)
           + block("SUA+", pos(39), 0, 30, b"") + block("SUA+", pos(40), 0, 27, b"") + plain("SUA+", 69))
    return {
        "HDR+.DAT": block("HDR+", 0, 0, 0, sections696.header_bytes()) + end("HDR+"),
        "STA+.DAT": sta + end("STA+"),
        "NAM2+.DAT": plain("NAM2+", 87) + end("NAM2+"),
        "TCC+.DAT": tcc + end("TCC+"),
        "SUA+.DAT": sua + end("SUA+"),
        "ODDS+.DAT": b"".join(plain("ODDS+", s) for s in sections696.ODDS) + end("ODDS+"),
        "TRL+.DAT": plain("TRL+", 66) + end("TRL+"),
    }


def without_length_word(files):
    """The files with the image length that Create ISAM takes from the image blanked."""
    hdr = files["HDR+.DAT"]
    return dict(files, **{"HDR+.DAT": hdr[:LENGTH_WORD] + b"\0" * 4 + hdr[LENGTH_WORD + 4:]})


class SmallSections(TessilyRun):
    """Each case on an empty database (the sections of the files one after another) and on the
    bundled example (the files' sections between those of the database: STA+'s last before the
    country table, NAM2+ before the approach IDs, ODDS+'s last before the FSS/TCC sections,
    SUA+'s last before the airways, the trailer last of the image)."""

    def round_trip(self, batch):
        for shift in range(5):
            with self.subTest(shift=shift):
                folder = self.path("db50")
                if os.path.isdir(folder):
                    for name in os.listdir(folder):
                        os.remove(os.path.join(folder, name))
                files = small_files(shift)
                os.makedirs(folder, exist_ok=True)
                for name, data in files.items():
                    self.write(os.path.join("db50", name), data)
                steps = ([{"Mode": "BatchUpdate", "Filename": batch}] if batch else []) + \
                    [{"Mode": "CreateImage", "Filename": "a.img"}]
                self.assertEqual(self.run_sections(steps, switches=["-NCD"]), 0, self.err)
                a = self.assert_sound("a.img")
                # Every block's bytes at its section's start in the image.
                entries = img696check.directory(a)
                for name, data in files.items():
                    for _, position, count, size, payload in img696check.section_blocks(data):
                        section = (position - 512) // 8
                        if section <= 0 or section in img696check.RECORD_SECTIONS:
                            continue
                        start = entries[section][0]
                        begin = start - 3 if section == 41 else start
                        self.assertEqual(a[begin:begin + len(payload)], payload, (name, section))

                os.rename(self.path("a.img"), self.path("keep.img"))
                self.assertEqual(self.run_sections([{"Mode": "CreateISAM", "Filename": "keep.img"},
                                                    {"Mode": "CreateImage", "Filename": "b.img"}],
                                                   switches=["-NCD"]), 0, self.err)
                back = without_length_word({name: self.read("db50", name) for name in files})
                for name, data in without_length_word(files).items():
                    self.assertEqual(back[name], data, name)
                self.assertEqual(self.read("b.img"), a)
                os.remove(self.path("keep.img"))
                os.remove(self.path("b.img"))

    def test_empty_database(self):
        self.round_trip(None)

    def test_example_database(self):
        self.round_trip(suite.EXAMPLE_BATCH_696)


if __name__ == "__main__":
    unittest.main()
