// A JSON text written as it goes, for every JSON the companion makes (the
// check report, the plan page's data): the commas, the quoting and the
// escapes in one place, so what it writes is always valid JSON. Texts are
// UTF-8 (a host path, a message) or code page 437 (a name or code from the
// suite's files, converted); a byte that starts no valid UTF-8 sequence
// becomes U+FFFD, and a number that is not finite is null. The text is
// appended to a string the caller may take and clear between values, so a
// long array streams out without being held.
//
// Failure: none; a call out of order (a value where a key is due, an end
// without its begin) is a programming error and stops the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace survey::companion {

// One value appended to `out`, as JsonWriter writes it: for the JSON that
// is put together by hand.
void json_string(std::string& out, std::string_view utf8, bool in_html = false);
void json_number(std::string& out, double value);

class JsonWriter {
 public:
  // With `in_html`, "<", ">" and "&" are escaped as well, so the text can
  // stand inside a <script> element of a page.
  explicit JsonWriter(std::string& out, bool in_html = false) : out_(out), in_html_(in_html) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The key of the next member of the object being written.
  void key(std::string_view utf8);

  void string(std::string_view utf8);
  void cp437(std::string_view text);
  void number(double value);  // the shortest text that reads back to the same double
  void integer(long long value);
  void boolean(bool value);
  void null();
  // A line break before the next value or key (after its comma), or here
  // when none follows, for a reader who opens the file (JSON allows white
  // space between tokens).
  void line_break() { line_break_ = true; }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  bool in_html_;
  std::vector<bool> has_member_;  // per open object or array: something written in it
  bool after_key_ = false;
  bool line_break_ = false;
  void break_line();
};

}  // namespace survey::companion
