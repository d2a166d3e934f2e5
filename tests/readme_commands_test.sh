#!/usr/bin/env bash
# The companion's commands that the README shows for the sample job run as
# printed: after the walk-through (the raw file, `survey stations`, the raw
# reader on ALL.STN, the reduction), every `survey ...` line of the drawing,
# plan and check sections is run verbatim in the work folder. A command the
# README shows may find faults (status 1, as the check on CONTROL.STN
# does), but never be refused (2) nor miss a file (3).
set -euo pipefail
src="${SURVEY_SOURCE_DIR:?}"
bin="${SURVEY_BIN_DIR:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$src"/sample/SITE.job "$src"/sample/PCOD.TXT "$src"/sample/ACBK.TXT "$src"/sample/CONTROL.csv .
export PATH="$bin:$PATH"
stnfile build CONTROL.csv CONTROL.STN 2>/dev/null
printf 'xY\nSITE\nSITE.RAW\n' | sulvane >/dev/null
survey stations SITE.RAW --known CONTROL.STN --out ALL.STN >/dev/null 2>&1
printf 'xn\nSITE.RAW\nSITE\nALL\n' | forlundi >/dev/null
printf 'xn\nSITE\nSITE\n' | quenzia >/dev/null

# The indented lines of a section that start a command (`survey ` or a
# subshell), each joined with its continuation lines.
commands_of() {
  awk -v section="$1" '
    /^## / { inside = ($0 == "## " section); next }
    !inside { next }
    joining { line = line " " substr($0, 5); joining = sub(/\\$/, "", line); if (!joining) print line; next }
    /^    (survey |\()/ {
      line = substr($0, 5); joining = sub(/\\$/, "", line); if (!joining) print line
    }' "$src/README.md"
}

status=0
ran=0
for section in "From the XYZ list to a drawing" "A plan of the job" "Checking a job"; do
  while IFS= read -r command; do
    ran=$((ran + 1))
    set +e
    bash -c "$command" >out.txt 2>&1
    rc=$?
    set -e
    if [ "$rc" -ge 2 ]; then
      echo "README ($section): exit $rc from: $command"
      sed 's/^/    /' out.txt
      status=1
    fi
  done < <(commands_of "$section")
done
if [ "$ran" -lt 10 ]; then
  echo "only $ran commands found in the README's sections"
  status=1
fi
echo "$ran README commands run"
exit $status
