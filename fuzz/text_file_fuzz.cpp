// Fuzz target: reading text files of any bytes, and writing lines back.
// - read_line gives exactly the lines of the rules (checked against a
//   direct model of them: CR ends a line and the LFs after it are skipped,
//   an LF alone ends a line, 255 characters at most, the data
//   ends at the first Ctrl-Z), at_end is true exactly when the lines are
//   used up, and one more read_line is error 62; read_line into a kept
//   buffer and read_line_view give the same lines, and
//   data_ends_inside_a_line says what last_line_open says after the last
//   of them;
// - read_item over the same bytes ends with error 62 and nothing else,
//   every item at most 255 characters, and no more items than bytes;
// - lines written (any bytes but CR, LF and Ctrl-Z, at most 254) are read
//   back as written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_file.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/test_tool.h"

namespace {

using survey::TextFile;
using survey::fuzzing::require;

constexpr char kCr = '\r';
constexpr char kLf = '\n';

const std::filesystem::path& scratch_file() {
  static const survey::testing::TempDir dir;
  static const std::filesystem::path file = dir.path() / "INPUT.TXT";
  return file;
}

void check_lines(std::string_view data) {
  survey::testing::write_bytes(scratch_file(), data);
  const std::vector<std::string> expected = survey::fuzzing::text_lines(data);
  TextFile file = TextFile::open_path(scratch_file(), TextFile::Mode::input);
  TextFile again = TextFile::open_path(scratch_file(), TextFile::Mode::input);
  TextFile seen = TextFile::open_path(scratch_file(), TextFile::Mode::input);
  std::string kept = "left from before";
  bool last_open = false;
  for (std::size_t i = 0;; ++i) {
    const bool at_end = file.at_end();
    require(at_end == (i == expected.size()), "at_end disagrees with the lines left");
    if (at_end) break;
    require(file.read_line() == expected[i], "read_line differs at line " + std::to_string(i + 1));
    last_open = file.last_line_open();
    again.read_line(kept);
    require(kept == expected[i],
            "read_line into a buffer differs at line " + std::to_string(i + 1));
    require(seen.read_line_view() == expected[i],
            "read_line_view differs at line " + std::to_string(i + 1));
    require(seen.last_line_open() == last_open,
            "last_line_open after read_line_view differs at line " + std::to_string(i + 1));
  }
  require(seen.at_end(), "read_line_view leaves lines after the last");
  survey::fuzzing::run_allowing([&] { (void)file.read_line(); }, {survey::err::kInputPastEnd});
  TextFile scanned = TextFile::open_path(scratch_file(), TextFile::Mode::input);
  require(scanned.data_ends_inside_a_line() == last_open,
          "data_ends_inside_a_line disagrees with last_line_open");
}

void check_items(std::string_view data) {
  TextFile file = TextFile::open_path(scratch_file(), TextFile::Mode::input);
  std::size_t count = 0;
  const int error = survey::fuzzing::run_allowing(
      [&] {
        for (;;) {
          const std::string item = file.read_item();
          require(item.size() <= TextFile::kMaxLineLength, "item longer than 255");
          require(++count <= data.size() + 1, "more items than bytes");
        }
      },
      {survey::err::kInputPastEnd});
  require(error == survey::err::kInputPastEnd, "read_item loop ended without error 62");
}

// A line of 255 characters is read back as itself and then an empty line:
// the limit ends it, and its CR LF ends the next.
constexpr std::size_t kLongestWrittenLine = TextFile::kMaxLineLength - 1;

void check_written_lines(std::string_view data) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : data) {
    if (c == kLf || line.size() == kLongestWrittenLine) {
      lines.push_back(line);
      line.clear();
      if (c == kLf) continue;
    }
    if (c != kCr && c != TextFile::kDataEnd) line += c;
  }
  {
    TextFile out = TextFile::open_path(scratch_file(), TextFile::Mode::output);
    for (const std::string& l : lines) out.write_line(l);
  }
  TextFile in = TextFile::open_path(scratch_file(), TextFile::Mode::input);
  for (const std::string& l : lines) {
    require(!in.at_end(), "a written line is missing");
    const std::string back = in.read_line();
    require(back == l, "a written line reads back changed: " + survey::fuzzing::shown(l) +
                           " read as " + survey::fuzzing::shown(back));
  }
  require(in.at_end(), "more lines read than written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_lines(input);
  check_items(input);
  check_written_lines(input);
  return 0;
}
