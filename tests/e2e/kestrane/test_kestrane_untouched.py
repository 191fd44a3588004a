"""Kestrane changes only what the user changed, on both database forms, and its journal carries
every change to another copy of the database.

- Sweep: every airport, runway, frequency, intersection, NDB, VOR, user waypoint and route title
  of a database has its Change dialog opened and OK pressed with no field touched; the record
  files stay byte for byte as they were, the journal holds a line for each change, and that
  journal replayed by the batch update of the database form's own generator (brondel for the
  older form, tessily for the 696 form) into a copy of the starting database gives the same
  records. Databases: the bundled example in both forms, and a larger synthetic one in both
  forms.
- Session: adds, changes and deletes of every record kind, replayed the same way: the two
  databases hold the same records (restriction texts, TX/RX, names numbered 0 and time zones
  included).
- Export of one selected user waypoint (record number 0 among them) writes that waypoint alone."""
import os
import shutil
import struct
import sys
import time
import unittest

import dbcompare
import garcheck
import suite
from dbrecords import read_records
from roundworld import World

ROW = 16  # line height of the list windows
FORMS = {"legacy": ("brondel", suite.EXAMPLE_BATCH), "696": ("tessily", suite.EXAMPLE_BATCH_696)}
# The record files the manager edits.
DATA_FILES = ("apts", "rwy3", "freq3", "restr", "ints", "ndbs", "vors", "usr", "rte", "names", "country")
OPEN = {"A": 32771, "I": 32772, "N": 32773, "V": 32774, "U": 32775, "R": 32776}
CHG_APT, CHG_RWY, CHG_FRQ, CHANGE = 32831, 32834, 32837, 32800
ADD_APT, DEL_APT, ADD_RWY, DEL_RWY, ADD_FRQ, DEL_FRQ, ADD, DELETE = 32830, 32832, 32833, 32835, 32836, 32838, 32799, 32801
EXPORT_USR = 32819
WAYPOINT, RUNWAY, FREQUENCY, USER, TITLE = ("Change a Waypoint", "Add or Change an Airport Runway", "Change a Frequency",
                                           "Add or Change USR Waypoint", "Change Route Title")
# The larger database: a synthetic world of this seed and scale (500 airports with 968 runways and
# 1,981 frequencies, 3,000 intersections, 300 NDBs, 240 VORs), and 42 user waypoints.
WORLD_SEED, WORLD_SCALE = 64, 0.02
# Of the larger database, the first records of each kind in ident order up to this many are
# swept (the bundled example is swept whole): the whole takes several minutes on one processor
# (E2E_LARGER_SWEEP=0 sweeps it whole); under the sanitizers (E2E_TRIAL_SAMPLE set) 40.
LARGER_SWEEP = int(os.environ.get("E2E_LARGER_SWEEP", "40" if os.environ.get("E2E_TRIAL_SAMPLE") else "150")) or None


def click(x, line):
    return "click %d %d" % (x, line * ROW + ROW // 2)


def ok(caption):
    return suite.answer(caption, "OK")


def filtered(ident, country=None):
    values = {"Icao_Filter": ident if ident else '""'}
    if country is not None:
        values["Country"] = country
    return "command 32806\n" + suite.answer("Filters Setup", "OK", **values)


def control(batch_file):
    return ["Line=1", "Mode=BatchUpdate", "Filename=" + batch_file, "Listing=1", "GO=1"]


def decoded(ident):
    """An ident as the lists show it: stored digit letters (p-y) turned back into digits."""
    return "".join(chr(ord(c) - 64) if "p" <= c <= "y" else c for c in ident)


class Database:
    """The records of a database folder, by kind, as the sweep selects them."""

    def __init__(self, folder):
        self.records = {name: read_records(folder, name) for name in ("apts", "rwy3", "freq3", "ints", "ndbs", "vors",
                                                                        "usr", "country")}
        self.countries = {r["csno"]: "%s-%s" % (r["cname"].rstrip(), r["cid"].rstrip())
                          for r in self.records["country"]}

    def rows(self, airport):
        """The child lines under an airport's line that hold a runway (its runways, longest
        first, from the first) and those that hold a frequency."""
        runways = sum(1 for r in self.records["rwy3"] if r["raptno"] == airport["asno"])
        return list(range(1, runways + 1)), [row for row, _ in self.frequency_rows(airport)]

    def frequency_rows(self, airport):
        """(line under the airport's line, record) of its frequencies, in turn; those with
        restrictions go below the runways' rows."""
        runways = sum(1 for r in self.records["rwy3"] if r["raptno"] == airport["asno"])
        out = []
        index = -1
        for f in sorted((f for f in self.records["freq3"] if f["faptno"] == airport["asno"]), key=lambda f: f["fsno"]):
            index += 1
            if f["frsno"]:
                index = max(index, runways)
            out.append((index + 1, f))
        return out

    def airport(self, ident):
        return next(r for r in self.records["apts"] if r["aident"] == ident)

    def country(self, number):
        return self.countries.get(number, "UNKNOWN")


class UntouchedRun(suite.TempFolderRun):
    prefix = "e2e-kestrane-untouched-"

    def generator(self, form, folder, batch):
        self.write(os.path.join(folder, "load.ctl"), control(batch))
        code = self.run_headless(FORMS[form][0], ["-F", "load.ctl"], cwd=self.path(folder), timeout=600)
        self.assertEqual(code, 0, self.err_text)
        return [line for line in self.out if "|" in line]

    def load(self, form, folder, batch_path):
        os.makedirs(self.path(folder), exist_ok=True)
        shutil.copy(batch_path, self.path(folder, "start.txt"))
        results = self.generator(form, folder, "start.txt")
        self.assertTrue(results and all(l.lstrip().startswith(("(DONE)", "(MODIFIED)", "(OK)")) for l in results),
                        [l for l in results if not l.lstrip().startswith(("(DONE)", "(MODIFIED)", "(OK)"))][:20])

    def kestrane(self, folder, answers, args=()):
        self.write("drive.txt", ["close"])
        self.env["SUITE_QT_DRIVE"] = self.path("drive.txt")
        self.write_answers(answers, "answers.txt")
        code = self.run_headless("kestrane", ["--answers", self.path("answers.txt")] + list(args),
                                 cwd=self.path(folder), timeout=1200)
        self.assertEqual(code, 0, self.err_text)
        return [e for e in self.err if e.strip()]

    def journal(self, folder):
        path = self.path(folder, "upd_bat.txt")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            data = f.read()
        return [l for l in data.decode("latin-1").split("\r\n") if l and not l.startswith("//")]

    def replay(self, form, source, target):
        """The journal of `source` replayed into `target` by the form's generator: every line
        taken."""
        shutil.copy(self.path(source, "upd_bat.txt"), self.path(target, "journal.txt"))
        results = self.generator(form, target, "journal.txt")
        self.assertEqual([l for l in results if not l.lstrip().startswith(("(DONE)", "(MODIFIED)", "(OK)"))], [],
                         results)
        return results

    def files(self, folder):
        out = {}
        for name in DATA_FILES:
            with open(self.path(folder, "db50", name + ".dta"), "rb") as f:
                out[name] = f.read()
        return out

    def changed_records(self, before, after):
        """The records whose bytes differ between two snapshots of the record files."""
        diffs = []
        for name in DATA_FILES:
            a, b = before[name], after[name]
            if a == b:
                continue
            slot = struct.unpack_from("<H", a, 2)[0]
            count = max(len(a), len(b))
            for at in range(1024, count, slot):
                if a[at:at + slot] != b[at:at + slot]:
                    diffs.append("%s slot %d: %s -> %s" % (name, (at - 1024) // slot, a[at:at + slot].hex(),
                                                           b[at:at + slot].hex()))
            if a[:1024] != b[:1024]:
                diffs.append("%s header" % name)
        return diffs


def add_routes():
    """Two routes made through the routes window: what the sweep opens the title of."""
    out = "command 32775\ncommand 32776\n"
    for number, points in ((3, ("MTRAIN", "HOME")), (4, ("HOME",))):
        out += "command 32799\n" + suite.answer("Add Waypoint to Route", "OK", Route_Number=str(number),
                                                 Waypoint_Type="USR", Identifier=points[0])
        for ident in points[1:]:
            out += "%s\ncommand 32799\n" % click(20, 0) + suite.answer("Add Waypoint to Route", "OK",
                                                                       Waypoint_Type="USR", Identifier=ident)
    return out


def sweep_answers(db, sample=None):
    """Answers and actions that open every record's Change dialog and press OK; with `sample`,
    that many records of each kind. Returns (answers, the journal lines expected by kind)."""
    out = []
    expected = {"APT": 0, "RWY": 0, "FRQ": 0, "INT": 0, "NDB": 0, "VOR": 0, "USR": 0}
    take = (lambda records: records[:sample]) if sample else (lambda records: records)
    airports = take(sorted(db.records["apts"], key=lambda r: (r["aident"], r["asno"])))
    for a in airports:
        out.append(filtered(decoded(a["aident"]), db.country(a["acountry"])))
        out.append("%s\ncommand %d\n" % (click(20, 0), CHG_APT) + ok(WAYPOINT))
        expected["APT"] += 1
        runways, frequencies = db.rows(a)
        for row in runways:
            out.append("%s\ncommand %d\n" % (click(400, row), CHG_RWY) + ok(RUNWAY))
        for row in frequencies:
            out.append("%s\ncommand %d\n" % (click(20, row), CHG_FRQ) + ok(FREQUENCY))
        expected["RWY"] += sum(1 for r in db.records["rwy3"] if r["raptno"] == a["asno"])
        expected["FRQ"] += 2 * sum(1 for f in db.records["freq3"] if f["faptno"] == a["asno"])
    for letter, name, number, ident, country, word in (("I", "ints", "isno", "iident", "icountry", "INT"),
                                                       ("N", "ndbs", "bsno", "bident", "bcountry", "NDB"),
                                                       ("V", "vors", "vsno", "vident", "vcountry", "VOR")):
        out.append("command %d\n" % OPEN[letter])
        for r in take(sorted(db.records[name], key=lambda r: (r[ident], r[number]))):
            out.append(filtered(decoded(r[ident]), db.country(r[country])))
            out.append("%s\ncommand %d\n" % (click(20, 0), CHANGE) + ok(WAYPOINT))
            expected[word] += 1
    out.append("command %d\n" % OPEN["U"])
    for r in take(sorted(db.records["usr"], key=lambda r: r["uident"])):
        out.append(filtered(r["uident"]))
        out.append("%s\ncommand %d\n" % (click(20, 0), CHANGE) + ok(USER))
        expected["USR"] += 1
    out.append(filtered(""))
    out.append("command %d\n" % OPEN["R"])
    # The routes' lines: route 3's title, its two points, route 4's title and its point.
    for line in (0, 3):
        out.append("%s\ncommand %d\n" % (click(20, line), CHANGE) + ok(TITLE))
    return "".join(out), expected


def in_696_fields(n, line):
    """A world batch line in the 696 batch update's fields: an intersection gains its name and
    parent (some unset, some a reporting point)."""
    f = line.split("|")
    if f[1] != "INT":
        return line
    name, parent = (("UNSET", "UNSET"), ("UNSET", "PARENT %d" % (n % 7)), ("FIX %d" % n, "UNSET"),
                    ("FIX %d" % n, "PARENT %d" % (n % 7)))[n % 4]
    return "|".join(f[:4] + [name, parent] + f[4:] + (["VRP"] if n % 5 == 0 else []))


class Sweep(UntouchedRun):
    """OK in every record's Change dialog, with nothing touched."""
    ctest_cases = ("example-legacy", "example-696", "larger-legacy", "larger-696")

    def test_nothing_changes(self):
        for case in suite.chosen(self.ctest_cases):
            with self.subTest(case=case):
                self.sweep(*case.split("-"))

    def sweep(self, data, form):
        a, b = data + "-" + form + "-A", data + "-" + form + "-B"  # each case in folders of its own
        if data == "example":
            batch = FORMS[form][1]
        else:
            world = World(WORLD_SEED, WORLD_SCALE)
            lines = world.batch if form == "legacy" else [in_696_fields(n, line) for n, line in enumerate(world.batch)]
            # User waypoints, among them those the routes are made of.
            lines += ["ADD|USR|U%04d|N 47#%02d.000|W122#%02d.000|USER %d" % (n, n % 60, n % 60, n) for n in range(40)]
            lines += ["ADD|USR|MTRAIN|N 46#51.000|W121#45.000|MOUNT", "ADD|USR|HOME|N 47#36.000|W122#20.000|HOME"]
            self.write("world.txt", lines)
            batch = self.path("world.txt")
        self.load(form, a, batch)
        # The routes the sweep opens are made first; B is the copy that the journal is replayed into.
        self.assertEqual(self.kestrane(a, add_routes()), [])
        shutil.copytree(self.path(a, "db50"), self.path(b, "db50"))
        before = self.files(a)
        db = Database(self.path(a, "db50"))
        answers, expected = sweep_answers(db, None if data == "example" else LARGER_SWEEP)
        started = time.monotonic()
        err = self.kestrane(a, answers)
        print("%s-%s: %s records swept in %.1f s" % (data, form, expected, time.monotonic() - started), file=sys.stderr)
        self.assertEqual([e for e in err if not e.startswith("WARNING")], [])
        self.maxDiff = None
        self.assertEqual(self.changed_records(before, self.files(a)), [])
        journal = self.journal(a)
        written = {}
        for line in journal:
            written[line.split("|")[1]] = written.get(line.split("|")[1], 0) + 1
        self.assertEqual(written, {k: v for k, v in expected.items() if v}, journal)
        self.replay(form, a, b)
        self.assertEqual(dbcompare.compare(self.path(a, "db50"), self.path(b, "db50")), [])


def position(circle, offset, longitude):
    """A position text of the dialogs ("N 47~54.600") `offset` degrees from a stored one."""
    degrees = circle * 360 / 2 ** 32 + offset
    hemisphere = ("EW" if longitude else "NS")[degrees < 0]
    minutes = round(abs(degrees) * 60, 3)
    return "%c %0*d~%06.3f" % (hemisphere, 3 if longitude else 2, int(minutes // 60), minutes % 60)


def act(*statements):
    """Actions of the answer file, one a line, before the answers of the dialogs they open."""
    return "".join(s + "\n" for s in statements)


def session_answers(db, form):
    """Adds, changes and deletes of every record kind. On the 696 form: a time zone, a frequency's
    TX/RX mark, restrictions with a text (quoted in that form's batch text), and names numbered 0
    (Seattle, KSEA's and KBFI's city)."""
    is696 = form == "696"
    sea, pae = db.airport("KSEA"), db.airport("KPAE")
    us = db.country(sea["acountry"])
    out = []
    # KSEA: its height, and a time zone on the 696 form; its longest runway 16L (which holds
    # both thresholds) gets a length one short; a frequency with every restriction; ATIS and the
    # shortest runway go.
    values = dict(Height="440", **(dict(UTC="-8", DST="1") if is696 else {}))
    out.append(filtered("KSEA", us) + act(click(20, 0), "command %d" % CHG_APT) + suite.answer(WAYPOINT, "OK", **values))
    out.append(act(click(400, 1), "command %d" % CHG_RWY) + suite.answer(RUNWAY, "OK", Length="11900"))
    frq = dict(Type="App", Frequency="122.80*", Bearings="000-090", Below="5000", Above="1500", remVOR="SEA",
               Text="MON-FRI ONLY", **({"TX/RX": "TX"} if is696 else {}))
    out.append(act(click(20, 0), "command %d" % ADD_FRQ) + suite.answer("Add a Frequency", "OK", **frq))
    # The tower (no restrictions): a TX mark alone on the 696 form, another frequency on the older.
    tower = next(r for r, f in db.frequency_rows(sea) if f["freq"] == 11990)
    out.append(act(click(20, tower), "command %d" % CHG_FRQ) +
               suite.answer(FREQUENCY, "OK", **({"TX/RX": "TX"} if is696 else dict(Frequency="119.95*"))))
    out.append(act(click(20, 1), "command %d" % DEL_FRQ) + suite.answer("Deletions", "OK"))
    out.append(act(click(400, 3), "command %d" % DEL_RWY) + suite.answer("Deletions", "OK"))
    # KPAE's tower, whose restriction has a text: RX on the 696 form, another frequency on the older.
    row = next(r for r, f in db.frequency_rows(pae) if f["frsno"] and f["freq"] == 12020)
    out.append(filtered("KPAE", us) + act(click(20, row), "command %d" % CHG_FRQ) +
               suite.answer(FREQUENCY, "OK", **({"TX/RX": "RX"} if is696 else dict(Frequency="120.25"))))
    # KPAE: a runway with both thresholds and its traffic patterns, then one without a bearing
    # (the runway record last held is the first, with its marks).
    out.append(act(click(20, 0), "command %d" % ADD_RWY) +
               suite.answer(RUNWAY, "OK", Runway="13-31", Length="3000", Width="75", Surface="sealed", Lighting="pt lts",
                            True_Bearing="130", Runway_Latitude=position(pae["alat"], 0.002, False),
                            Runway_Longitude=position(pae["along"], -0.003, True),
                            Reciprocal_Latitude=position(pae["alat"], -0.004, False),
                            Reciprocal_Longitude=position(pae["along"], 0.005, True), **{"R/W": "L", "Recip": "R"}))
    out.append(act(click(20, 0), "command %d" % ADD_RWY) +
               suite.answer(RUNWAY, "OK", Runway="04", Length="2000", Width="50", Surface="gravel", Lighting="no lts"))
    # A new airport with an '@' city; KBFI deleted.
    apt = dict(ICAO_Locator_Code="KXE1", Country=us, Latitude="N 47~20.000", Longitude="W122~20.000",
               Facility="NEW FIELD", City="NEWTOWN@", Height="450", Fuel="JA", **{"M/P": "PRV"},
               **(dict(UTC="-7") if is696 else {}))
    out.append(filtered("KXE1", us) + act("command %d" % ADD_APT) + suite.answer("Add a Waypoint", "OK", **apt))
    out.append(filtered("KBFI", us) + act(click(20, 0), "command %d" % DEL_APT) + suite.answer("Deletions", "OK"))
    # Intersections, NDBs and VORs: one added, the first changed, the second deleted.
    kinds = (
        ("I", "ints", "iident", "icountry",
         dict(ICAO_Locator_Code="XEDI2", Latitude="N 47~01.000", Longitude="W122~01.000",
              **(dict(Facility="PARENT FIX", City="NEW FIX") if is696 else {})),
         dict(Latitude="N 47~02.000", **(dict(VRP="1") if is696 else {}))),
        ("N", "ndbs", "bident", "bcountry",
         dict(ICAO_Locator_Code="XE2", Latitude="N 47~01.000", Longitude="W122~01.000", Facility="KILO NDB",
              City="KILO@", Freq="350.0", **{"WX/L": "1"}),
         dict(Freq="355.5")),
        ("V", "vors", "vident", "vcountry",
         dict(ICAO_Locator_Code="XE3", Latitude="N 47~01.000", Longitude="W122~01.000", Facility="NEW VOR",
              City="NEW VOR", Freq="112.50", VOR="DME", PWR="Low", **(dict(Mag_Var="-15") if is696 else {})),
         dict(VOR="VORDME", PWR="Term", **{"WX/L": "1"})))
    for letter, name, ident, country, add, change in kinds:
        first, second = sorted(db.records[name], key=lambda r: r[ident])[:2]
        out.append(act("command %d" % OPEN[letter]) + filtered("XE", us) + act("command %d" % ADD) +
                   suite.answer("Add a Waypoint", "OK", Country=us, **add))
        out.append(filtered(decoded(first[ident]), db.country(first[country])) + act(click(20, 0), "command %d" % CHANGE)
                   + suite.answer(WAYPOINT, "OK", **change))
        out.append(filtered(decoded(second[ident]), db.country(second[country])) +
                   act(click(20, 0), "command %d" % DELETE) + suite.answer("Deletions", "OK"))
    # User waypoints: one added, HOME renamed, MTRAIN deleted.
    out.append(act("command %d" % OPEN["U"]) + filtered("") + act("command %d" % ADD) +
               suite.answer(USER, "OK", Identifier="ZZ1", Latitude="N 47~30.000", Longitude="W122~30.000",
                            Name="MY SPOT"))
    out.append(filtered("HOME") + act(click(20, 0), "command %d" % CHANGE) + suite.answer(USER, "OK", Name="RENAMED"))
    out.append(filtered("MTRAIN") + act(click(20, 0), "command %d" % DELETE) + suite.answer("Deletions", "OK"))
    return "".join(out)


class Session(UntouchedRun):
    """Adds, changes and deletes of every record kind, replayed into a copy: the same records."""
    ctest_cases = ("legacy", "696")

    def test_replayed_copy_is_the_same(self):
        for form in suite.chosen(self.ctest_cases):
            with self.subTest(form=form):
                self.session(form)

    def session(self, form):
        a, b = form + "-A", form + "-B"  # each case in folders of its own
        self.load(form, a, FORMS[form][1])
        shutil.copytree(self.path(a, "db50"), self.path(b, "db50"))
        err = self.kestrane(a, session_answers(Database(self.path(a, "db50")), form))
        self.assertEqual([e for e in err if not e.startswith("WARNING")], [])
        journal = self.journal(a)
        expected = [
            "ADD|APT|KSEA|US-UNITED STATES|SEATTLE|SEATTLE-TACOMA INTL|",  # name 0 is a name
            "DEL|APT|KBFI|US-UNITED STATES|SEATTLE|BOEING FIELD-KING COUNTY INTL",
        ]
        if form == "696":
            expected += ["|440|JA|UTC-8+DST", "|Tower|119.900|M|R:TX\t", '|M|R:TX 000-090 BELOW 5000 ABOVE 1500 REMOTEVOR SEA "MON-FRI ONLY"',
                         '|Tower|120.200|R:RX BELOW 2500 "WEST SIDE"']
        else:
            expected += ["|440|JA", "|TOWER|119.95|M\t", "|M|R:000-090 BELOW 5000 ABOVE 1500 REMOTEVOR SEA MON-FRI ONLY",
                         "|TOWER|120.25|R:BELOW 2500 WEST SIDE"]
        for text in expected:
            self.assertTrue(any(text in line for line in journal), (text, journal))
        self.replay(form, a, b)
        self.maxDiff = None
        self.assertEqual(dbcompare.compare(self.path(a, "db50"), self.path(b, "db50")), [])


class ExportOne(UntouchedRun):
    def test_the_selected_waypoint_alone(self):
        # HOME is user waypoint number 0.
        self.load("696", "A", FORMS["696"][1])
        home = [r for r in read_records(self.path("A", "db50"), "usr") if r["uident"] == "HOME"]
        self.assertEqual([r["usno"] for r in home], [0])
        answers = (act("command %d" % OPEN["U"]) + filtered("HOME") + act(click(20, 0), "command %d" % EXPORT_USR) +
                   suite.answer("Select GPS Type", "OK", Required_Format="396/496/696") +
                   suite.answer("Export a File of USR Waypoints", "Save", File_name="one"))
        self.assertEqual(self.kestrane("A", answers), [])
        _, fmt, count, records, _ = garcheck.read_file(self.read("A", "one.gar"))
        self.assertEqual(count, 1)
        self.assertEqual(garcheck.waypoint(fmt, records[0][1])["ident"].rstrip(), "HOME")


if __name__ == "__main__":
    unittest.main()
