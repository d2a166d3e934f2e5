#include "survey/import/raw_writer.h"

#include <cmath>
#include <cstdio>

namespace survey::companion {

namespace {

constexpr long long kUnitsPerSecond = 10000;
constexpr long long kUnitsPerTurn = 360LL * 3600 * kUnitsPerSecond;

}  // namespace

std::string packed_dms(long double degrees) {
  long long units = std::llround(degrees * 3600 * kUnitsPerSecond);
  units %= kUnitsPerTurn;
  if (units < 0) units += kUnitsPerTurn;
  const long long whole_degrees = units / (3600 * kUnitsPerSecond);
  units -= whole_degrees * 3600 * kUnitsPerSecond;
  const long long minutes = units / (60 * kUnitsPerSecond);
  units -= minutes * 60 * kUnitsPerSecond;
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%02lld%06lld", whole_degrees, minutes, units);
  return text;
}

std::string length_text(double length) {
  char text[48];
  std::snprintf(text, sizeof text, "%.4f", length);
  std::string result = text;
  if (result == "-0.0000") result = "0.0000";
  return result;
}

void RawWriter::item(int key, const std::string& value) {
  record_ += std::to_string(key);
  record_ += '=';
  record_ += value;
  record_ += ' ';
}

void RawWriter::finish() {
  record_ += "\r\n";
  file_.write(record_);
  record_.clear();
}

void RawWriter::station(const std::string& name, double instrument_height) {
  item(2, name);
  item(3, length_text(instrument_height));
  if (code_is_ro_) item(4, "0");
  code_is_ro_ = false;
  finish();
}

void RawWriter::ro(const std::string& name, double direction, std::optional<double> slope) {
  item(5, name);
  item(4, "10");
  item(21, packed_dms(direction));
  if (slope) item(9, length_text(*slope));
  code_is_ro_ = true;
  finish();
}

void RawWriter::observation(const std::string& name, long code, double target_height,
                            double direction, double zenith, double slope) {
  item(5, name);
  item(4, std::to_string(code));
  item(6, length_text(target_height));
  item(7, packed_dms(direction));
  item(8, packed_dms(zenith));
  item(9, length_text(slope));
  code_is_ro_ = code == 10;
  finish();
}

}  // namespace survey::companion
