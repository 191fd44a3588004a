"""Listings of an image whose reads fail (tests/e2e/lib/faultshim.c, preloaded): whichever read of
the image a List makes fails with EIO, the run says "Cannot read FILE: Input/output error" and
ends with status 1, lists none of the image's records and writes no Save As dump; it never ends
with status 0 on a short listing or a listing of names and records made of the zeros the read
left behind."""
import os
import unittest

from generators.test_listing import SECTIONS, sample_image
from suite import COMPLETED, TempFolderRun, quiet_sanitizer
from transfer.test_failed_reads import Shim, said

REASON = "Input/output error"
# Far more reads than a List of the sample image makes: the sweep ends at the first read number
# that no run reaches.
MOST_READS = 400


class ListingFailedReads(TempFolderRun):
    prefix = "listing-failed-reads-"
    output_encoding = "cp1252"

    def list_with_failed_read(self, section, nth, save_as):
        """One List of the section (and its Save As) with the nth read of the image failing."""
        lines = ["Mode=List", "Section=%s" % section, "Filename=sample.img"]
        if save_as:
            lines.append("SaveAs=%s" % save_as)
        self.write("list.ctl", "\r\n".join(lines + ["GO=1"]) + "\r\n")
        plain = self.env
        # Only the nth read fails: the reads after it succeed, so nothing but the check of each
        # read can tell that the listing is built on a failed one.
        self.env = quiet_sanitizer(dict(plain, LD_PRELOAD=Shim.path(), FAULT_OP="read", FAULT_PATH="/sample.img",
                                        FAULT_NTH=str(nth), FAULT_ERRNO="EIO"))
        try:
            code = self.run_headless("brondel", ["-F", "list.ctl"])
        finally:
            self.env = plain
        return code

    def test_every_read_of_a_list_that_fails_ends_the_run_with_status_1(self):
        writer, data = sample_image(fss=True, sua=True)
        self.write("sample.img", data)
        # A dump of the point sections and one of a section of its own.
        dumps = {"APT": "points.all", "SUA": "areas.all"}
        text = "Cannot read sample.img: %s" % REASON
        for section in SECTIONS:
            save_as = dumps.get(section)
            reached = 0
            for nth in range(1, MOST_READS):
                if save_as and os.path.exists(self.path(save_as)):
                    os.remove(self.path(save_as))
                code = self.list_with_failed_read(section, nth, save_as)
                if "fault injected" not in self.err_text:
                    # No read of this number: the List read fewer; it lists as usual.
                    self.assertEqual(code, 0, "%s: %s" % (section, self.err_text))
                    self.assertIn(COMPLETED, self.out)
                    break
                reached = nth
                what = "%s: read %d of the image fails\n%s\n%s" % (section, nth, "\n".join(self.out),
                                                                   self.err_text)
                with self.subTest(section=section, nth=nth):
                    self.assertEqual(code, 1, what)
                    self.assertIn(text, self.out + said(self.err), what)
                    self.assertNotIn(COMPLETED, self.out, what)
                    self.assertFalse([line for line in self.out if line.startswith(section + " ")], what)
                    for damage in ("name ptr", "Damaged", "No Matching Items"):
                        self.assertFalse([line for line in self.out if damage in line], what)
                    if save_as:
                        self.assertFalse(os.path.exists(self.path(save_as)), what)
            # The sweep met every read of the List: reads were failed, and it stopped short of
            # its bound.
            self.assertGreater(reached, 2, section)
            self.assertLess(reached, MOST_READS - 1, section)


if __name__ == "__main__":
    unittest.main()
