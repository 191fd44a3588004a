#!/usr/bin/env bash
# Writes, in the current folder, the sample inputs the README's examples of Tessily and Wistrel
# take, made from the checkout alone:
#   unit.img    a 696 image of the bundled Washington State example (examples/puget696_bat.txt),
#               made by tessily from section files written as a unit's image carries them
#               (tests/e2e/lib/sections696.py), as Create ISAM takes an image read from a unit;
#   track.gar   a track log of 200 points received from a GPS 396 (a GAR file).
#   bash scripts/make-samples.sh [unit.img] [track.gar]     (no name: both)
# The programs are those of build/bin beside this folder, or of the folder SUITE_BIN_DIR names.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${SUITE_BIN_DIR:-$here/build/bin}
want=("$@")
[ ${#want[@]} -eq 0 ] && want=(unit.img track.gar)
for name in "${want[@]}"; do
  case $name in
    unit.img)
      # Made in a scratch folder of its own: only the image is left here.
      work=$(mktemp -d "$PWD/.make-samples.XXXXXX")
      trap 'rm -rf "$work"' EXIT
      python3 -c "import sys; sys.path.insert(0, '$here/tests/e2e/lib'); import sections696; sections696.write_section_files('$work/db50')"
      printf 'Mode=BatchUpdate\r\nFilename=%s\r\nGO=1\r\nMode=CreateImage\r\nFilename=unit.img\r\nGO=1\r\n' \
        "$here/examples/puget696_bat.txt" > "$work/make.ctl"
      (cd "$work" && "$bin/tessily" --headless -F make.ctl > make.out 2>&1) ||
        { cat "$work/make.out" >&2; echo "make-samples.sh: tessily could not make unit.img" >&2; exit 1; }
      mv "$work/unit.img" unit.img
      rm -rf "$work"
      trap - EXIT
      ;;
    track.gar)
      python3 - <<'PY'
import struct
def record(rid, data):
    return bytes([rid, len(data)]) + data
points = []
for i in range(200):
    # Latitude and longitude in semicircles, time, altitude (m), depth (none), a new segment
    # every 50 points.
    lat = int(round((47.45 + i * 0.001) * 2 ** 31 / 180))
    lon = int(round((-122.31 + i * 0.0015) * 2 ** 31 / 180))
    points.append(record(34, struct.pack("<iiIff4B", lat, lon, 1000000000 + 10 * i, 120.0 + i, 1.0e25,
                                         i % 50 == 0, 0, 0, 0)))
data = (record(255, struct.pack("<hh", 402, 300)) + record(27, struct.pack("<h", len(points))) + b"".join(points)
        + record(12, bytes([6, 0])))
with open("track.gar", "wb") as f:
    f.write(data)
PY
      ;;
    *) echo "make-samples.sh: no sample named $name (unit.img, track.gar)" >&2; exit 2 ;;
  esac
done
