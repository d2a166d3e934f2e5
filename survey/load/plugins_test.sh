#!/usr/bin/env bash
# `survey` loads GDAL, PROJ and cairo only for what uses them: `stn`,
# `check` and the CSV and DXF exports run without any of them, each plugin
# loads and works in the program itself when a format needs it, and a
# missing plugin is an error in words (exit 3), not a crash.
set -euo pipefail
bin="${SURVEY_BIN_DIR:?}"
src="${SURVEY_SOURCE_DIR:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$src"/sample/expected/SITE.{NEH,DAT,CTL,FRD} "$src"/sample/{PCOD,ACBK}.TXT "$src/sample/CONTROL.csv" "$work/"
cd "$work"
"$bin/survey" stn build CONTROL.csv CONTROL.STN >/dev/null
status=0

# The shared objects a run of `survey ARGS...` loads, one a line.
loaded() { LD_DEBUG=files "$bin/survey" "$@" 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u; }

expect_none() {
  local found
  found="$(loaded "$@" | grep -E 'libgdal|libproj|libcairo|survey-(gis|grid|plot)' || true)"
  if [ -n "$found" ]; then echo "FAIL: survey $* loaded: $found"; status=1; else echo "ok: survey $* loads none"; fi
}
expect_some() {
  local library="$1"
  shift
  if loaded "$@" | grep -q "$library"; then echo "ok: survey $* loads $library"
  else echo "FAIL: survey $* did not load $library"; status=1; fi
}

expect_none stn list CONTROL.STN
expect_none check SITE --stn CONTROL.STN --neh SITE.NEH
expect_none export SITE.NEH OUT.csv
expect_none export SITE.NEH OUT.dxf
expect_some libgdal export SITE.NEH OUT.gpkg
expect_some libproj export SITE.NEH GRID.csv --crs EPSG:27700 --to-crs EPSG:4326
expect_some libcairo plot SITE.NEH OUT.png --date 2000-01-01
for f in OUT.gpkg GRID.csv OUT.png; do
  if [ -s "$f" ]; then echo "ok: $f written"; else echo "FAIL: no $f"; status=1; fi
done

# The program without its plugins beside it.
mkdir -p alone/bin
cp "$bin/survey" alone/bin/
set +e
message="$(alone/bin/survey export SITE.NEH ALONE.gpkg 2>&1)"
code=$?
set -e
case "$message" in
  *"cannot load the GIS formats (GDAL) of survey: "*survey-gis.so*)
    if [ "$code" -eq 3 ]; then echo "ok: a missing plugin is exit 3 with words"; else echo "FAIL: exit $code"; status=1; fi ;;
  *) echo "FAIL: a missing plugin said: $message (exit $code)"; status=1 ;;
esac
exit $status
