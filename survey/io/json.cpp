#include "survey/io/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace survey::companion {

namespace {

[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "JsonWriter: %s\n", what);
  std::abort();
}

void append_escape(std::string& out, unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", code);
  out += text;
}

}  // namespace

void json_string(std::string& out, std::string_view utf8, bool in_html) {
  out += '"';
  for (std::size_t at = 0; at < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[at]);
    if (c >= 0x80) {
      std::size_t length = 0;
      const std::optional<char32_t> code = decode_utf8_sequence(utf8, at, length);
      if (!code) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is no UTF-8
        at += 1;
      } else if (*code == 0x2028 || *code == 0x2029) {
        append_escape(out, *code);  // line breaks to a script, not to JSON
        at += length;
      } else {
        out.append(utf8.substr(at, length));
        at += length;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f || (in_html && (c == '<' || c == '>' || c == '&'))) {
      append_escape(out, c);
    } else {
      out += static_cast<char>(c);
    }
    at += 1;
  }
  out += '"';
}

void json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  append_shortest_text(out, value);
}

void JsonWriter::break_line() {
  if (line_break_) out_ += '\n';
  line_break_ = false;
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_member_.empty()) {
    if (has_member_.back()) out_ += ',';
    has_member_.back() = true;
  }
  break_line();
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  has_member_.push_back(false);
}

void JsonWriter::close(char bracket) {
  if (has_member_.empty() || after_key_) misuse("an end without its begin");
  break_line();
  has_member_.pop_back();
  out_ += bracket;
}

void JsonWriter::key(std::string_view utf8) {
  if (has_member_.empty() || after_key_) misuse("a key outside an object");
  before_value();
  json_string(out_, utf8, in_html_);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view utf8) {
  before_value();
  json_string(out_, utf8, in_html_);
}

void JsonWriter::cp437(std::string_view text) { string(cp437_to_utf8(text)); }

void JsonWriter::number(double value) {
  before_value();
  json_number(out_, value);
}

void JsonWriter::integer(long long value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

}  // namespace survey::companion
