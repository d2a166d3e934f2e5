#include "rawread/forlundi.h"

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "common/end_of_data.h"
#include "common/file_lock.h"
#include "common/job_files.h"
#include "common/number_text.h"
#include "common/random_file.h"
#include "common/rebuilt_file.h"
#include "common/text.h"
#include "common/text_file.h"
#include "rawread/listing.h"
#include "rawread/raw_records.h"
#include "rawread/repeated_stations.h"
#include "rawread/stations.h"

namespace survey {

namespace {

// Appended to the raw file itself before it is read; reading stops at the
// first such line, so a raw file read again stops at the earlier run's line.
constexpr std::string_view kEndOfDataLine = "0=99 1=0 ";

// The first free record of a job file: a run appends after the records
// already there. A file ending in a part-record (the raw reader never
// leaves one; a copy or write cut short elsewhere can) is continued after
// its last whole record, so the part is overwritten, and the screen says so.
double first_free_record(Tool& tool, const RandomFile& file, const std::string& name) {
  const double first = 1 + static_cast<double>(file.record_count());
  if (file.length_bytes() % file.record_length() != 0) {
    tool.console.print_line(name + " ends in a part-record; it is overwritten from record" +
                            number_text(first));
  }
  return first;
}

// A value the parser would read as a number that is not one would put an
// observation somewhere else than it was measured, without a word: the run
// stops before the raw file is marked and before any file of the job is
// opened, and says where the value is. Otherwise: whether the raw file's
// data ends inside a line, found in the same pass.
bool require_numbers_as_numbers(Tool& tool, const std::string& raw_name,
                                std::source_location where = std::source_location::current()) {
  TextFile raw = TextFile::open(tool.names, raw_name, TextFile::Mode::input, where);
  const RawFileCheck check = check_raw_file(raw);
  if (const std::optional<DamagedNumber>& damaged = check.damaged)
    error_stop(err::kTypeMismatch,
               raw_name + " line " + std::to_string(damaged->line) + ": " + damaged->item +
                   " is not a number; correct the raw file and read it again",
               where);
  return check.ends_inside_a_line;
}

// An STN file that is not there is most often a name typed wrong: without
// known points every station is asked for, and the job would be written
// before that shows. The user decides before any file of the job is opened.
bool stn_file_there_or_user_goes_on(Tool& tool, const std::string& stn_file) {
  FileSystem& files = tool.names.files();
  const std::filesystem::path path = tool.names.resolve(stn_file);
  FileStatus status;
  if (files.status(path, status) == 0) return true;
  print_words(tool.console, file_error_words(err::kFileNotFound, stn_file, path, files));
  return ask_yes(tool, "Go on with no known points (Y/N)=");
}

std::string stations_text(long long first, long long last, const std::string& first_name,
                          const std::string& last_name) {
  if (first == last) return "station " + std::to_string(first) + " (" + first_name + ")";
  return "stations " + std::to_string(first) + " to " + std::to_string(last) + " (" + first_name +
         " to " + last_name + ")";
}

// A raw file read into the job again would store its stations a second
// time after the first: the user is told which stations of the job it
// repeats and decides, before any record is written.
bool new_to_the_job_or_user_goes_on(Tool& tool, const std::string& raw_name, const std::string& job,
                                    RandomFile& ctl, RandomFile& dat) {
  TextFile raw = TextFile::open(tool.names, raw_name, TextFile::Mode::input);
  const std::optional<RepeatedStations> repeated = stations_repeated(raw, ctl, dat);
  if (!repeated) return true;
  print_words(tool.console, raw_name + " is in job " + job + " already:");
  print_words(tool.console, "it repeats " +
                                stations_text(repeated->first_station, repeated->last_station,
                                              repeated->first_name, repeated->last_name) +
                                ", DAT records " + std::to_string(repeated->first_dat) + " to " +
                                std::to_string(repeated->last_dat));
  return ask_yes(tool, "Read it into the job again (Y/N)=");
}

}  // namespace

void read_raw_file(Tool& tool) {
  Console& console = tool.console;
  if (!start_tool(tool, ToolId::forlundi)) return;
  ReaderRun run;
  run.printer_on = ask_printer(tool, ToolId::forlundi);
  console.print_line("");
  ListingDevice listing(tool, run.printer_on);

  const std::string raw_name = prompt_line(tool, "Raw Data File name=");
  listing.line("Raw Data File Name=" + raw_name);
  const bool raw_ends_inside_a_line = require_numbers_as_numbers(tool, raw_name);
  append_end_of_data_line(tool.names, raw_name, kEndOfDataLine,
                          "the raw reader marks the end of every raw file it reads",
                          raw_ends_inside_a_line);
  TextFile raw = TextFile::open(tool.names, raw_name, TextFile::Mode::input);

  const std::string job = without_extension(prompt_line(tool, "DAT File Name="), ".DAT");
  listing.line("DAT File name=" + job + ".DAT");
  // The job's files are written, the raw and STN files read: none may be
  // one of the others.
  const std::string job_files[] = {job + ".DAT", job + ".CTL", job + ".FRD"};
  for (const std::string& file : job_files) require_distinct_files(tool.names, raw_name, file);
  // A name that cannot be a file stops the run here; the job's files are
  // opened only once the STN file is settled.
  tool.names.resolve(job_files[0]);
  const std::string stn_name = without_extension(prompt_line(tool, "STN File Name="), ".STN");
  for (const std::string& file : {job_files[0], job_files[1], job_files[2], raw_name})
    require_distinct_files(tool.names, stn_name + ".STN", file);
  if (!stn_file_there_or_user_goes_on(tool, stn_name + ".STN")) return;
  RandomFile dat = RandomFile::open(tool.names, job_files[0], kDatRecordLength);
  RandomFile ctl = RandomFile::open(tool.names, job_files[1], kCtlRecordLength);
  // Another run into the same job finishes first; the files stay open (and
  // locked) until this run has written its last record.
  lock_for_writing(tool, dat, job_files[0]);
  lock_for_writing(tool, ctl, job_files[1]);
  if (!new_to_the_job_or_user_goes_on(tool, raw_name, job, ctl, dat)) return;

  run.next_ctl_record = first_free_record(tool, ctl, job + ".CTL");
  run.next_dat_record = first_free_record(tool, dat, job + ".DAT");
  run.run_first_record = run.next_dat_record;
  listing.line("1st Point=" + print_form(run.next_dat_record));
  run.station_first_record = run.run_first_record;
  run.station_end_record = run.run_first_record;
  console.print_line("");

  // Recording the observations: every raw record; the last station's CTL record is written at
  // the end of the data.
  CurrentObservation current;
  ControlRecord control;
  ObservationRecorder recorder(run, control, dat, ctl, listing);
  read_raw_records(raw, current, recorder);
  raw.close();
  // Every observation is recorded: the DAT and CTL records start on their
  // way to the disk while the stations are oriented, so that closing the
  // files waits for little.
  dat.start_writeback();
  ctl.start_writeback();
  console.print_line("");
  listing.line("[ Data record successful ]");

  // Orienting the stations: every station of the job, earlier runs included. The FRD
  // file is rebuilt beside the old one and replaces it only when complete:
  // a run that does not get that far leaves the last complete FRD file.
  RebuiltRecordFile frd(tool.names, job + ".FRD", kFrdRecordLength);
  RandomFile stn = RandomFile::open(tool.names, stn_name + ".STN", kStnRecordLength);
  orient_stations(tool, run.printer_on, ctl, stn, frd.file());

  frd.commit();
  listing.line("End of Program FORLUNDI");
  stn.close();
  ctl.close();
  dat.close();
  pause_seconds(tool, 2);
}

int run_forlundi(Tool& tool) { return run_tool(tool, read_raw_file); }

}  // namespace survey
