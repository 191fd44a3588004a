"""A reader of the database's record files written from the file format alone (a 1024-byte header,
then slots of a 2-byte status and the record), with the record layouts and the circle units of
positions: what the scenarios and dbcompare read the records back with."""
import os
import struct

# Record layouts: (field, struct code) in record order; "8s" idents, "32s" names.
LAYOUTS = {
    "apts": [("asno", "i"), ("aident", "8s"), ("alat", "i"), ("along", "i"), ("afacil", "i"), ("acity", "i"),
             ("acountry", "i"), ("aheight", "i"), ("afuel", "i"), ("autc", "i"), ("a212025", "i"),
             ("a221507", "i")],
    "country": [("csno", "i"), ("cid", "4s"), ("cname", "20s")],
    "freq3": [("fsno", "i"), ("faptno", "i"), ("ftype", "i"), ("freq", "i"), ("flags", "i"), ("frsno", "i"),
              ("f431", "i")],
    "ints": [("isno", "i"), ("iident", "8s"), ("ilat", "i"), ("ilong", "i"), ("iname", "i"), ("iparent", "i"),
             ("icountry", "i"), ("iflags", "i"), ("icompat", "i")],
    "names": [("nsno", "i"), ("nname", "32s")],
    "ndbs": [("bsno", "i"), ("bident", "8s"), ("blat", "i"), ("blong", "i"), ("bfacil", "i"), ("bcity", "i"),
             ("bcountry", "i"), ("bfreq", "i"), ("bcompat", "i"), ("bflags", "i")],
    "rwy3": [("rsno", "i"), ("raptno", "i"), ("rwidth", "i"), ("rlen", "i"), ("rsl", "i"), ("rw", "i"),
             ("rflags", "i"), ("rpicst", "i"), ("rpic", "i"), ("rpicfl", "i"), ("rnpic", "i"), ("rnpic2", "i")],
    "vors": [("vsno", "i"), ("vident", "8s"), ("vlat", "i"), ("vlong", "i"), ("vfacil", "i"), ("vcity", "i"),
             ("vcountry", "i"), ("vfreq", "i"), ("vdme", "i"), ("vtr", "i"), ("vmag", "i"), ("v221817", "i")],
    "usr": [("usno", "i"), ("uident", "8s"), ("ulat", "i"), ("ulong", "i"), ("utime", "i"), ("uname", "32s"),
            ("uicon", "i")],
    "restr": [("rcsno", "i"), ("rcnxt", "i"), ("rcres", "8s")],
}
# The approach and local waypoint files, which batch text does not carry.
APPROACH_LAYOUTS = {
    "appr": [("psno", "i"), ("paptno", "i"), ("pseq", "i"), ("ptyp", "i"), ("p6typ", "i"), ("pid", "8s"),
             ("pntyp", "i"), ("pnsno", "i")] + [("pwtyp%d" % k, "i") for k in range(4)]
            + [("pwrecno%d" % k, "i") for k in range(4)],
    "lwpt": [("lsno", "i"), ("laptno", "i"), ("ltyp", "i"), ("llat", "i"), ("llong", "i"), ("lfreq", "i"),
             ("lid", "6s")],
}
# The manager's route file, which batch text does not carry.
ROUTE_LAYOUTS = {
    "rte": [("rtsno", "i"), ("rtno", "i"), ("rtorder", "i"), ("rtident", "8s"), ("rtlat", "i"), ("rtlong", "i"),
            ("rttime", "i"), ("rtname1", "32s"), ("rtname2", "32s"), ("rtcnt", "4s"), ("rtht", "i"),
            ("rttype", "i"), ("rtrange", "i"), ("rtbearing", "i"), ("rticon", "i")],
}


def text(b):
    return b.split(b"\0", 1)[0].decode("latin-1")


def read_records(db, name):
    """Live records of a data file as dictionaries."""
    layout = LAYOUTS.get(name) or APPROACH_LAYOUTS.get(name) or ROUTE_LAYOUTS[name]
    fmt = "<" + "".join(code for _, code in layout)
    size = struct.calcsize(fmt)
    with open(os.path.join(db, name + ".dta"), "rb") as f:
        data = f.read()
    header_size, slot_length, slot_count = struct.unpack_from("<HHi", data, 0)
    assert header_size == 1024 and slot_length == size + 2, (name, header_size, slot_length)
    assert data[1020:1021] == b"2", name  # the version mark
    records = []
    for n in range(slot_count):
        at = 1024 + n * slot_length
        (status,) = struct.unpack_from("<H", data, at)
        if status != 0:
            continue
        values = struct.unpack_from(fmt, data, at + 2)
        rec = {}
        for (field, code), v in zip(layout, values):
            rec[field] = text(v) if code in ("8s", "6s", "4s", "20s", "32s") else v
            if code == "8s" and field == "rcres":
                rec[field] = v
        records.append(rec)
    return records


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def degrees_to_circle(degrees, bits):
    """Circle units (2^32 to the full turn) keeping `bits` significant bits, rounded on the
    highest dropped bit, the sign applied last."""
    if degrees == -180.0:
        return s32(0x80000000)
    v = (int(abs(degrees) * 2 ** 23) // 45) * 64
    unit = 1 << (32 - bits)
    kept = v & ~(unit - 1)
    if v & (unit >> 1):
        kept += unit
    return s32(-kept if degrees < 0 else kept)
