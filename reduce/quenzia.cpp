#include "reduce/quenzia.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "common/code_table.h"
#include "common/file_list.h"
#include "common/file_lock.h"
#include "common/job_files.h"
#include "common/neh_file.h"
#include "common/neh_point.h"
#include "common/number_text.h"
#include "common/text.h"
#include "platform/tool_error.h"
#include "reduce/coordinate_listing.h"
#include "reduce/reduction.h"

namespace survey {

namespace {

// The job as the user named it.
struct JobNames {
  std::string neh;
  std::string dat;
  std::string frd;
  std::string ctl;
};

// Asks for the coordinate file and the DAT file until the DAT file is
// there; the check lists it with the drive's free bytes.
JobNames ask_job_names(Tool& tool) {
  for (;;) {
    JobNames job;
    job.neh =
        without_extension(prompt_line(tool, "Name of Coordinate File=", false), ".NEH") + ".NEH";
    const std::string base =
        without_extension(prompt_line(tool, "Name of  DAT File=", false), ".DAT");
    job.dat = base + ".DAT";
    job.frd = base + ".FRD";
    job.ctl = base + ".CTL";
    if (list_matching_files(tool.console, tool.names, job.dat)) return job;
    tool.console.print_line(" File not found.....Check then rerun !!!");
  }
}

std::string off_grid_line(double dat_record) {
  return "DAT Pt.No=" + number_text(dat_record) + " lies outside the positive grid, not stored";
}

std::string missing_points_line(double station_index, const Station& station, long long missing,
                                std::uint64_t dat_records) {
  return "Station" + number_text(station_index) + " (" + station.station_name +
         "):" + number_text(static_cast<double>(missing)) +
         " Pts. missing, DAT File ends at Pt.No" + number_text(static_cast<double>(dat_records));
}

// The point loop of one station: each of its DAT records reduced, written
// as the next NEH record and then listed. Records past the end of the
// DAT file are not invented as points; the screen says how many are
// missing.
void reduce_station(Tool& tool, ListingDevice& listing, RandomFile& dat, RandomFile& neh,
                    Station& station, double station_index, LineState& line, const CodeTable& table,
                    double& next_point) {
  const StationRecords records = reduce_station_points(
      station, dat, line, table, [&](double dat_record, const ReducedPoint& point, bool stored) {
        if (!stored) {
          listing.line(off_grid_line(dat_record));
          return;
        }
        // Stored first: a point the disk did not take is never listed as
        // if it were in the file.
        write_record(neh, next_point, stored_values(point));
        print_point(listing, next_point, point);
        next_point += 1;
      });
  if (records.present < records.wanted)
    tool.console.print_line(missing_points_line(
        station_index, station, records.wanted - records.present, dat.record_count()));
}

// The first free record as find_data_end finds it trusts the points to run
// from record 1 without a gap. A file damaged elsewhere may end in a
// part-record (a write cut short) that the search takes for a point, or
// hold a free record among points: new points then go after the last whole
// record, over the part-record, so that no point is overwritten and none is
// made of the part.
double first_free_point(RandomFile& neh) {
  double found = 0;
  find_data_end(neh, found);
  const double after_whole = 1 + static_cast<double>(neh.record_count());
  if (found > after_whole) return after_whole;
  for (double r = found; r < after_whole; r += 1)
    if (read_record<NehRecord>(neh, r).stored_northing != 0) return after_whole;
  return found;
}

// The stations of the job's CTL file, one per whole record; nothing when
// the job has no CTL file (it may travel as DAT and FRD only).
std::optional<std::uint64_t> ctl_stations(Tool& tool, const std::string& ctl_name) {
  FileStatus status;
  if (tool.names.files().status(tool.names.resolve(ctl_name), status) != 0 ||
      status.kind != FileKind::regular)
    return std::nullopt;
  return status.size / kCtlRecordLength;
}

// An FRD file that describes fewer stations than the CTL file holds is
// what a raw reader stopped before its end leaves: the reduction would
// leave the other stations out without a word. The user is told and
// decides; only "Y" goes on.
bool frd_covers_job_or_user_goes_on(Tool& tool, const JobNames& job, std::uint64_t frd_stations) {
  const std::optional<std::uint64_t> stations = ctl_stations(tool, job.ctl);
  if (!stations || frd_stations >= *stations) return true;
  tool.console.print_line(job.frd + " describes " + std::to_string(frd_stations) + " of the " +
                          std::to_string(*stations) + " stations of " + job.ctl +
                          ": read the raw file again to orient them all");
  return ask_yes(tool, "Go on (Y/N)=");
}

void quenzia_dialogue(Tool& tool) {
  if (!start_tool(tool, ToolId::quenzia)) return;
  LineState line;
  const bool printer_on = ask_printer(tool, ToolId::quenzia);
  const CodeTable table = load_code_table(tool.names, kPointCodeTableName);

  Console& screen = tool.console;
  screen.print_line("FILE INFORMATION");
  screen.new_line();
  const JobNames job = ask_job_names(tool);

  // The FRD file first: the NEH file of a job whose FRD file the user
  // does not trust is not opened, nor created.
  RandomFile frd = RandomFile::open(tool.names, job.frd, kFrdRecordLength);
  // Whole records only: a trailing part-record is not a station.
  const auto station_count = static_cast<double>(frd.record_count());
  if (station_count > 0 && !frd_covers_job_or_user_goes_on(tool, job, frd.record_count())) return;
  RandomFile neh = RandomFile::open(tool.names, job.neh, kNehRecordLength);
  RandomFile dat = RandomFile::open(tool.names, job.dat, kDatRecordLength);
  if (station_count == 0) {
    screen.print_line("FRD and DAT Files must in same Path");
    pause_seconds(tool, 2);
    return;
  }
  // Another run into the same NEH file finishes first, and the first free
  // point is found only then.
  lock_for_writing(tool, neh, job.neh);
  double next_point = first_free_point(neh);
  screen.print_line("1st P. of Coord. Fl.=" + print_form(next_point));

  ListingDevice listing(tool, printer_on);
  for (double station_index = 1; station_index <= station_count; station_index += 1) {
    line.line_open = false;
    Station station = station_from_frd(read_record<FrdRecord>(frd, station_index));
    if (printer_on) print_file_information(tool.printer, job.neh, job.dat, station, next_point);
    screen.new_line();
    if (printer_on)
      print_station_data(tool.printer, station,
                         static_cast<double>(station_records(station, dat.record_count()).wanted));
    listing.line(kPointHeading);
    reduce_station(tool, listing, dat, neh, station, station_index, line, table, next_point);
  }

  neh.close();
  dat.close();
  frd.close();
  screen.new_line();
  listing.line("[ Reduction Completed ]");
  pause_seconds(tool, 2);
}

}  // namespace

int run_quenzia(Tool& tool) { return run_tool(tool, quenzia_dialogue); }

}  // namespace survey
