#!/usr/bin/env bash
# Runs the sample job through the suite in stream mode and keeps the
# results in expected/: the raw file, DAT, CTL, FRD, NEH and XYZ files, as a
# user gets them by answering the questions below, and the two printed
# listings (FORLUNDI.LST, QUENZIA.LST) of the same run with the printer on. check_polar.py then
# checks them independently of the suite.
#
# Usage: make_expected.sh BIN_DIR [OUT_DIR [LINE_ENDS]]
#   OUT_DIR: expected/ beside this. LINE_ENDS: crlf (the files as kept),
#   lf (every text input, the raw file included, with LF line ends, as a
#   Linux or Mac office has them) or mixed (CR LF, LF and CR in turn); the
#   data files must come out the same.
set -euo pipefail
bin="$(cd "${1:?usage: make_expected.sh BIN_DIR [OUT_DIR [LINE_ENDS]]}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
out="$(mkdir -p "${2:-$here/expected}" && cd "${2:-$here/expected}" && pwd)"
line_ends="${3:-crlf}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Rewrites the CR LF text file $1 in place with the chosen line ends.
relined() {
  case "$line_ends" in
    crlf) ;;
    lf) sed -i 's/\r$//' "$1" ;;
    mixed)
      awk '{ sub(/\r$/, ""); printf "%s%s", $0, (NR % 3 == 1 ? "\n" : NR % 3 == 2 ? "\r" : "\r\n") }' \
        "$1" >"$1.new" && mv "$1.new" "$1" ;;
    *) echo "make_expected.sh: line ends crlf, lf or mixed, not $line_ends" >&2; exit 2 ;;
  esac
}
for f in SITE.job PCOD.TXT ACBK.TXT; do cp "$here/$f" . && relined "$f"; done
"$bin/stnfile" build "$here/CONTROL.csv" CONTROL.STN 2>/dev/null
read -r _ n e h < "$here/TYPED.txt"

# GST job file to raw file: gate, job file, its name, the raw file.
printf 'xY\nSITE\nSITE.RAW\n' | "$bin/sulvane" >/dev/null
relined SITE.RAW
# Raw file into job SITE, no printer; T1 is not in CONTROL.STN.
printf 'xn\nSITE.RAW\nSITE\nCONTROL\n%s\n%s\n%s\n' "$n" "$e" "$h" | "$bin/forlundi" >/dev/null
# Reduction into SITE.NEH, no printer.
printf 'xn\nSITE\nSITE\n' | "$bin/quenzia" >/dev/null
# Export from point 1.
printf 'xSITE\n1\n' | "$bin/dorvanti" >/dev/null

cp SITE.RAW SITE.DAT SITE.CTL SITE.FRD SITE.NEH SITE.XYZ "$out/"
[ "$line_ends" = crlf ] || exit 0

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
