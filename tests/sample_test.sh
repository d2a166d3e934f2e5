#!/usr/bin/env bash
# The sample job through the suite in stream mode gives, byte for byte, the
# expected files kept with it; and those agree with plain polar reduction.
set -euo pipefail
src="${SURVEY_SOURCE_DIR:?}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$src/sample/make_expected.sh" "${SURVEY_BIN_DIR:?}" "$out"
status=0
for f in SITE.RAW SITE.DAT SITE.CTL SITE.FRD SITE.NEH SITE.XYZ FORLUNDI.LST QUENZIA.LST; do
  if cmp "$src/sample/expected/$f" "$out/$f"; then echo "ok: $f"; else status=1; fi
done
# The same job from files with LF and with mixed line ends: the same data.
for ends in lf mixed; do
  mkdir "$out/$ends"
  "$src/sample/make_expected.sh" "$SURVEY_BIN_DIR" "$out/$ends" "$ends"
  for f in SITE.DAT SITE.CTL SITE.FRD SITE.NEH SITE.XYZ; do
    if cmp "$src/sample/expected/$f" "$out/$ends/$f"; then echo "ok: $ends $f"; else status=1; fi
  done
done
python3 "$src/sample/check_polar.py" "$src/sample" || status=1
exit $status
