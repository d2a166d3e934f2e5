#!/usr/bin/env bash
# Install and package, as an office gets the suite:
#
#   install_test.sh install BUILD_DIR SOURCE_DIR
#     `cmake --install` into a fresh prefix: the seven programs in bin/, one
#     manual page each in share/man/man1 (forlundi's renders and tells its
#     questions and files), the sample job in share/survey-pipeline/sample;
#     the installed menu shell and a tool run from there.
#   install_test.sh package BUILD_DIR SOURCE_DIR
#     `cpack -G DEB`, then `dpkg -i` of the package: kvtw from /usr/bin ends
#     with its clear message where there is no marker file and runs its menu
#     where there is one, `man forlundi` works; `dpkg -r` removes it all again.
#     Needs root and dpkg; skipped (exit 77) without them.
#
# Exit status 0 when every check passes, 1 on the first failure (with what
# was expected and what came), 77 when skipped.
set -euo pipefail

mode="${1:?usage: install_test.sh install|package BUILD_DIR SOURCE_DIR}"
build="$(cd "${2:?build directory}" && pwd)"
source="$(cd "${3:?source directory}" && pwd)"
programs=(kvtw sulvane pirloth forlundi quenzia dorvanti stnfile survey)

scratch="$(mktemp -d)"
installed_package=""
cleanup() {
  if [ -n "$installed_package" ]; then dpkg -r "$installed_package" >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The lines a manual page shows (no formatting, long lines kept whole).
render_man() {
  MANWIDTH=200 MAN_KEEP_FORMATTING= man "$@" 2>"$scratch/man.err"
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
    [ -f "$prefix/share/man/man1/$program.1" ] || fail "share/man/man1/$program.1 is not installed"
    render_man -l "$prefix/share/man/man1/$program.1" >/dev/null ||
      fail "man -l $program.1 does not render: $(cat "$scratch/man.err")"
    [ ! -s "$scratch/man.err" ] || fail "man -l $program.1 warns: $(cat "$scratch/man.err")"
    # Every page tells how its program ends.
    render_man -l "$prefix/share/man/man1/$program.1" | grep -q '^EXIT STATUS' ||
      fail "man -l $program.1 has no EXIT STATUS section"
  done
  check_forlundi_page "$(render_man -l "$prefix/share/man/man1/forlundi.1")" "man -l forlundi.1"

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
  echo "install: ${#programs[@]} programs, their manual pages and the sample job installed"
}

check_package() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the Debian package needs root (dpkg -i); run as root to test it"
    exit 77
  fi
  for tool in dpkg dpkg-deb cpack man; do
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
  dpkg-deb -f "$deb" Depends | grep -q libc6 ||
    fail "the package's Depends does not name the C library: $(dpkg-deb -f "$deb" Depends)"

  dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || fail "dpkg -i $deb failed:
$(cat "$scratch/dpkg.log")"
  installed_package="$name"
  for program in "${programs[@]}"; do
    [ -x "/usr/bin/$program" ] || fail "the package did not install /usr/bin/$program"
  done

  # Without a marker file the menu shell stops with its report, it does not
  # wait for keys.
  local bare="$scratch/bare"
  mkdir -p "$bare"
  local status=0
  run_in "$bare" '' /usr/bin/kvtw </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "/usr/bin/kvtw without a marker file ended with status $status, not 1:
$(cat "$scratch/screen")"
  grep -qF 'CHKLIST.KVT: file not found' "$scratch/screen" &&
    grep -qF 'Error 53 ' "$scratch/screen" ||
    fail "/usr/bin/kvtw without a marker file does not say the marker file is missing:
$(cat "$scratch/screen")"
  # With one it runs its menu, which leaves on 7 and Enter (keys it did not
  # read would end it with error 62 at the end of its input).
  local work="$scratch/package-work"
  make_work_folder "$work" /usr/share/survey-pipeline/sample
  run_in "$work" '7\n' /usr/bin/kvtw ||
    fail "/usr/bin/kvtw ended with status $? after 7 and Enter; its screen:
$(cat "$scratch/screen")"

  check_forlundi_page "$(render_man forlundi)" "man forlundi"

  dpkg -r "$name" >"$scratch/dpkg.log" 2>&1 || fail "dpkg -r $name failed:
$(cat "$scratch/dpkg.log")"
  installed_package=""
  for program in "${programs[@]}"; do
    [ ! -e "/usr/bin/$program" ] || fail "dpkg -r left /usr/bin/$program behind"
  done
  [ ! -e /usr/share/man/man1/forlundi.1 ] || fail "dpkg -r left the manual pages behind"
  echo "package: $(basename "$deb") installed, run and removed"
}

case "$mode" in
  install) check_install ;;
  package) check_package ;;
  *) fail "unknown mode $mode (install or package)" ;;
esac
