// How a reduced point is packed into an NEH record and unpacked again. The
// record (job_files.h) holds three doubles; besides the coordinates they
// carry the point's line mark and special mark in the signs and its
// two-digit code in the height:
//   stored northing = -northing for a point that starts or ends a line,
//   stored easting  = -easting for a special point,
//   stored height   = height + 10000 code (height >= 0) or
//                     height - 10000 code (height < 0).
// The coordinates must be positive grid values for the signs to read back,
// and the code unpacks only while the true height is below 10000 in
// magnitude.
#pragma once

#include <string>
#include <string_view>

#include "common/job_files.h"

namespace survey {

enum class LineMarker { none, line_start, line_end };

// What one observation yields.
struct ReducedPoint {
  double northing = 0;
  double easting = 0;
  double height = 0;        // the true height
  double code = 0;          // two-digit code after the line-end substitution
  std::string description;  // the code's PCOD.TXT text
  bool special = false;     // flag digit 1, listed as "*"
  LineMarker marker = LineMarker::none;
};

// The three doubles of the point's NEH record.
NehRecord stored_values(const ReducedPoint& point);

struct CodedHeight {
  double code = 0;
  double height = 0;
};

// The code and the true height packed in a stored height: for h > 0 code =
// trunc(h / 10000), height = h - 10000 code; for h <= 0 code =
// |trunc(h / 10000)|, height = -(|h| - 10000 code).
CodedHeight decode_stored_height(double stored_height);

// An NEH record unpacked, the reverse of stored_values: the coordinates
// without their signs, the marks the signs carry (a line's start and its
// end carry the same one), the code and the true height.
struct StoredPoint {
  double northing = 0;
  double easting = 0;
  double height = 0;
  double code = 0;
  bool line_mark = false;
  bool special = false;
};
StoredPoint decode_neh_record(const NehRecord& record);
// The same of a record's bytes as the NEH file holds them, read where they
// lie: decode_neh_record(decode<NehRecord>(bytes)) without the record made
// between (a record cut short reads as padded with zeros).
StoredPoint decode_neh_bytes(std::string_view bytes);

}  // namespace survey
