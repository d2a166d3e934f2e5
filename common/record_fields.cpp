#include "common/record_fields.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/tool_error.h"

namespace survey {
namespace {

void check_field(std::string_view record, int offset, int width) {
  const auto size = static_cast<long long>(record.size());
  if (offset < 0 || width < 0 || offset > size - width) error_stop(err::kFieldOverflow);
}

}  // namespace

std::string double_to_bytes(double value) {
  std::string bytes(kDoubleBytes, '\0');
  store_double(bytes.data(), value);
  return bytes;
}

double bytes_to_double(std::string_view bytes) {
  std::uint64_t bits = 0;
  if (bytes.size() >= kDoubleBytes && std::endian::native == std::endian::little) {
    // The stored order is the machine's: one load.
    std::memcpy(&bits, bytes.data(), sizeof bits);
    return std::bit_cast<double>(bits);
  }
  for (std::size_t i = 0; i < kDoubleBytes && i < bytes.size(); ++i)
    bits |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return std::bit_cast<double>(bits);
}

void put_text(std::string& record, const RecordField& field, std::string_view text) {
  check_field(record, field.offset, field.width);
  store_text(record.data() + field.offset, field.width, text);
}

std::string get_text(std::string_view record, const RecordField& field) {
  check_field(record, field.offset, field.width);
  return std::string(
      record.substr(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.width)));
}

void put_double(std::string& record, int offset, double value) {
  check_field(record, offset, kDoubleBytes);
  store_double(record.data() + offset, value);
}

double get_double(std::string_view record, int offset) {
  check_field(record, offset, kDoubleBytes);
  return bytes_to_double(record.substr(static_cast<std::size_t>(offset), kDoubleBytes));
}

std::string whole_record(std::string_view bytes, int length) {
  std::string record(bytes.substr(0, static_cast<std::size_t>(length)));
  record.resize(static_cast<std::size_t>(length), '\0');
  return record;
}

}  // namespace survey
