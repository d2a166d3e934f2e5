#include "survey/import/model.h"

#include <cmath>

#include "common/angles.h"

namespace survey::companion {

std::string_view format_name(FieldFormat format) {
  switch (format) {
    case FieldFormat::gsi:
      return "gsi";
    case FieldFormat::rw5:
      return "rw5";
    case FieldFormat::sdr33:
      return "sdr33";
    case FieldFormat::nikon:
      return "nikon";
    case FieldFormat::landxml:
      return "landxml";
  }
  return "";
}

std::optional<FieldFormat> format_from_name(std::string_view name) {
  struct Spelling {
    std::string_view name;
    FieldFormat format;
  };
  static constexpr Spelling kSpellings[] = {
      {"gsi", FieldFormat::gsi},     {"gsi8", FieldFormat::gsi},  {"gsi16", FieldFormat::gsi},
      {"rw5", FieldFormat::rw5},     {"sdr", FieldFormat::sdr33}, {"sdr33", FieldFormat::sdr33},
      {"nikon", FieldFormat::nikon}, {"raw", FieldFormat::nikon}, {"landxml", FieldFormat::landxml},
      {"xml", FieldFormat::landxml},
  };
  for (const Spelling& s : kSpellings)
    if (s.name == name) return s.format;
  return std::nullopt;
}

long double to_degrees(long double value, AngleUnit unit) {
  switch (unit) {
    case AngleUnit::gon:
      return value * 0.9L;
    case AngleUnit::degrees:
      return value;
    case AngleUnit::mil:
      return value * 360.0L / 6400.0L;
    case AngleUnit::dms: {
      // No angle is this large; beyond it the digits would not fit a whole
      // number.
      if (!(std::fabs(value) < 1e15L)) return value;
      const long double sign = value < 0 ? -1 : 1;
      // Packed DDD.MMSS: the digits are read off a scaled integer so that
      // 12.3000 does not become 12 degrees 29 minutes 59.999 seconds.
      const long double scaled = (value < 0 ? -value : value) * 1e4L;
      const long long whole = static_cast<long long>(scaled + 1e-7L);
      const long double fraction = scaled - static_cast<long double>(whole);
      const long long degrees = whole / 10000;
      const long long minutes = whole / 100 % 100;
      const long double seconds = static_cast<long double>(whole % 100) + fraction;
      return sign * (static_cast<long double>(degrees) + static_cast<long double>(minutes) / 60 +
                     seconds / 3600);
    }
  }
  return value;
}

void slope_from_horizontal(double horizontal_distance, double height_difference, double& slope,
                           double& zenith) {
  const long double h = horizontal_distance;
  const long double v = height_difference;
  slope = static_cast<double>(std::sqrt(h * h + v * v));
  zenith = static_cast<double>(std::atan2(h, v) * 180 / half_turn());
}

std::string fixed_width_name(std::string_view field) {
  std::size_t first = 0;
  std::size_t last = field.size();
  while (first < last && field[first] == ' ') ++first;
  while (last > first && field[last - 1] == ' ') --last;
  if (first == last) return {};
  std::size_t digit = first;
  while (digit < last && field[digit] == '0') ++digit;
  if (digit == last) return "0";
  return std::string(field.substr(digit, last - digit));
}

}  // namespace survey::companion
