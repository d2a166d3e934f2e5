#!/usr/bin/env bash
# Printing to a real print queue: a local print server (cupsd in the
# foreground, in a scratch folder, on a socket of its own) with a queue
# whose backend copies each job's bytes to a file. The raw reader's and the
# reduction's listings printed through SURVEY_LPT1=cups:QUEUE must be the
# lines their printer-mode listing holds; an out-of-paper printer stops the
# run with error 27 and keeps the listing in <PROGRAM>.PRN. A PDF queue
# renders one listing to a PNG page a person can look at.
#
# Exit 77 (skipped, with the reason) where the print server cannot start.
set -euo pipefail
bin="${SURVEY_BIN_DIR:?}"
src="${SURVEY_SOURCE_DIR:?}"

skip() { echo "SKIPPED: $*"; exit 77; }
command -v cupsd >/dev/null || [ -x /usr/sbin/cupsd ] || skip "no print server (Debian package cups)"
[ "$(id -u)" -eq 0 ] || skip "starting a print server needs root"
PATH="/usr/sbin:$PATH"

scratch="$(mktemp -d /tmp/survey-print-XXXXXX)"
chmod 755 "$scratch"
cups="$scratch/cups"
mkdir -p "$cups"/{etc/ppd,spool/tmp,cache,state,log,serverbin/backend} "$scratch/out" "$scratch/job"
chmod 777 "$scratch/out"
for entry in /usr/lib/cups/*; do
  [ "$(basename "$entry")" = backend ] || ln -s "$entry" "$cups/serverbin/"
done
for entry in /usr/lib/cups/backend/*; do ln -s "$entry" "$cups/serverbin/backend/"; done
install -m 0700 "$src/tests/print_queue/capture-backend" "$cups/serverbin/backend/capture"

socket="$cups/cups.sock"
cat > "$cups/cupsd.conf" <<CONF
Listen $socket
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$cups/cups-files.conf" <<CONF
ServerRoot $cups/etc
RequestRoot $cups/spool
TempDir $cups/spool/tmp
CacheDir $cups/cache
StateDir $cups/state
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
ServerBin $cups/serverbin
DataDir /usr/share/cups
Sandboxing Relaxed
CONF

cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" &
cupsd_pid=$!
cleanup() {
  kill "$cupsd_pid" 2>/dev/null || true
  wait "$cupsd_pid" 2>/dev/null || true
  [ -n "${SURVEY_KEEP_PRINT:-}" ] || rm -rf "$scratch"
}
trap cleanup EXIT
export CUPS_SERVER="$socket"
for _ in $(seq 50); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
lpstat -r >/dev/null 2>&1 || { cat "$cups/log/error_log" 2>/dev/null; skip "the print server did not start"; }

lpadmin -p SURVEYQ -E -v "capture:$scratch/out" -m raw 2>/dev/null
cupsenable SURVEYQ
cupsaccept SURVEYQ

fail=0
check() {  # check WHAT EXPECTED-FILE ACTUAL-FILE
  if cmp -s "$2" "$3"; then echo "ok: $1"; else echo "FAILED: $1"; { diff "$2" "$3" | head -20 || true; }; fail=1; fi
}
wait_for_jobs() {
  for _ in $(seq 100); do [ -z "$(lpstat -o SURVEYQ 2>/dev/null)" ] && return 0; sleep 0.1; done
  echo "FAILED: the queue did not empty"; lpstat -o; fail=1
}
newest_job() { ls -t "$scratch"/out/job-* 2>/dev/null | head -1 || true; }

# The sample job: the GST job file made into a raw file, the STN file, and
# the answers for the set-up on T1, which the STN file lacks.
cd "$scratch/job"
cp "$src"/sample/SITE.job "$src"/sample/PCOD.TXT .
"$bin/stnfile" build "$src/sample/CONTROL.csv" CONTROL.STN 2>/dev/null
printf 'xY\nSITE\nSITE.RAW\n' | "$bin/sulvane" >/dev/null
read -r _ t1_n t1_e t1_h < "$src/sample/TYPED.txt"
forlundi_keys="xy\nSITE.RAW\nSITE\nCONTROL\n$t1_n\n$t1_e\n$t1_h\n"
quenzia_keys="xy\nSITE\nSITE\n"

# printer-mode listing: the same run printing to a file, turned into the
# lines a text queue receives (UTF-8, one line feed a line).
listing_of() {  # listing_of PROGRAM KEYS -> the file printer's lines, LF ends
  rm -f SITE.DAT SITE.CTL SITE.FRD SITE.NEH
  cp "$src/sample/SITE.job" SITE.job
  printf 'xY\nSITE\nSITE.RAW\n' | "$bin/sulvane" >/dev/null
  if [ "$1" = quenzia ]; then
    printf "$forlundi_keys" | SURVEY_LPT1=/dev/null "$bin/forlundi" >/dev/null
  fi
  rm -f printed.txt
  printf "$2" | SURVEY_LPT1="$PWD/printed.txt" "$bin/$1" >/dev/null
  tr -d '\r' < printed.txt
}

for program in forlundi quenzia; do
  keys="$forlundi_keys"; [ $program = quenzia ] && keys="$quenzia_keys"
  listing_of $program "$keys" > "$program.expected"
  rm -f SITE.DAT SITE.CTL SITE.FRD SITE.NEH
  cp "$src/sample/SITE.job" SITE.job
  printf 'xY\nSITE\nSITE.RAW\n' | "$bin/sulvane" >/dev/null
  if [ $program = quenzia ]; then printf "$forlundi_keys" | SURVEY_LPT1=/dev/null "$bin/forlundi" >/dev/null; fi
  before="$(newest_job)"
  printf "$keys" | SURVEY_LPT1=cups:SURVEYQ "$bin/$program" > "$program.screen" || {
    echo "FAILED: $program through the queue"; tail -5 "$program.screen"; fail=1; }
  wait_for_jobs
  job="$(newest_job)"
  if [ -z "$job" ] || [ "$job" = "$before" ]; then echo "FAILED: no job from $program"; fail=1
  else check "$program listing through the print queue" "$program.expected" "$job"; fi
done

# Out of paper: the printer reports it on the next job and the queue stops.
# The run asks the queue when the user says the printer is on line, and
# stops right there with error 27: no further question, no file made (no
# listing file of one line, no job files).
touch "$scratch/out/paper-out"
echo "first sheet" | lp -d SURVEYQ >/dev/null
for _ in $(seq 100); do lpstat -p SURVEYQ 2>/dev/null | grep -q disabled && break; sleep 0.1; done
rm -f SITE.DAT SITE.CTL SITE.FRD FORLUNDI.PRN
if printf "$forlundi_keys" | SURVEY_LPT1=cups:SURVEYQ "$bin/forlundi" > paper.screen; then
  echo "FAILED: the out-of-paper run ended normally"; fail=1
elif ! grep -q "Error 27  at pgm-ctr:" paper.screen; then
  echo "FAILED: out of paper"; tail -5 paper.screen; fail=1
elif grep -q "Raw Data File name=" paper.screen; then
  echo "FAILED: out of paper: the run went on to the next question"; tail -5 paper.screen; fail=1
elif ls FORLUNDI.PRN SITE.DAT SITE.CTL SITE.FRD >/dev/null 2>&1; then
  echo "FAILED: out of paper: files were made:" $(ls FORLUNDI.PRN SITE.* 2>/dev/null); fail=1
else
  echo "ok: out of paper is error 27 at the printer question, and no file is made"
fi

# A PDF queue: one listing rendered to a page a person can look at.
if [ -x /usr/lib/cups/backend/cups-pdf ] && command -v pdftoppm >/dev/null; then
  ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  lpadmin -p SURVEYPDF -E -v cups-pdf:/ -P "$ppd" 2>/dev/null && cupsenable SURVEYPDF && cupsaccept SURVEYPDF
  # The PDF writer puts every job in one folder of the machine, named after
  # the job's title: two runs of this test at once (two checkouts) would
  # find, or remove, each other's page. One at a time.
  exec 9>/tmp/survey-print-queue-pdf.lock
  flock -w 120 9 || { echo "FAILED: another run held the PDF queue's lock for 2 minutes"; fail=1; }
  pdf_dir="${HOME:-/root}/PDF"
  mkdir -p "$pdf_dir"
  stamp="$scratch/stamp"; touch "$stamp"
  rm -f SITE.DAT SITE.CTL SITE.FRD
  printf "$forlundi_keys" | SURVEY_LPT1=cups:SURVEYPDF "$bin/forlundi" >/dev/null || true
  pdf=""
  # The file appears while the PDF is still being written: wait until the
  # queue is empty and the file no longer grows.
  for _ in $(seq 150); do [ -z "$(lpstat -o SURVEYPDF 2>/dev/null)" ] && break; sleep 0.2; done
  size=-1
  for _ in $(seq 50); do
    pdf="$(find "$pdf_dir" /var/spool/cups-pdf -name '*.pdf' -newer "$stamp" -size +0 2>/dev/null | head -1)"
    if [ -n "$pdf" ]; then
      now="$(stat -c %s "$pdf")"; [ "$now" = "$size" ] && break; size="$now"
    fi
    sleep 0.2
  done
  if [ -n "$pdf" ]; then
    out="${SURVEY_PRINT_PNG_DIR:-$src/build}"; mkdir -p "$out"
    cp "$pdf" "$out/forlundi-listing.pdf"
    pdftoppm -png -r 60 -f 1 -l 1 "$pdf" "$out/forlundi-listing"
    pdftotext -raw "$pdf" page.txt 2>/dev/null || true
    if python3 "$src/tests/print_queue/same_text.py" forlundi.expected page.txt; then
      echo "ok: PDF page of the listing in $out/forlundi-listing-1.png"
    else
      echo "FAILED: the PDF page lacks the listing"; fail=1
    fi
    rm -f "$pdf"
  else
    echo "FAILED: the PDF queue made no file"; tail -5 "$cups/log/error_log"; fail=1
  fi
  flock -u 9
else
  echo "SKIPPED: PDF page (Debian packages printer-driver-cups-pdf, poppler-utils)"
fi

exit $fail
