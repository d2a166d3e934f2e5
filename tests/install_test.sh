#!/usr/bin/env bash
# Install and package, as an office gets the suite:
#
#   install_test.sh install BUILD_DIR SOURCE_DIR
#     `cmake --install` into a fresh prefix: the programs and the starter
#     survey-menu in bin/, one gzipped manual page each in share/man/man1
#     (forlundi's renders and tells its questions and files), the sample job
#     in share/survey-pipeline/sample, the copyright and changelog in
#     share/doc/survey-pipeline; the installed menu shell, the starter and a
#     tool run from there.
#   install_test.sh package BUILD_DIR SOURCE_DIR
#     `cpack -G DEB`; lintian finds no error and no warning in the package,
#     whose Depends names the package of every library its programs load;
#     then `dpkg -i` of the package into a scratch root (dpkg --root, its own
#     package database): kvtw from its usr/bin ends with its clear message
#     where there is no marker file and runs its menu where there is one,
#     `man forlundi` and `man survey-menu` work, survey-menu opens a work
#     folder; `dpkg -r` removes it all again. With SURVEY_INSTALL_SYSTEM=1
#     (and root) the same into the system itself, /usr/bin and all.
#     Skipped (exit 77) without dpkg, cpack, lintian or man.
#
# Exit status 0 when every check passes, 1 on the first failure (with what
# was expected and what came), 77 when skipped.
set -euo pipefail

mode="${1:?usage: install_test.sh install|package BUILD_DIR SOURCE_DIR}"
build="$(cd "${2:?build directory}" && pwd)"
source="$(cd "${3:?source directory}" && pwd)"
programs=(kvtw sulvane pirloth forlundi quenzia dorvanti stnfile survey survey-menu)

scratch="$(mktemp -d)"
installed_package=""
# Where the package test installs: a scratch root unless the system is asked
# for. Every dpkg call of the package test goes to it.
root=""
dpkg_root=()
if [ "${SURVEY_INSTALL_SYSTEM:-}" != 1 ]; then
  root="$scratch/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  # The scratch root holds only this package: what it depends on is the
  # host's, and no trigger or maintainer script of the host runs for it.
  dpkg_root=(--root="$root" --log="$scratch/dpkg-root.log" --force-not-root --force-depends
    --no-triggers)
fi
cleanup() {
  if [ -n "$installed_package" ]; then dpkg_when_free "${dpkg_root[@]}" -r "$installed_package" || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# dpkg with its arguments, waiting (up to 4 minutes) while another
# installation holds the package database's lock: the machine's own package
# runs are no failure of the package.
dpkg_when_free() {
  local waited=0
  while :; do
    if dpkg "$@" >"$scratch/dpkg.log" 2>&1; then return 0; fi
    grep -q 'lock' "$scratch/dpkg.log" && [ "$waited" -lt 240 ] || return 1
    sleep 2
    waited=$((waited + 2))
  done
}

# The lines a manual page shows (no formatting, long lines kept whole, the
# blanks that justify a line squeezed to one).
render_man() {
  MANWIDTH=200 MAN_KEEP_FORMATTING= man "$@" 2>"$scratch/man.err" | tr -s ' '
}

# The installed package's page of a program: from the scratch root, or as
# `man NAME` finds it in the system.
package_man() {
  if [ -n "$root" ]; then
    render_man -l "$root/usr/share/man/man1/$1.1.gz"
  else
    render_man "$1"
  fi
}

# A manual page names what the program asks and which files it reads and
# writes.
check_forlundi_page() {
  local text="$1" where="$2"
  for wanted in "Are You sure Printer is ON LINE ? (Y/N)=?" "Raw Data File name=?" \
                "DAT File Name=?" "STN File Name=?" "Not Found" "N=" ".DAT" ".CTL" ".FRD" \
                ".STN" "EXIT STATUS"; do
    grep -qF -- "$wanted" <<<"$text" || fail "$where does not mention \"$wanted\""
  done
}

# A work folder with the sample job: the marker file, the job, the tables.
make_work_folder() {
  local work="$1" sample="$2"
  mkdir -p "$work"
  cp "$sample/SITE.job" "$sample/PCOD.TXT" "$sample/ACBK.TXT" "$work/"
  printf 'KVTW-RUN\r\n' >"$work/CHKLIST.KVT"
}

# The installed `survey` finds its plugins (GDAL, PROJ, cairo) where it was
# installed: a GeoPackage, a CSV in another grid and a PNG plan of the
# sample's expected NEH file.
check_survey_plugins() {
  local survey="$1" sample="$2" work="$scratch/plugins"
  mkdir -p "$work"
  cp "$sample/expected/SITE.NEH" "$sample/PCOD.TXT" "$sample/ACBK.TXT" "$work/"
  (cd "$work" && "$survey" export SITE.NEH SITE.gpkg && "$survey" export SITE.NEH SITE.csv \
      --crs EPSG:27700 --to-crs EPSG:4326 && "$survey" plot SITE.NEH SITE.png) \
    >"$scratch/plugins.log" 2>&1 || fail "$survey could not use its plugins:
$(cat "$scratch/plugins.log")"
  rm -rf "$work"
}

# Runs a program in stream mode in a folder that is also drive C:, keys on
# standard input, its screen in $scratch/screen; never longer than 20 s.
run_in() {
  local dir="$1" keys="$2"
  shift 2
  local status=0
  (cd "$dir" && printf '%b' "$keys" | SURVEY_DRIVE_C="$dir" SURVEY_LPT1="$dir/LPT1.PRN" \
      timeout 20 "$@" >"$scratch/screen" 2>&1) || status=$?
  [ "$status" -ne 124 ] || fail "$* did not end within 20 s; its screen:
$(cat "$scratch/screen")"
  return "$status"
}

check_install() {
  local prefix="$scratch/prefix"
  cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    fail "cmake --install failed:
$(cat "$scratch/install.log")"

  for program in "${programs[@]}"; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
    local page="$prefix/share/man/man1/$program.1.gz"
    [ -f "$page" ] || fail "share/man/man1/$program.1.gz is not installed"
    gzip -t "$page" 2>/dev/null || fail "share/man/man1/$program.1.gz is not gzipped"
    render_man -l "$page" >/dev/null ||
      fail "man -l $program.1.gz does not render: $(cat "$scratch/man.err")"
    [ ! -s "$scratch/man.err" ] || fail "man -l $program.1.gz warns: $(cat "$scratch/man.err")"
    # Every page tells how its program ends.
    render_man -l "$page" | grep -q '^EXIT STATUS' ||
      fail "man -l $program.1.gz has no EXIT STATUS section"
  done
  check_forlundi_page "$(render_man -l "$prefix/share/man/man1/forlundi.1.gz")" "man -l forlundi.1.gz"
  local doc="$prefix/share/doc/survey-pipeline"
  grep -q '^Copyright: ' "$doc/copyright" 2>/dev/null || fail "share/doc/survey-pipeline/copyright is missing"
  zcat "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q '^survey-pipeline (' ||
    fail "share/doc/survey-pipeline/changelog.gz is missing or does not begin with the package's entry"

  local sample="$prefix/share/survey-pipeline/sample"
  diff -r --exclude=__pycache__ "$source/sample" "$sample" >"$scratch/diff" ||
    fail "the installed sample differs from the source's:
$(cat "$scratch/diff")"
  [ -x "$sample/check_polar.py" ] || fail "the sample's check_polar.py is not executable once installed"

  # The installed programs work on the installed sample: the menu shell
  # starts and leaves on 7 and Enter, and the converter makes the raw file
  # of the sample job.
  local work="$scratch/work"
  make_work_folder "$work" "$sample"
  run_in "$work" '7\n' "$prefix/bin/kvtw" ||
    fail "the installed kvtw ended with status $? after 7 and Enter; its screen:
$(cat "$scratch/screen")"
  run_in "$work" 'xY\nSITE\nSITE.RAW\n' "$prefix/bin/sulvane" ||
    fail "the installed sulvane failed; its screen:
$(cat "$scratch/screen")"
  # The reader appends its own end line to the raw file later; before that
  # the converter's output is the expected raw file less that line.
  cmp -s <(head -c -11 "$sample/expected/SITE.RAW") "$work/SITE.RAW" ||
    fail "the installed sulvane's SITE.RAW differs from the sample's expected raw file"
  check_starter "$prefix/bin/survey-menu" "$sample"
  check_survey_plugins "$prefix/bin/survey" "$sample"
  echo "install: ${#programs[@]} programs, their manual pages and the sample job installed"
}

# The starter opens the menu shell on a work folder: one made for it, with
# the sample's code tables and the marker file, as drive C: and the current
# folder, listings to LPT1.PRN there; a folder's own tables stay. The menu's
# command shell (item 6, here a probe in COMSPEC) tells what the programs
# would get; 7 leaves.
check_starter() {
  local starter="$1" sample="$2"
  local work="$scratch/starter work/job" probe="$scratch/probe.sh"
  cat >"$probe" <<'PROBE'
#!/bin/sh
{ pwd; echo "$SURVEY_DRIVE_C"; echo "$SURVEY_LPT1"; command -v forlundi; } >"$SURVEY_DRIVE_C/probe.txt"
PROBE
  chmod +x "$probe"
  local status=0
  (cd "$scratch" && printf '6\n7\n' | env -u SURVEY_LPT1 SURVEY_DRIVE_C=/nonexistent COMSPEC="$probe" \
      timeout 20 "$starter" "$work" >"$scratch/screen" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "survey-menu on a new folder ended with status $status; its screen:
$(cat "$scratch/screen")"
  for table in PCOD.TXT ACBK.TXT; do
    cmp -s "$sample/$table" "$work/$table" || fail "survey-menu did not put the sample's $table in the folder"
  done
  [ "$(cat "$work/CHKLIST.KVT")" = $'KVTW-RUN\r' ] || fail "survey-menu wrote no marker file"
  local expected
  expected="$work
$work
$work/LPT1.PRN
$(dirname "$starter")/forlundi"
  [ "$(cat "$work/probe.txt" 2>/dev/null)" = "$expected" ] ||
    fail "under survey-menu the programs would get (folder, drive C:, printer, forlundi):
$(cat "$work/probe.txt" 2>/dev/null)
and not:
$expected"

  # A folder's own table is kept; a printer already set stays set.
  printf 'own table\r\n' >"$work/PCOD.TXT"
  (cd "$work" && printf '6\n7\n' | SURVEY_LPT1=/dev/null COMSPEC="$probe" timeout 20 "$starter" \
      >"$scratch/screen" 2>&1) || fail "survey-menu in the current folder failed; its screen:
$(cat "$scratch/screen")"
  [ "$(cat "$work/PCOD.TXT")" = $'own table\r' ] || fail "survey-menu replaced the folder's own PCOD.TXT"
  sed -n 3p "$work/probe.txt" | grep -qx /dev/null || fail "survey-menu replaced SURVEY_LPT1=/dev/null"

  "$starter" --help | grep -q '^Usage: survey-menu \[FOLDER\]' || fail "survey-menu --help shows no usage"
  status=0
  "$starter" one two >/dev/null 2>"$scratch/usage" || status=$?
  [ "$status" -eq 2 ] && grep -q '^Usage:' "$scratch/usage" ||
    fail "survey-menu with two folders ended with status $status, not 2 and the usage"
}

# Every shared library a program of the package loads comes from a package
# its Depends names.
check_depends() {
  local deb="$1" unpacked="$scratch/unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  local depends
  depends=" $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/[,|]/ /g') "
  local file library path owner
  while IFS= read -r file; do
    file -b "$file" | grep -q '^ELF' || continue
    while IFS= read -r library; do
      # (ldd names the dynamic loader by its path alone.)
      path="$(ldd "$file" | awk -v l="$library" '$1 == l { print $3 } $1 ~ "/" l "$" { print $1 }')"
      [ -n "$path" ] || fail "${file#"$unpacked"} needs $library, which ldd does not find"
      owner="$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null)" ||
        fail "no package holds $path, which ${file#"$unpacked"} needs"
      owner="${owner%%:*}"
      [[ "$depends" == *" $owner "* ]] ||
        fail "${file#"$unpacked"} needs $library of $owner, which Depends does not name:$depends"
    done < <(objdump -p "$file" | awk '$1 == "NEEDED" { print $2 }')
  done < <(find "$unpacked" -type f -perm -u+x)
  [[ "$depends" == *" python3 "* ]] || fail "Depends does not name python3, which the sample's scripts need"
}

check_package() {
  if [ -z "$root" ] && [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the Debian package into the system needs root (dpkg -i)"
    exit 77
  fi
  for tool in dpkg dpkg-deb cpack man lintian objdump file; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed, so the Debian package cannot be built or installed"
      exit 77
    fi
  done

  local packages="$scratch/packages"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$packages" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack -G DEB failed:
$(cat "$scratch/cpack.log")"
  local deb
  deb="$(find "$packages" -maxdepth 1 -name '*.deb' | head -n 1)"
  [ -n "$deb" ] || fail "cpack made no .deb:
$(cat "$scratch/cpack.log")"
  local name
  name="$(dpkg-deb -f "$deb" Package)"
  check_depends "$deb"
  # lintian --fail-on needs no tag below warning to pass; the information
  # tags it still prints are in the log.
  lintian --fail-on error,warning "$deb" \
      >"$scratch/lintian.log" 2>&1 ||
    fail "lintian finds errors or warnings in $(basename "$deb"):
$(cat "$scratch/lintian.log")"
  dpkg-deb -f "$deb" Maintainer | grep -q '^[^<>]* <[^<>@ ]*@[^<>@ ]*>$' ||
    fail "the package's Maintainer is no name and address: $(dpkg-deb -f "$deb" Maintainer)"

  dpkg_when_free "${dpkg_root[@]}" -i "$deb" || fail "dpkg -i $deb failed:
$(cat "$scratch/dpkg.log")"
  installed_package="$name"
  local usr="$root/usr"
  for program in "${programs[@]}"; do
    [ -x "$usr/bin/$program" ] || fail "the package did not install $usr/bin/$program"
  done

  # Without a marker file the menu shell stops with its report, it does not
  # wait for keys.
  local bare="$scratch/bare"
  mkdir -p "$bare"
  local status=0
  run_in "$bare" '' "$usr/bin/kvtw" </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "$usr/bin/kvtw without a marker file ended with status $status, not 1:
$(cat "$scratch/screen")"
  grep -qF 'CHKLIST.KVT: no such file in this folder' "$scratch/screen" &&
    grep -qF 'Error 53 ' "$scratch/screen" ||
    fail "$usr/bin/kvtw without a marker file does not say the marker file is missing:
$(cat "$scratch/screen")"
  # With one it runs its menu, which leaves on 7 and Enter (keys it did not
  # read would end it with error 62 at the end of its input).
  local work="$scratch/package-work"
  make_work_folder "$work" "$usr/share/survey-pipeline/sample"
  run_in "$work" '7\n' "$usr/bin/kvtw" ||
    fail "$usr/bin/kvtw ended with status $? after 7 and Enter; its screen:
$(cat "$scratch/screen")"

  check_forlundi_page "$(package_man forlundi)" "man forlundi"
  package_man survey-menu | grep -q '^SYNOPSIS' || fail "man survey-menu does not show its page"
  check_starter "$usr/bin/survey-menu" "$usr/share/survey-pipeline/sample"
  check_survey_plugins "$usr/bin/survey" "$usr/share/survey-pipeline/sample"

  dpkg_when_free "${dpkg_root[@]}" -r "$name" || fail "dpkg -r $name failed:
$(cat "$scratch/dpkg.log")"
  installed_package=""
  for program in "${programs[@]}"; do
    [ ! -e "$usr/bin/$program" ] || fail "dpkg -r left $usr/bin/$program behind"
  done
  [ ! -e "$usr/share/man/man1/forlundi.1.gz" ] || fail "dpkg -r left the manual pages behind"
  echo "package: $(basename "$deb") installed into ${root:-the system}, run and removed"
}

case "$mode" in
  install) check_install ;;
  package) check_package ;;
  *) fail "unknown mode $mode (install or package)" ;;
esac
