// Geometry, text and record routines of the survey library: points and
// slopes built on the angle routines (angles.h), the fixed-width text of a
// packed DMS angle written into the control files, the first free record of
// a coordinate file, a code's entry in a text table and a code's digits.
//
// Contract: as in angles.h, the routines work on their caller's variables
// in place (angles round-trip through radians), with the same fixed digits;
// pe, pn and the height c are only read. find_data_end reads records into
// the file's buffer. Failure: find_data_end on records shorter than three
// doubles (24 bytes) is ToolError 50; a filled run too long for record
// numbers is ToolError 63 from the file. Nothing else fails.
#pragma once

#include <string>
#include <vector>

#include "common/random_file.h"

namespace survey {

// In: point (pe, pn), a bearing (packed DMS), b distance. Out: a easting,
// b northing of the point that bearing and distance reach.
void offset_point(const double& pe, const double& pn, double& a, double& b);
// In: point (pe, pn), a easting and b northing of a second point. Out:
// a bearing from the first to the second (packed DMS, due north 360),
// b distance.
void join_points(const double& pe, const double& pn, double& a, double& b);
// In: a zenith angle (packed DMS), b slope distance, c height to subtract.
// Out: a = b x cos(zenith) - c, b = |b x sin(zenith)| (the horizontal
// distance, positive on either face).
void reduce_slope_distance(double& a, double& b, const double& c);

// x - trunc(x) + 1E-14: a fraction stored just below a digit boundary still
// gives that digit when multiplied by 100 or 1000 and truncated.
double guarded_fraction(double x);

// s = the angle as blank or "-", whole degrees, ".", two digits of minutes,
// two of seconds and one of tenths, cut, not rounded: 123.45305 gives
// " 123.45305", -12.3 gives "-12.30000". a is unchanged on return.
void format_dms_text(double& a, std::string& s);

// r = the number of the first record whose first double is 0 (records past
// the end of the file read as zeros), for a file whose filled records run
// from record 1 on: an empty file gives 1, n filled records give n + 1.
void find_data_end(RandomFile& f, double& r);

// s = the table entry for code n, at index n + 1 - 4 x floor(n / 10)
// (table[0] is entry 1): codes 0 to 95 ending in 0 to 5 map onto entries
// 1 to 60. A negative code, or one whose index falls outside the table
// (96 to 99 for 60 entries), gives "".
void code_table_entry(const std::vector<std::string>& table, double n, std::string& s);

// b = hundreds, c = tens, d = units of a; a = a without its hundreds
// (157 gives b = 1, a = 57, c = 5, d = 7).
void split_code_digits(double& a, double& b, double& c, double& d);

}  // namespace survey
