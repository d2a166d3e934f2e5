#include "survey/import/raw_writer.h"

#include <cmath>

namespace survey::companion {

namespace {

constexpr long long kUnitsPerSecond = 10000;
constexpr long long kUnitsPerTurn = 360LL * 3600 * kUnitsPerSecond;

// The digits of a whole number, appended.
void append_whole(std::string& text, long long value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) text += digits[--count];
}

// `value` as `width` digits with leading zeros, appended.
void append_digits(std::string& text, long long value, int width) {
  char digits[24];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  text.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

std::string packed_dms(long double degrees) {
  long long units = std::llround(degrees * 3600 * kUnitsPerSecond);
  units %= kUnitsPerTurn;
  if (units < 0) units += kUnitsPerTurn;
  const long long whole_degrees = units / (3600 * kUnitsPerSecond);
  units -= whole_degrees * 3600 * kUnitsPerSecond;
  const long long minutes = units / (60 * kUnitsPerSecond);
  units -= minutes * 60 * kUnitsPerSecond;
  std::string text;
  append_whole(text, whole_degrees);
  text += '.';
  append_digits(text, minutes, 2);
  append_digits(text, units, 6);
  return text;
}

std::string length_text(double length) {
  const long long units = std::llround(static_cast<long double>(length) * 10000);
  std::string text;
  if (units < 0) text += '-';
  const unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units)
                                                 : static_cast<unsigned long long>(units);
  append_whole(text, static_cast<long long>(magnitude / 10000));
  text += '.';
  append_digits(text, static_cast<long long>(magnitude % 10000), 4);
  return text;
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
