// The reduction of one observation to coordinates and the decoding of its
// point code.
//
// A station is one FRD record (job_files.h) turned into numbers. An
// observation's horizontal direction plus the station's bearing correction
// is the grid bearing; the zenith angle and slope distance give the
// horizontal distance and the rise to the target, less the target height;
// the instrument axis height pd carries the rise to the point's height.
//
// The point code is a flag digit (hundreds; 1 marks a special point) and a
// two-digit code (tens, units). The units digit drives the line coding: on
// a station, a code ending in 1 to 9 (tens below 9) starts a line, the
// points after it continue it, and the next code ending in 0 closes it and
// takes the code of the point before it.
//
// Contract: reduce_observation works on the station in place, as the survey
// routines do: the station's bearing correction makes the round trip
// through radians, so each observation of a station sees the correction as
// the previous one left it. The observation is only read. Nothing here
// fails; a code the table has no entry for gets an empty description.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/code_table.h"
#include "common/job_files.h"
#include "common/neh_point.h"

namespace survey {

struct Station {
  std::string station_name;  // 10 characters, as stored
  double station_northing = 0;
  double station_easting = 0;
  double station_height = 0;      // of the mark; listed only
  double bearing_correction = 0;  // packed DMS
  double first_dat_record = 0;
  double point_count = 0;
  double pd = 0;                 // height of the instrument axis
  double instrument_height = 0;  // pd - station_height; listed only
};

// The FRD record's text fields read as numbers (the name is kept as text).
Station station_from_frd(const FrdRecord& record);

struct LineState {
  bool line_open = false;    // reset at the start of every station
  double previous_code = 0;  // kept for the whole run
};

// Sets northing, easting and height of `point`.
void reduce_observation(Station& station, const Observation& observation, ReducedPoint& point);

// The DAT records of a station: its point count rounded to nearest (none
// for a negative count), and of those the ones a DAT file of `dat_records`
// records holds from the station's first record on.
struct StationRecords {
  long long wanted = 0;
  long long present = 0;
};
StationRecords station_records(const Station& station, std::uint64_t dat_records);

// A point whose northing or easting is not positive cannot carry the sign
// marks of the NEH record, and a northing of 0 would mark its record free
// for the next run to overwrite: such a point is not stored.
bool on_positive_grid(const ReducedPoint& point);

// Sets code, description, special and marker of `point` and moves the line
// state on.
void decode_point_code(double point_code, LineState& line, const CodeTable& table,
                       ReducedPoint& point);

// The point loop of one station, as the reduction runs it: every DAT record
// of the station that the DAT file holds is read and reduced; a point on the
// positive grid has its code decoded (moving the line state on) and goes to
// `each` as stored, any other goes to `each` as not stored, undecoded.
// File errors are ToolError.
using PointSink = std::function<void(double dat_record, const ReducedPoint& point, bool stored)>;
StationRecords reduce_station_points(Station& station, RandomFile& dat, LineState& line,
                                     const CodeTable& table, const PointSink& each);

}  // namespace survey
