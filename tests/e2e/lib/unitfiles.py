"""The unit maker's database files (".awp", ".taw") as the obstacle program reads them, written and
read from their layouts alone: the container ("KpGrd" signature, header strings, 15-byte section
headers), runs of section records with VRPs (kinds 51 and 79, and 55 and 76), obstacle files
with a table directory (kind 38, read only) and obstacle files of fixed layout (kind 39). Plus
seeded generators of VRP runs whose names collide on purpose and of fixed-layout files with many
obstacles of the same heights. All numbers little-endian; positions are 32-bit, 2^32 units per
circle, except in fixed-layout records (2^31)."""
import collections
import random
import struct

SIGNATURE = b"KpGrd\0"
# The signature is searched for in the first 250 bytes; the header strings end before byte 240.
SIGNATURE_SEARCH = 250
STRINGS_END = 240
SECTION_HEAD = 15
PASSED_OVER = (12, 50)  # section types read past on the way to the data section

VRP_KINDS = (51, 79)      # VRPs listed as batch lines
MARKUP_KINDS = (55, 76)   # the same records, never in batch form
FIXED_PART_NUMBER = b"006-D0123"

REC_TITLE = 0
REC_FOUR = 4
REC_END = 0xFFFF
REC_DESCRIPTION = 0x80001
REC_VRP = 0x80002
REC_SECTION_END = 0x80007
REC_SECTION_BOX = 0x80008
REC_SECTION_START = 0x80009

OBSTACLE = 0x103
LINE_OBSTACLE = 0x104

Vrp = collections.namedtuple("Vrp", "name remark lat lon")
# A fixed-layout obstacle as stored: position in 2^32 units (already doubled), heights in metres.
FixedObstacle = collections.namedtuple("FixedObstacle", "lat lon msl agl lit")
SingleObstacle = collections.namedtuple("SingleObstacle", "name lat lon ground agl")
LineObstacle = collections.namedtuple("LineObstacle", "name points key")


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i32(v):
    return struct.pack("<i", v)


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def metres_to_feet(m):
    """A fixed-layout height in feet: |m| x 3.2808, cut, raised by 1 when the fraction is above
    0.5, with the sign of m."""
    v = abs(m) * 3.2808
    whole = int(v)
    if v - whole > 0.5:
        whole += 1
    return -whole if m < 0 else whole


# ---------------------------------------------------------------- the container

def container(sections, strings=("Round trip test file",), at=0, trailer=b""):
    """A container: `at` bytes before the signature (from 16 on, the base name at 8 and the two
    words before the signature), the header strings, then (section type, data) in turn, then the
    trailer."""
    head = bytearray(at)
    if at >= 16:
        head[8:16] = b"ROUNDTRP"
        head[at - 8:at] = u32(0xFA000 - at) + u32(0)
    out = bytearray(head) + SIGNATURE + u16(len(strings)) + u16(0) + bytes(24 - len(SIGNATURE) - 4)
    for s in strings:
        out += s.encode("latin-1") + b"\0"
    assert len(out) < STRINGS_END, "header strings run past byte 240"
    for stype, data in sections:
        out += u32(len(data) + 10) + b"\0" + u16(stype) + bytes(4) + u32(len(data))
        out += data
    return bytes(out + trailer)


def find_data(data):
    """(kind, data offset, data length) of the file's data section, kind 0 for none: the first
    section after those passed over, or a bare obstacle file; kinds 38, 39 and 53 classified."""
    sig = data.find(SIGNATURE, 0, SIGNATURE_SEARCH + len(SIGNATURE) - 1)
    if sig >= 0:
        if sig + 10 > len(data):
            return 0, 0, 0
        (count,) = struct.unpack_from("<I", data, sig + 6)
        at = sig + 24
        for _ in range(count):
            end = data.find(b"\0", at)
            if end < 0:
                return 0, 0, 0
            at = end + 1
            if at >= STRINGS_END:
                return 0, 0, 0
        while True:
            if at + SECTION_HEAD > len(data):
                return 0, 0, 0
            (stype,) = struct.unpack_from("<H", data, at + 5)
            (length,) = struct.unpack_from("<I", data, at + 11)
            if stype == 0:
                return 0, 0, 0
            if stype in PASSED_OVER:
                at += SECTION_HEAD + length
                continue
            return classify(data, stype, at + SECTION_HEAD, length)
    if len(data) >= 6 and struct.unpack_from("<IH", data, 0) == (0, 10):
        return 38, 0, len(data)
    return 0, 0, 0


def classify(data, kind, offset, length):
    if kind not in (38, 39, 53):
        return kind, offset, length
    first = data[offset:offset + 256]
    if len(first) >= 10 and struct.unpack_from("<IHI", first, 0) == (0, 10, 28):
        return 38, offset, length
    if first[120:129] == FIXED_PART_NUMBER:
        return 39, offset, length
    return 0, offset, length


# ---------------------------------------------------------------- section records (51, 55, 76, 79)

def _record(rtype, head, body, extra=b"", sections=(1, 1)):
    """A record: its head (8 bytes {type, length}; 12 with one section number; 16 with two),
    the body, and bytes that follow the body as part of the record."""
    if head == 8:
        return u32(rtype) + u32(len(body)) + body + extra
    words = u32(rtype) + b"".join(u32(s) for s in sections[:(head - 8) // 4])
    return words + u32(len(body)) + body + extra


def _text_at(text, where, head):
    """A body whose text length word lies at record offset `where`, the text after it."""
    t = text.encode("latin-1")
    return bytes(where - head) + u16(len(t)) + t


def title(text):
    return _record(REC_TITLE, 8, _text_at(text, 22, 8))


def description(text):
    return _record(REC_DESCRIPTION, 8, _text_at(text, 46, 8), extra=bytes(4))


def section_start(text, number):
    return _record(REC_SECTION_START, 16, _text_at(text, 18, 16), sections=(number, number))


def section_end(text, number):
    return _record(REC_SECTION_END, 12, _text_at(text, 20, 12), sections=(number,))


def section_box(lat1, lon1, lat2, lon2, number):
    return _record(REC_SECTION_BOX, 12, i32(lat1) + i32(lon1) + i32(lat2) + i32(lon2), sections=(number,))


def record_four(value):
    return _record(REC_FOUR, 8, u16(value) + bytes(2))


def end_of_file():
    return _record(REC_END, 8, b"")


def vrp_record(vrp, gap=0, pad=0):
    """A VRP record: the remark's length word `gap` bytes after the name, the remark part's
    position at 8; a record with a remark is longer than the name + 52, one without is not.
    The 4 bytes after the body belong to the record."""
    name = vrp.name.encode("latin-1")
    rec = bytearray(31 + len(name))
    rec[12:20] = i32(vrp.lat) + i32(vrp.lon)
    rec[20:29] = bytes(range(1, 10))
    rec[29:31] = u16(len(name))
    rec[31:] = name
    if vrp.remark is None:
        pad = min(pad, 21)
        rec += bytes(pad)
    else:
        remark = vrp.remark.encode("latin-1")
        rec[8:12] = u32(len(name) + gap)
        rec += bytes(gap) + u16(len(remark)) + remark
        rec += bytes(max(pad, 20 - gap - len(remark)))
    rec[0:8] = u32(REC_VRP) + u32(len(rec) - 8)
    return bytes(rec) + b"\xee" * 4


def section_run(groups, kind_title="Round trip VRPs", rng=None):
    """The data of a kind-51/79 section: a title and a description, then for each group of VRPs
    a section start, its box, its VRPs (with type-4 records between some), its end; then the end
    of the file."""
    rng = rng or random.Random(0)
    out = bytearray(title(kind_title) + description("Generated for the round trip"))
    for number, vrps in enumerate(groups, 1):
        out += section_start("Sector %d" % number, number)
        out += section_box(0x20000000, -0x10000000, 0x10000000, 0x10000000, number)
        for k, vrp in enumerate(vrps):
            out += vrp_record(vrp, gap=rng.randrange(4), pad=rng.randrange(22))
            if k % 37 == 5:
                out += record_four(0x1234)
        out += section_end("Sector %d" % number, number)
    out += end_of_file()
    return bytes(out)


def read_section_run(data):
    """The VRPs of a section run, read until the end-of-file record or the end of the data."""
    out = []
    at = 0
    while at + 8 <= len(data):
        (rtype,) = struct.unpack_from("<I", data, at)
        head, length_at = 8, 4
        if rtype >= 0x80003:
            head, length_at = 12, 8
        if rtype > 0x80008:
            head, length_at = 16, 12
        (length,) = struct.unpack_from("<I", data, at + length_at)
        if rtype == REC_END:
            break
        size = head + length
        total = size + (4 if rtype in (REC_DESCRIPTION, REC_VRP) else 0)
        rec = data[at:at + total]
        if rtype == REC_VRP:
            lat, lon = struct.unpack_from("<ii", rec, 12)
            (n,) = struct.unpack_from("<H", rec, 29)
            name = rec[31:31 + n].decode("latin-1")
            remark = None
            if size > n + 52:
                (where,) = struct.unpack_from("<I", rec, 8)
                (m,) = struct.unpack_from("<H", rec, where + 31)
                remark = rec[where + 33:where + 33 + m].decode("latin-1")
            out.append(Vrp(name, remark, lat, lon))
        at += total
    return out


# ---------------------------------------------------------------- obstacle files with a directory (38)

def read_obstacle_file(data):
    """(single obstacles, line obstacles) of a kind-38 data section, in file order. A line
    obstacle's key is what the purge of duplicates compares: its three words at 14 and its
    bytes from 27 on (offsets after the type word)."""
    (entries,) = struct.unpack_from("<I", data, 6)
    entries = min(entries, 48)
    start = 0
    for e in range(entries):
        offset, size, count = struct.unpack_from("<IHI", data, e * 10)
        if offset != 0xFFFFFFFF:
            start = offset + size * count
    singles, lines = [], []
    at = start
    while at + 2 <= len(data):
        (rtype,) = struct.unpack_from("<H", data, at)
        r = at + 2
        if rtype == OBSTACLE:
            name = data[r:r + 14].split(b"\0", 1)[0].decode("latin-1")
            lat, lon = struct.unpack_from("<ii", data, r + 14)
            ground, agl = struct.unpack_from("<hh", data, r + 24)
            singles.append(SingleObstacle(name, lat, lon, ground, agl))
            at += 38 if data[r + 33] & 1 else 37
        elif rtype == LINE_OBSTACLE:
            name = data[r:r + 14].split(b"\0", 1)[0].decode("latin-1")
            n = data[r + 14]
            length = 39 + 8 * n
            key = (data[r + 14:r + 26], data[r + 27:at + length])
            lines.append(LineObstacle(name, n, key))
            at += length
        else:
            break
    return singles, lines


def purged(lines):
    """The line obstacles left when every later duplicate of one is removed."""
    seen = set()
    out = []
    for line in lines:
        if line.key not in seen:
            seen.add(line.key)
            out.append(line)
    return out


# ---------------------------------------------------------------- fixed-layout obstacle files (39)

FIXED_INDEX_AT = 172
FIXED_ENTRY = 10
FIXED_RECORD = 12
CYCLE_BEFORE_END = 522


def fixed_record(ob):
    """12 bytes: position in 2^31 units (half the stored 2^32 value; lat and lon even), MSL in
    metres, AGL in bits 2-15 with the lit bit 1."""
    return (u32((ob.lat & 0xFFFFFFFF) >> 1) + u32((ob.lon & 0xFFFFFFFF) >> 1)
            + struct.pack("<hH", ob.msl, (ob.agl << 2) | (2 if ob.lit else 0)))


def fixed_file(entries, region="Round trip region"):
    """The data of a fixed-layout section: header, index entries (None: an empty entry, offset
    0), and the records of each entry's group; the groups are laid out in reverse order so that
    the offsets do not follow the index."""
    total = sum(len(g) for g in entries if g)
    head = bytearray(FIXED_INDEX_AT + FIXED_ENTRY * len(entries))
    head[16:22] = struct.pack("<hhh", 10, 20, 30)
    head[28:48] = b"Round trip copyright".ljust(20, b"\0")[:20]
    head[48:88] = b"Generated, no real obstacle".ljust(40, b"\0")
    head[88:120] = region.encode("latin-1").ljust(32, b"\0")[:32]
    head[120:129] = FIXED_PART_NUMBER
    head[146:152] = struct.pack("<hhh", 40, 50, 60)
    head[152:160] = u32(total) + u32(len(entries))
    body = bytearray()
    offsets = {}
    for e in reversed(range(len(entries))):
        if entries[e]:
            offsets[e] = len(head) + len(body)
            body += b"".join(fixed_record(ob) for ob in entries[e])
    for e, group in enumerate(entries):
        at = FIXED_INDEX_AT + FIXED_ENTRY * e
        head[at:at + FIXED_ENTRY] = u32(offsets.get(e, 0)) + u32(len(group) if group else 0) + u16(0xBEEF)
    return bytes(head + body)


def cycle_trailer(cycle="24B1"):
    """Bytes that end a file with a cycle: its 8 bytes 522 bytes before the end."""
    return cycle.encode("latin-1").ljust(8, b"\0") + bytes(CYCLE_BEFORE_END - 8)


def read_fixed_file(data):
    """The obstacles of a fixed-layout section, index entry by entry (empty entries give none)."""
    (entries,) = struct.unpack_from("<I", data, 156)
    out = []
    for e in range(entries):
        offset, count = struct.unpack_from("<II", data, FIXED_INDEX_AT + FIXED_ENTRY * e)
        if offset == 0:
            continue
        for k in range(count):
            lat, lon, msl, word = struct.unpack_from("<IIhH", data, offset + k * FIXED_RECORD)
            out.append(FixedObstacle(s32(lat * 2), s32(lon * 2), msl, word >> 2, bool(word & 2)))
    return out


# ---------------------------------------------------------------- what a file holds

UnitFile = collections.namedtuple("UnitFile", "kind vrps fixed singles lines")


def read_unit_file(path):
    """What the obstacle program lists of a file: its kind and its VRPs, fixed-layout obstacles,
    single and line obstacles (each list empty where the kind holds none)."""
    with open(path, "rb") as f:
        data = f.read()
    kind, offset, length = find_data(data)
    section = data[offset:offset + length]
    vrps, fixed, singles, lines = [], [], [], []
    if kind in VRP_KINDS + MARKUP_KINDS:
        vrps = read_section_run(section)
    elif kind == 39:
        fixed = read_fixed_file(section)
    elif kind == 38:
        singles, lines = read_obstacle_file(section)
    return UnitFile(kind, vrps, fixed, singles, lines)


# ---------------------------------------------------------------- seeded generated files

# Names that give the same idents, or idents that numbered ones take: the same words, the same
# 5 letters, digits at the end, phonetic and compass words, and names too short (the remark is
# used) or with no letter at all.
COLLIDING_NAMES = [
    ("Lake", None), ("Lake", None), ("Lake", None), ("Lake 2", None), ("Lake 1", None), ("Lake 12", None),
    ("LAKE2", "Ident of its own"), ("Lakes", None), ("Lakeside", None),
    ("ABCDE", None), ("abcde", None), ("A-B-C-D-E", None), ("Abcdef Field", None), ("ab cd ex", None),
    ("ABCD1", None), ("ABC10", None), ("Alpha Bravo Charlie Delta Echo", None), ("Alpha Bravo Charlie", "Delta Echo"),
    ("North Gate", None), ("north gate", "<br>"), ("N Gate", None), ("North South East West Tower", None),
    ("Whiskey One", None), ("Whiskey 1", None), ("W1", None), ("W", "1"),
    ("Ulm", None), ("Ulm", None), ("Ulm", "Airfield"), ("ULMAI", None), ("Ulm1", None),
    ("X", "Y"), ("X", None), ("!!", None), ("--", ""), ("VRP", None), ("VRP1", None),
    ("Echo Echo Echo", None), ("Eee", None), ("Ee", "E"),
    ("Tower", "Control tower<br>"), ("Tower", "Remark with | a bar"), ("Tower", "Tab\tand\nline end"),
    ("Tower", "R" * 200), ("\xdcberlingen", None), ("Br\xfccke 3", "Gr\xfcn"),
]
WORDS = ["Lake", "North", "South", "East", "West", "Gate", "Tower", "Bridge", "Alpha", "Bravo", "Mike", "Kilo",
         "Bay", "Hill", "Mast", "Dam", "Ab", "Cd", "2", "1", "Echo", "Sierra", "Zulu", "Old", "Mill"]


def colliding_vrps(rng, count):
    """count VRPs: the colliding names above, then names of one to three words from a small
    pool (so that many share their ident) with digits at the end of some, at random positions,
    one at 180 W, one at 0/0 and one a few units from it."""
    out = []
    names = list(COLLIDING_NAMES)
    while len(names) < count:
        words = [rng.choice(WORDS) for _ in range(rng.randint(1, 3))]
        if rng.random() < 0.25:
            words.append(str(rng.randint(0, 12)))
        remark = rng.choice([None, None, "Remark %d" % rng.randint(0, 99), "Rwy " + rng.choice(WORDS)])
        names.append((" ".join(words), remark))
    rng.shuffle(names)
    for k, (name, remark) in enumerate(names[:count]):
        lat = rng.randint(-0x3C000000, 0x3C000000)
        lon = rng.randint(-0x80000000, 0x7FFFFFFF)
        if k == 0:
            lon = -0x80000000
        elif k == 1:
            lat, lon = 0, 0
        elif k == 2:
            lat, lon = 1000, -1000
        out.append(Vrp(name, remark, lat, lon))
    return out


# Heights in metres that collide once turned into feet and named: several per height; 376 m
# (1234 ft) so often that its names run past the letters into the names of 1235, 1236 and 1237 ft,
# the last a height of its own (377 m); 3763, 3764 and 3765 m (12346, 12349 and 12352 ft), whose
# numbered names all are L124 and a letter; 3047 m (9997 ft) past its letters to 9998 ft and
# beyond; 3 m (10 ft) with two-letter suffixes; a height below sea level; heights of 6 digits
# in feet.
COLLIDING_HEIGHTS = {376: 90, 377: 5, 3763: 6, 3764: 5, 3765: 6, 3: 30, 4: 3, 3047: 29, 3048: 2,
                     -4: 28, 31000: 3, 0: 2}


def colliding_obstacles(rng, count, crowded=None):
    """Groups of fixed-layout obstacles (None for an empty index entry) holding count obstacles:
    the colliding heights above and those of crowded (metres: how many), the rest drawn from a
    few heights, with AGL 0 to 400 m, lit or not."""
    heights = [m for table in (COLLIDING_HEIGHTS, crowded or {}) for m, n in table.items() for _ in range(n)]
    pool = [rng.randint(1, 4000) for _ in range(12)]
    while len(heights) < count:
        heights.append(rng.choice(pool))
    heights = heights[:count]
    rng.shuffle(heights)
    obstacles = []
    for msl in heights:
        lat = rng.randint(-0x3C000000, 0x3C000000) & ~1
        lon = rng.randint(-0x80000000, 0x7FFFFFFF) & ~1
        obstacles.append(FixedObstacle(lat, lon, msl, rng.choice([0, 1, 30, 120, 300, rng.randint(0, 400)]),
                                       rng.random() < 0.5))
    groups = []
    at = 0
    while at < len(obstacles):
        if rng.random() < 0.2:
            groups.append(None)
        n = rng.randint(1, 40)
        groups.append(obstacles[at:at + n])
        at += n
    groups.append(None)
    return groups


def vrp_file(seed, kind, count=300):
    """A container holding a kind-51 or -79 section of count colliding VRPs in a few groups,
    after sections of the types passed over."""
    rng = random.Random(seed)
    vrps = colliding_vrps(rng, count)
    cuts = sorted(rng.sample(range(1, count), 3))
    groups = [vrps[a:b] for a, b in zip([0] + cuts, cuts + [count])]
    sections = [(12, bytes(20)), (50, bytes(7)), (kind, section_run(groups, rng=rng))]
    return container(sections, strings=("VRP file %d" % seed, "made for the round trip"), at=3)


def fixed_obstacle_file(seed, kind=39, count=400, crowded=None):
    """A container holding a fixed-layout section (kind 39, or 53 to be classified) of count
    obstacles, with a cycle at the end of the file."""
    rng = random.Random(seed)
    data = fixed_file(colliding_obstacles(rng, count, crowded))
    return container([(12, bytes(5)), (kind, data)], strings=("Obstacles %d" % seed,), at=16,
                     trailer=cycle_trailer())
