#!/usr/bin/env bash
# Writes every file the image generators make from the bundled example into OUT (databases,
# images, listings and dumps), so that two builds can be compared byte for byte:
#   bash scripts/snapshot-outputs.sh build/bin /tmp/before && ... && diff -r /tmp/before /tmp/after
set -euo pipefail
bin=$(cd "$1" && pwd)
# The source tree, found before the runs below change folder (the script may be named relatively).
here=$(cd "$(dirname "$0")/.." && pwd)
out=$2
examples=$here/examples
rm -rf "$out" && mkdir -p "$out"
out=$(cd "$out" && pwd)
# The control files name ../examples/: run each program in a folder beside a copy.
cp -r "$examples" "$out/examples" && examples=$out/examples
# User waypoints carry the time they were stored: run at a fixed time where faketime is there.
# A sanitized build accepts the preloaded clock library ahead of its own runtime.
run() {
  if command -v faketime >/dev/null; then
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 faketime -f '2026-01-01 00:00:00' "$@"
  else "$@"; fi
}
sec() { printf '%s\n' "$@" GO=1; }
for p in brondel quenmar pelmora; do
  w=$out/$p && mkdir -p "$w" && cd "$w"
  run "$bin/$p" --headless -F "$examples/create_image.ctl" > create.out 2>&1 || echo "exit $?" >> create.out
  cp -r db50 db50-batch
  {
    for s in APT INT NDB VOR SUA FSS TCC APR; do
      sec Mode=List Section=$s Filename=puget.img SaveAs=$(echo $s | tr A-Z a-z).txt
    done
    sec Mode=List Section=APT Filename=puget.img SaveAs=pointsbat.all
    sec Mode=List Section=APT Filename=puget.img SaveAs=pointstxt.all
    sec Mode=List Section=APT Filename=puget.img SaveAs=pointssbs.all
    sec Mode=List Section=INT Filename=puget.img SaveAs=intsbat.txt
    sec Mode=List Section=NDB Filename=puget.img SaveAs=ndbssbs.txt
    sec Mode=List Section=SUA Filename=puget.img SaveAs=areasua.all
    sec Mode=List Section=TCC Filename=puget.img SaveAs=areatcc.all
    sec Mode=List Section=APR Filename=puget.img SaveAs=areaapr.all
  } > list.ctl
  run "$bin/$p" --headless -F list.ctl > list.out 2>&1 || echo "exit $?" >> list.out
  mkdir isam && cd isam
  sec Mode=CreateISAM Filename=../puget.img > isam.ctl
  sec Mode=CreateImage Filename=again.img "Title=PUGET SOUND" >> isam.ctl
  run "$bin/$p" --headless -F isam.ctl > isam.out 2>&1 || echo "exit $?" >> isam.out
  cd "$w" && mkdir area && cd area && cp -r ../db50-batch db50
  run "$bin/$p" --headless -F "$examples/create_image_area.ctl" > area.out 2>&1 || echo "exit $?" >> area.out
done
# The older families: the example loaded and imaged, the image listed, and Create ISAM of it
# followed by a new image. Fulmaro's image takes GEO.DAT (an empty one).
for p in sovrick dallowen fulmaro; do
  w=$out/$p && mkdir -p "$w" && cd "$w"
  run "$bin/$p" --headless -F "$examples/load.ctl" > load.out 2>&1 || echo "exit $?" >> load.out
  [ $p = fulmaro ] && printf '0<' > db50/GEO.DAT
  sec Mode=CreateImage Filename=puget.img "Title=PUGET SOUND" > image.ctl
  run "$bin/$p" --headless -F image.ctl > create.out 2>&1 || echo "exit $?" >> create.out
  for s in APT INT NDB VOR; do sec Mode=List Section=$s Filename=puget.img SaveAs=$(echo $s | tr A-Z a-z).txt; done > list.ctl
  run "$bin/$p" --headless -F list.ctl > list.out 2>&1 || echo "exit $?" >> list.out
  mkdir isam && cd isam && cp -r ../db50 db50
  { sec Mode=CreateISAM Filename=../puget.img; sec Mode=CreateImage Filename=again.img "Title=PUGET SOUND"; } > isam.ctl
  run "$bin/$p" --headless -F isam.ctl > isam.out 2>&1 || echo "exit $?" >> isam.out
done
# Tessily: the section files of the tests' fixture (plain; with approaches added; and so with an
# approach head of 7 bytes), the 696 example loaded and imaged, listed, and taken back by Create
# ISAM into a new image.
e2e=$here/tests/e2e
tools=$(cd "$bin/../tools" 2>/dev/null && pwd || true)
for v in plain approaches approaches7; do
  w=$out/tessily-$v && mkdir -p "$w" && cd "$w"
  statics=None && [ $v = approaches7 ] && statics='{19: 7, 27: 0}'
  python3 -c "import sys; sys.path.insert(0, '$e2e/lib'); import sections696; sections696.write_section_files('db50', statics=$statics)"
  sec Mode=BatchUpdate Filename="$examples/puget696_bat.txt" > load.ctl
  run "$bin/tessily" --headless -F load.ctl > load.out 2>&1 || echo "exit $?" >> load.out
  [ $v != plain ] && [ -n "$tools" ] && "$tools/add_approaches696" db50 > tool.out 2>&1
  sec Mode=CreateImage Filename=puget.img > image.ctl
  run "$bin/tessily" --headless -NCD -F image.ctl > create.out 2>&1 || echo "exit $?" >> create.out
  for s in TIT APT INT NDB VOR SUA FSS TCC APR AWY; do
    sec Mode=List Section=$s Filename=puget.img SaveAs=$(echo $s | tr A-Z a-z).txt
  done > list.ctl
  sec Mode=List Section=APT Filename=puget.img SaveAs=pointsbat.txt >> list.ctl
  run "$bin/tessily" --headless -F list.ctl > list.out 2>&1 || echo "exit $?" >> list.out
  mkdir isam && cd isam && cp -r ../db50 db50
  { sec Mode=CreateISAM Filename=../puget.img; sec Mode=CreateImage Filename=again.img; } > isam.ctl
  run "$bin/tessily" --headless -NCD -F isam.ctl > isam.out 2>&1 || echo "exit $?" >> isam.out
done
# Image dates follow the day; listings of the run and its control files name the working folder.
find "$out" \( -name '*.out' -o -name '*.ctl' \) -exec sed -i "s#$out#OUT#g" {} +
