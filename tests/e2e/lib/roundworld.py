"""A seeded synthetic world as batch text, airspace, approach and airway text: airports with runways
(plain, lettered and with threshold pictures) and frequencies (with and without remarks),
intersections, NDBs and VORs in 200 countries, airways between intersections. Scale 1 holds
25,000 airports, 150,000 intersections, 15,000 NDBs and 12,000 VORs; a scale cuts every kind in
proportion. The same seed and scale give the same text.

    python3 roundworld.py SEED SCALE FOLDER    # worldbat.txt, worldsua.txt, worldapr.txt, worldawy.txt
"""
import random
import re
import sys

COUNTRIES = 200
BASE = {"APT": 25000, "INT": 150000, "NDB": 15000, "VOR": 12000}
SURFACES = ("hard", "turf", "sealed", "gravel", "dirt", "water")
LIGHTS = ("ft lts", "pc lts", "pt lts", "no lts")
FREQUENCIES = (("TOWER", "118.70"), ("GROUND", "121.90"), ("ATIS", "127.25"), ("Dep", "120.40"), ("App", "119.20"),
               ("Clrnce", "128.00"), ("Multi", "122.70"))
REMARKS = ("", "", "|M", "|R:090-270 BELOW 3000", "|R:161-340 below 10000")


def minutes(value, width, hemispheres):
    """A batch coordinate in degrees and minutes to three decimals ("N 47#26.935")."""
    hemisphere = hemispheres[1] if value < 0 else hemispheres[0]
    thousandths = round(abs(value) * 60000)
    return "%c %0*d#%06.3f" % (hemisphere, width, thousandths // 60000, (thousandths % 60000) / 1000)


def lat_text(v):
    return minutes(v, 2, "NS")


def lon_text(v):
    return minutes(v, 3, "EW")


def seconds(value, width, hemispheres):
    hemisphere = hemispheres[1] if value < 0 else hemispheres[0]
    s = round(abs(value) * 3600)
    return "%c%0*d%02d%02d" % (hemisphere, width, s // 3600, s // 60 % 60, s % 60)


def areas(airports, count):
    """Square areas of class C and D, each at one of the airports (ident, latitude, longitude)."""
    lines = []
    for n, (ident, lat, lon) in enumerate(airports[:count]):
        lat, lon = max(-69.0, min(69.0, lat)), max(-178.0, min(178.0, lon))
        lines.append("SUA(a)  AREA %d {Class %s P%d}     0 to  %d (CONTROL %d) {%s}" % (
            n, "CD"[n % 2], n % 3, 2500 + 500 * (n % 10), n, ident))
        corners = ((lat, lon), (lat + 0.1, lon), (lat + 0.1, lon + 0.1), (lat, lon + 0.1), (lat, lon))
        for k, (a, b) in enumerate(corners):
            lines.append("%10d %s %s" % (k, seconds(a, 2, "NS"), seconds(b, 3, "EW")))
    return lines


def batch_airports(path):
    """(ident, latitude, longitude) of the ADD|APT lines of a batch file whose positions are
    written in degrees and minutes ("N 47#26.935", "N 47\xb026.940")."""
    out = []
    number = re.compile("([NSEW]) ?(\\d+)[#\xb0](\\d+\\.\\d+)")
    with open(path, "rb") as f:
        for line in f.read().decode("cp1252").splitlines():
            fields = line.split("|")
            if len(fields) > 7 and fields[:2] == ["ADD", "APT"]:
                at = [number.fullmatch(fields[k].strip()) for k in (6, 7)]
                if all(at):
                    lat, lon = ((1 - 2 * (m[1] in "SW")) * (int(m[2]) + float(m[3]) / 60) for m in at)
                    out.append((fields[2], lat, lon))
    return out


class World:
    def __init__(self, seed, scale, *, lettered=True, frequencies=8, form696=False):
        self.random = random.Random(seed)
        self.counts = {kind: max(1, int(n * scale)) for kind, n in BASE.items()}
        self.lettered = lettered
        self.frequencies = frequencies
        # The 696 batch takes an intersection's name and parent, and VOR classes in mixed case.
        self.form696 = form696
        self.used = set()
        self.batch = []
        self.airports = []   # (ident, country code, lat, lon, [(designator, threshold lat, lon)])
        self.ints = []       # (ident, country code, lat, lon)
        self.vors = []
        self._make()

    def ident(self, length, country):
        while True:
            text = "".join(self.random.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(length))
            if (text, country) not in self.used and (text, None) not in self.used:
                self.used.add((text, country))
                return text

    def place(self):
        return self.random.uniform(-70, 70), self.random.uniform(-179, 179)

    @staticmethod
    def country(c):
        code = chr(65 + c // 26) + chr(65 + c % 26)
        return code, "%s-COUNTRY %s" % (code, code)

    def _make(self):
        r = self.random
        for a in range(self.counts["APT"]):
            code, country = self.country(r.randrange(COUNTRIES))
            ident = self.ident(4, code)
            lat, lon = self.place()
            self.batch.append("ADD|APT|%s|%s|CITY %d|FIELD %d|%s|%s|%d'|JA" % (
                ident, country, a, a, lat_text(lat), lon_text(lon), r.randrange(9000)))
            runways = []
            for n in range(r.randint(1, 3)):
                number = r.randint(1, 18)
                letter = r.choice("LRC") if self.lettered and n and r.random() < 0.5 else ""
                other = {"L": "R", "R": "L", "C": "C", "": ""}[letter]
                designator = "%02d%s-%02d%s" % (number, letter, number + 18, other)
                size = "%dX%d" % (r.randrange(20, 130) * 100, r.choice((75, 100, 150, 200)))
                head = "ADD|RWY|%s|%s|%s|%s|%s|%s" % (ident, code, size, designator, r.choice(SURFACES), r.choice(LIGHTS))
                if r.random() < 0.4:
                    # A runway with its threshold picture: flag, then both ends.
                    t1 = (lat + r.uniform(-0.02, 0.02), lon + r.uniform(-0.02, 0.02))
                    t2 = (lat + r.uniform(-0.02, 0.02), lon + r.uniform(-0.02, 0.02))
                    flag = r.choice(("0", "1", "FE", "FF"))
                    self.batch.append("%s|%s|%s|%s|%s|%s" % (head, flag, lat_text(t1[0]), lon_text(t1[1]),
                                                             lat_text(t2[0]), lon_text(t2[1])))
                    runways.append((designator.split("-")[0], t1))
                else:
                    self.batch.append(head + "|0")
                    runways.append((designator.split("-")[0], (lat, lon)))
            for kind, mhz in r.sample(FREQUENCIES, r.randint(1, min(self.frequencies, len(FREQUENCIES)))):
                self.batch.append("ADD|FRQ|%s|%s|%s|%s%s" % (ident, code, kind, mhz, r.choice(REMARKS)))
            self.airports.append((ident, code, lat, lon, runways))
        for _ in range(self.counts["INT"]):
            code, country = self.country(r.randrange(COUNTRIES))
            ident = self.ident(5, code)
            lat, lon = self.place()
            names = "UNSET|UNSET|" if self.form696 else ""
            self.batch.append("ADD|INT|%s|%s|%s%s|%s" % (ident, country, names, lat_text(lat), lon_text(lon)))
            self.ints.append((ident, code, lat, lon))
        for i in range(self.counts["NDB"]):
            code, country = self.country(r.randrange(COUNTRIES))
            lat, lon = self.place()
            self.batch.append("ADD|NDB|%s|%s|CITY N%d|NDB %d|%s|%s|%d.0" % (
                self.ident(3, code), country, i, i, lat_text(lat), lon_text(lon), r.randrange(200, 500)))
        for i in range(self.counts["VOR"]):
            code, country = self.country(r.randrange(COUNTRIES))
            lat, lon = self.place()
            ident = self.ident(3, code)
            self.batch.append("ADD|VOR|%s|%s|CITY V%d|VOR %d|%s|%s|%d.%s|%s|%s" % (
                ident, country, i, i, lat_text(lat), lon_text(lon), r.randrange(108, 118), r.choice(("20", "40", "85")),
                r.choice(("VORDME", "VORTAC", "VOR")),
                r.choice(("High", "Low", "Term") if self.form696 else ("HIGH", "LOW", "TERM"))))
            self.vors.append((ident, code, lat, lon))

    def sua(self, count):
        """Square areas of class C and D, each at one of the world's airports."""
        return areas([(ident, lat, lon) for ident, _, lat, lon, _ in self.airports], count)

    def airways(self, count):
        """Airways of three to six intersections of one country each, as the 696 airway text
        names them, with their levels' kind."""
        by_country = {}
        for point in self.ints:
            by_country.setdefault(point[1], []).append(point)
        lines = []
        for n, points in enumerate(p for p in by_country.values() if len(p) >= 3):
            if n >= count:
                break
            lines.append("AWY  %s%d (%s)" % ("VJQ"[n % 3], n + 1, ("Low", "High")[n % 2]))
            for ident, code, lat, lon in points[:3 + n % 4]:
                lines.append("[00] INT  %-5s %s %s COUNTRY %s-%s" % (ident, lat_text(lat).replace("#", "\xb0"),
                                                                   lon_text(lon).replace("#", "\xb0"), code, code))
        return lines

    def approaches(self, count):
        """One approach at each of the first airports that has an intersection of its country: the
        intersection as final approach fix (and, in the 696 form, as the navaid before it), the
        first runway's end as missed approach point."""
        by_country = {}
        # Each country's first intersection by ident: a low record number in an image, which
        # an approach's navaid field holds.
        for point in sorted(self.ints):
            by_country.setdefault(point[1], point)
        lines = []
        degrees = lambda lat, lon: "%s %s" % (lat_text(lat).replace("#", "\xb0"), lon_text(lon).replace("#", "\xb0"))
        for ident, code, lat, lon, runways in self.airports:
            if len(lines) >= 4 * count:
                break
            fix = by_country.get(code)
            if not fix:
                continue
            designator, end = runways[0]
            lines.append("APT  %-5s %s     0' CITY (FIELD) COUNTRY %s-%s" % (ident, degrees(lat, lon), code, code))
            point = "INT  %-5s %s COUNTRY %s-%s" % (fix[0], degrees(fix[2], fix[3]), code, code)
            if self.form696:
                lines.append("     RNAV Approach: R%s (a/R%s)" % (designator, designator))
                lines += ["[10]   " + point, "[15]   " + point, "[57]   RW%s" % designator]
            else:
                lines.append("     RNAV Approach: RNAV RW%s (24/R%-4s)" % (designator, designator))
                lines += ["[21]   " + point, "[a4]   RW%-7s %s" % (designator, degrees(*end))]
        return lines

def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp1252"))


if __name__ == "__main__":
    import os
    world = World(int(sys.argv[1]), float(sys.argv[2]))
    write_lines(os.path.join(sys.argv[3], "worldbat.txt"), world.batch)
    write_lines(os.path.join(sys.argv[3], "worldsua.txt"), world.sua(50))
    write_lines(os.path.join(sys.argv[3], "worldapr.txt"), world.approaches(50))
    write_lines(os.path.join(sys.argv[3], "worldawy.txt"), world.airways(50))
