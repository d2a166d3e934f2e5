// The coordinate export DORVANTI: rewrites an NEH coordinate file as an XYZ
// text file for other software, one line per NEH record in record order,
// renumbered from a start number typed by the user. Each line holds the
// new point number, easting, northing, the true height, the two-digit code
// and the code's texts from the tables PCOD.TXT and ACBK.TXT; the line and
// special marks of the NEH file are not carried over. A trailing
// part-record of the NEH file is not read; a free record exports as zeros.
//
// XYZ line: the template below filled with twelve items and ended by CR LF,
// 69 characters unless a number overflows its field:
//   columns  1-5  point number        6-7 ", "
//            8-18 easting (3 dec.)   19-20 ", "
//           21-31 northing (3 dec.)  32-33 ", "
//           34-41 height (3 dec.)    42-43 ", "
//           44-47 code               48-49 ", "
//           50-61 PCOD text (cut to 12), blank, 63-69 ACBK text (cut to 7)
//
// Failure: a missing NEH file is asked for again; a missing or short code
// table, or an XYZ file that cannot be created, ends the tool with the
// error stop. Both tables are read before the XYZ file is created, so a bad
// table leaves an existing XYZ file as it was.
#pragma once

#include <string>
#include <string_view>

#include "common/code_table.h"
#include "common/job_files.h"
#include "common/neh_point.h"
#include "common/number_text.h"
#include "common/tool_frame.h"

namespace survey {

constexpr std::string_view kXyzLineTemplate =
    R"(#####\\#######.###\\#######.###\\####.###\\####\\\          \ \     \)";

// One NEH record decoded for the XYZ file.
struct ExportPoint {
  double xyz_number = 0;
  double easting = 0;
  double northing = 0;
  double height = 0;
  double code = 0;
  std::string code_text;
  std::string alt_code_text;
};

// The point of one NEH record, numbered `xyz_number`. A code with no entry
// in the tables (index outside 1 to 60) gets empty texts.
ExportPoint export_point(const NehRecord& record, double xyz_number, const CodeTable& pcod,
                         const CodeTable& acbk);
// The same of a record already decoded.
ExportPoint export_decoded_point(const StoredPoint& stored, double xyz_number,
                                 const CodeTable& pcod, const CodeTable& acbk);

// The XYZ line of a point, without its line end, formed with the template
// above.
std::string xyz_line(const ExportPoint& point);

// The XYZ lines of a job, each with its CR LF, the same text as xyz_line
// gives. A line is formed in parts: the point number, from its digits
// where they are known (a whole number from 0 on prints in its "#####"
// field as those digits right-justified, or past five of them in the
// overflow form "%<digits> "); the coordinates with a template of number
// fields alone, its commas literal; then the rest, from the code's field
// on, which depends on the code alone: formed once for each code from 0 to
// 99 and copied on, and only for another code (a height past 10^6, a
// damaged record) formed again.
class XyzLines {
 public:
  XyzLines(const CodeTable& pcod, const CodeTable& acbk);
  // The line of a decoded record numbered `xyz_number`, whose decimal
  // digits are `number_digits` (empty: formed from the number), good until
  // the next call.
  std::string_view line(double xyz_number, std::string_view number_digits,
                        const StoredPoint& stored);

 private:
  static constexpr int kKeptCodes = 100;
  // `end` = the end of a line from the code's field on, with its CR LF.
  void form_code_end(std::string& end, double code);
  // The line's room for `size` characters.
  char* room(std::size_t size);

  const CodeTable& pcod_;
  const CodeTable& acbk_;
  UsingTemplate numbers_;      // the point number and the coordinates
  UsingTemplate coordinates_;  // the coordinates alone
  UsingTemplate code_part_;
  std::size_t numbers_room_;  // what write_numbers needs for each
  std::size_t coordinates_room_;
  // A code's end, its characters at the front of a block (or, past the
  // block's size, in `longer`).
  struct CodeEnd {
    char block[32] = {};
    std::size_t size = 0;
    std::string longer;
  };
  CodeEnd code_ends_[kKeptCodes];
  std::string code_end_;  // a code's end formed for its line alone
  std::string line_;      // the line's room, grown to the longest
};

// The running point number shown on the screen for each record, and its
// print form, counted up with it: from a whole start number from 0 on, the
// next print form is the text with its last digits counted up by one (up to
// 10^15, far past any job; print_form again from there), so that no number
// text is formed per record. Other start numbers take print_form each time.
class RunningNumberText {
 public:
  explicit RunningNumberText(double number);
  double number() const { return number_; }
  std::string_view text() const { return text_; }
  // The decimal digits of the number while it is counted as text (the
  // print form without its blanks), else empty.
  std::string_view digits() const {
    return counted_ ? std::string_view(text_).substr(1, text_.size() - 2) : std::string_view();
  }
  // The number one more.
  void advance();

 private:
  double number_;
  bool counted_;
  std::string text_;
};

// The first output point number for an answer to "Start Point Number =":
// 0 (an empty or non-numeric answer) means 1, anything else stands.
double start_point_number(double answer);

// The whole dialogue: frame, questions, export.
void export_coordinates(Tool& tool);
int run_dorvanti(Tool& tool);

}  // namespace survey
