#include "common/neh_point.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace survey {

namespace {

constexpr long double kCodeFactor = 10000.0L;  // 10 to the power 4

// trunc of a non-negative extended value, without the switch of the x87
// rounding mode that truncl needs (it costs more than the rest of a
// record's decoding). Below 2^63, adding and taking away 2^63 leaves q
// rounded to a whole number, to nearest; one less where that went up.
// From 2^63 on every extended value is whole; a NaN stays a NaN.
long double truncated(long double q) {
  constexpr long double kWhole = 9223372036854775808.0L;  // 2^63
  if (!(q < kWhole)) return q;
  const long double nearest = (q + kWhole) - kWhole;
  return nearest > q ? nearest - 1 : nearest;
}

// The stored double at `p`, eight bytes in little-endian order.
double stored_double(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    double x = 0;
    std::memcpy(&x, p, sizeof x);
    return x;
  }
  return bytes_to_double({p, kDoubleBytes});
}

}  // namespace

NehRecord stored_values(const ReducedPoint& point) {
  NehRecord r;
  r.stored_northing = point.marker == LineMarker::none ? point.northing : -point.northing;
  r.stored_easting = point.special ? -point.easting : point.easting;
  // The magnitude grows by 10000 code and the sign of the height stays.
  const long double h = point.height;
  const long double packed = kCodeFactor * point.code;
  r.stored_height = static_cast<double>(h >= 0 ? h + packed : h - packed);
  return r;
}

CodedHeight decode_stored_height(double stored_height) {
  // Below 2^56 in magnitude (codes up to 7 x 10^12, far past any height)
  // the extended computation below comes out exact, and so does this one
  // in doubles, without the x87 division: the extended quotient by 10000
  // lies further from the next whole number than its rounding, so its
  // whole part is the exact quotient's floor k; 10000 k is a multiple of 16
  // below 2^56, a double; and the rest, a multiple of the magnitude's unit
  // below 10000, is one too. The double 10^-4 lies just above 10^-4, so the
  // product by it, rounded to nearest, is never below k and at most k + 1,
  // which 10000 k compared with the magnitude, both exact, puts right.
  const double magnitude = std::fabs(stored_height);
  if (magnitude < 0x1p56) {
    double k = static_cast<double>(static_cast<std::int64_t>(magnitude * 1e-4));
    if (k * 1e4 > magnitude) k -= 1;
    const double rest = magnitude - k * 1e4;
    // As below: a height of 0 or less keeps its minus, -0 included.
    return {k, stored_height > 0 ? rest : -rest};
  }
  const long double h = stored_height;
  CodedHeight c;
  if (h > 0) {
    c.code = static_cast<double>(truncated(h / kCodeFactor));
    c.height = static_cast<double>(h - kCodeFactor * c.code);
  } else {
    c.code = static_cast<double>(truncated(std::fabs(h / kCodeFactor)));
    c.height = static_cast<double>(-(std::fabs(h) - kCodeFactor * c.code));
  }
  return c;
}

StoredPoint decode_neh_record(const NehRecord& record) {
  const CodedHeight coded = decode_stored_height(record.stored_height);
  StoredPoint p;
  p.northing = std::fabs(record.stored_northing);
  p.easting = std::fabs(record.stored_easting);
  p.height = coded.height;
  p.code = coded.code;
  p.line_mark = record.stored_northing < 0;
  p.special = record.stored_easting < 0;
  return p;
}

StoredPoint decode_neh_bytes(std::string_view bytes) {
  if (bytes.size() < static_cast<std::size_t>(kNehRecordLength))
    return decode_neh_record(decode<NehRecord>(bytes));
  // The three doubles where the record's table puts them.
  NehRecord record;
  record.stored_northing = stored_double(bytes.data() + kNehFields[0].at.offset);
  record.stored_easting = stored_double(bytes.data() + kNehFields[1].at.offset);
  record.stored_height = stored_double(bytes.data() + kNehFields[2].at.offset);
  return decode_neh_record(record);
}

}  // namespace survey
