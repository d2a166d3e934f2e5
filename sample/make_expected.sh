#!/usr/bin/env bash
# Runs the sample job through the suite in stream mode and keeps the
# results in expected/: the raw file, DAT, CTL, FRD, NEH and XYZ files, as a
# user gets them by answering the questions below, and the two printed
# listings (FORLUNDI.LST, QUENZIA.LST) of the same run with the printer on. check_polar.py then
# checks them independently of the suite.
#
# Usage: make_expected.sh BIN_DIR [OUT_DIR]   (OUT_DIR: expected/ beside this)
set -euo pipefail
bin="$(cd "${1:?usage: make_expected.sh BIN_DIR [OUT_DIR]}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
out="$(mkdir -p "${2:-$here/expected}" && cd "${2:-$here/expected}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here"/SITE.job "$here"/PCOD.TXT "$here"/ACBK.TXT .
"$bin/stnfile" build "$here/CONTROL.csv" CONTROL.STN 2>/dev/null
read -r _ n e h < "$here/TYPED.txt"

# GST job file to raw file: gate, job file, its name, the raw file.
printf 'xY\nSITE\nSITE.RAW\n' | "$bin/sulvane" >/dev/null
# Raw file into job SITE, no printer; T1 is not in CONTROL.STN.
printf 'xn\nSITE.RAW\nSITE\nCONTROL\n%s\n%s\n%s\n' "$n" "$e" "$h" | "$bin/forlundi" >/dev/null
# Reduction into SITE.NEH, no printer.
printf 'xn\nSITE\nSITE\n' | "$bin/quenzia" >/dev/null
# Export from point 1.
printf 'xSITE\n1\n' | "$bin/dorvanti" >/dev/null

cp SITE.RAW SITE.DAT SITE.CTL SITE.FRD SITE.NEH SITE.XYZ "$out/"

# The same job with the printer on line, the printer being a file: the
# printed listings of the raw reader and the reduction, CR LF ended.
mkdir printed
cd printed
cp "$here"/SITE.job "$here"/PCOD.TXT .
cp ../CONTROL.STN .
printf 'xY\nSITE\nSITE.RAW\n' | "$bin/sulvane" >/dev/null
printf 'xy\nSITE.RAW\nSITE\nCONTROL\n%s\n%s\n%s\n' "$n" "$e" "$h" |
  SURVEY_LPT1="$PWD/FORLUNDI.LST" "$bin/forlundi" >/dev/null
printf 'xy\nSITE\nSITE\n' | SURVEY_LPT1="$PWD/QUENZIA.LST" "$bin/quenzia" >/dev/null
cp FORLUNDI.LST QUENZIA.LST "$out/"
