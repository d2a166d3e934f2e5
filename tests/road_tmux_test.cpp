// The road of the sample survey through the menu shell in a real terminal
// (tmux): in a work folder holding the sample job, the code tables, the STN
// file of the control points and the marker file, kvtw is started in an
// 80 x 25 pane; item 1 converts the GST job file SITE.job to SITE.RAW, item 3
// reads it into job SITE (the set-up on T1, which the STN file lacks, is
// answered with the coordinates the office types for it), item 4 reduces it
// into SITE.NEH and item 5 exports SITE.XYZ; item 7 leaves the menu. Every
// step waits for what the screen must show (the menu window with its title,
// items and bar, each program's banner, note and gate, each prompt with the
// cursor after it and the typed answer echoed, the messages of the run, the
// bell with the station not found) and the files come out equal, byte for
// byte, to the sample's expected results.
// At the end the terminal is as it was: the tty modes are those from before,
// the cursor shows, and a shell in the same pane echoes and runs a command.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <source_location>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_tool.h"
#include "tests/support/tmux_session.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::PaneSnapshot;
using testing::read_bytes;
using testing::TempDir;
using testing::TerminalCell;
using testing::TmuxSession;
using testing::write_bytes;

// Colours as the terminal shows them, in its palette: the screen's blue (1)
// is the terminal's 4, its red (4) the terminal's 1, its yellow (14) the
// terminal's 11.
constexpr int kBlack = 0;
constexpr int kRed = 1;
constexpr int kGreen = 2;
constexpr int kBlue = 4;
constexpr int kLightGrey = 7;
constexpr int kYellow = 11;
constexpr int kBrightWhite = 15;

std::string colour_text(const TerminalCell& c) {
  std::ostringstream out;
  out << "\"" << c.text << "\" colour " << c.foreground << " on " << c.background
      << (c.blink ? " blinking" : "");
  return out.str();
}

bool has_colours(const TerminalCell& c, int foreground, int background) {
  return c.foreground == foreground && c.background == background;
}

// Light grey on black as a terminal shows its own default or the explicit
// colours, not blinking.
bool plain(const TerminalCell& c) {
  return (c.foreground == -1 || c.foreground == kLightGrey) &&
         (c.background == -1 || c.background == kBlack) && !c.blink && !c.reverse;
}

// The first cell of rows..columns whose colours are not `wanted`, as text;
// empty when all are.
std::string colour_difference(const PaneSnapshot& s, int top, int bottom, int left, int right,
                              const std::function<bool(const TerminalCell&)>& wanted,
                              std::string_view what) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      if (!wanted(s.cell(row, column))) {
        return std::string(what) + ": row " + std::to_string(row) + ", column " +
               std::to_string(column) + " is " + colour_text(s.cell(row, column));
      }
    }
  }
  return "";
}

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The cells a UTF-8 text takes: one per character.
int glyph_count(std::string_view text) {
  int count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The last line of a text file of CR LF lines, without its line end.
std::string last_line(const std::string& text) {
  const std::size_t end = text.ends_with("\r\n") ? text.size() - 2 : text.size();
  const std::size_t start = text.rfind("\r\n", end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 2,
                     end - (start == std::string::npos ? 0 : start + 2));
}

// Why the screen is not the menu with the bar on item `choice` (empty when
// it is): the banner window, the menu window with its title and items, the
// bar, and the red background around them.
std::string menu_difference(const PaneSnapshot& s, int choice) {
  static const char* const kItems[] = {
      "1.   -- Change GST to raw file --", "2.   -- Change MOS to raw file --",
      "3.   -- Read Raw to Dat file --  ", "4.   -- Reduce to NEH file --    ",
      "5.   -- NEH to XYZ code file --  ", "6.   -- DOS SHELL --             ",
      "7.   -- Exit to Main --          ",
  };
  const auto text_is = [&](int row, int column, std::string_view want) -> std::string {
    const std::string got = s.text_at(row, column, glyph_count(want));
    if (got == want) return "";
    return "row " + std::to_string(row) + " from column " + std::to_string(column) + " is \"" +
           got + "\", not \"" + std::string(want) + "\"";
  };
  // The menu window: rows 9 to 17, columns 25 to 64, a double frame with the
  // title in columns 37 to 51 of its top line.
  std::string why = text_is(9, 25, "╔═══════════[ MENU CHOICE ]════════════╗");
  for (int i = 1; i <= 7 && why.empty(); ++i) {
    why = text_is(9 + i, 25, "║   " + std::string(kItems[i - 1]) + "  ║");
  }
  if (why.empty()) why = text_is(17, 25, "╚══════════════════════════════════════╝");
  // The banner window: rows 2 to 5, columns 10 to 69, its texts centred.
  if (why.empty()) why = text_is(2, 10, "╔" + repeat("═", 58) + "╗");
  if (why.empty())
    why = text_is(3, 10, "║" + std::string(13, ' ') + "Brightfield Engineering & Survey");
  if (why.empty()) why = text_is(4, 27, "    Service Company Limited" + std::string(15, ' ') + "║");
  if (why.empty()) why = text_is(5, 10, "╚" + repeat("═", 58) + "╝");
  if (!why.empty()) return why;

  const int bar_row = 9 + choice;
  for (int row = 9; row <= 17 && why.empty(); ++row) {
    if (row == bar_row) {
      why = colour_difference(
          s, row, row, 25, 25, [](auto& c) { return has_colours(c, kBrightWhite, kBlue); },
          "menu frame (bright white on blue)");
      if (why.empty()) {
        why = colour_difference(
            s, row, row, 26, 63, [](auto& c) { return has_colours(c, kBlack, kLightGrey); },
            "bar (black on light grey)");
      }
    } else {
      why = colour_difference(
          s, row, row, 25, 64, [](auto& c) { return has_colours(c, kBrightWhite, kBlue); },
          "menu window (bright white on blue)");
    }
  }
  if (why.empty()) {
    why = colour_difference(
        s, 2, 5, 10, 23, [](auto& c) { return has_colours(c, kBlack, kGreen); },
        "banner window (black on green)");
  }
  if (why.empty()) {
    why = colour_difference(
        s, 3, 3, 24, 55, [](auto& c) { return has_colours(c, kYellow, kGreen); },
        "banner text (yellow on green)");
  }
  if (why.empty()) {
    // Light grey on red: the top bit of the attribute shows as blinking.
    why = colour_difference(
        s, 25, 25, 1, 80,
        [](auto& c) { return has_colours(c, kLightGrey, kRed) && c.blink && c.text == " "; },
        "background (blank, light grey on red, blinking)");
  }
  return why;
}

// A program's start screen: the seven banner lines, the note block and the
// gate, in the console's own colours over the menu's background.
struct StartScreen {
  const char* program;
  std::vector<std::string> rows;  // rows 1 onwards, trailing blanks removed
};

const std::string kStars(74, '*');
const std::string kEmptyBannerLine = "*" + std::string(72, ' ') + "*";

const StartScreen kSulvane{
    "sulvane",
    {kStars, "*                                                  Date: 2/09/98         *",
     "*                         PROGRAM SULVANE                                *",
     "*           ( transfer GST .Job and .Obs File for reduction )            *", kEmptyBannerLine,
     "", kStars, "", "Note:", "     After Obs file transfer complete.......!!!!!!!!!!!!",
     "     Edit new file first line 5= to 2= for auto-reduction", "",
     "  Press a key to Continue..........( Q ) to Exit"}};
const StartScreen kForlundi{
    "forlundi",
    {kStars, "*                                                  Date: 5/09/98         *",
     "*                         PROGRAM FORLUNDI                               *",
     "*        ( transfer data loggers File to DAT, CTL & FRD File )           *", kEmptyBannerLine,
     "", kStars, "", "Note:", "     This program must run with STN file",
     "     and create FRD file for auto-reduction", "",
     "  Press a key to Continue..........( Q ) to Exit"}};
const StartScreen kQuenzia{
    "quenzia",
    {kStars, "*                                                   Date: 1/09/98        *",
     "*                          PROGRAM QUENZIA                               *",
     "*                    ( AUTO Reduction of DAT Files )                     *", kEmptyBannerLine,
     "", kStars, "", "   Note:", "          This program must run with FRD File",
     "          which located in same Path with DAT File", "",
     // The gate text ends in a blank, which the row does not show.
     "Press any key to continue............( Q ) to exit"}};
const StartScreen kDorvanti{
    "dorvanti",
    {kStars, "*                                                   Date:1/09/98         *",
     "*                           PROGRAM DORVANT                              *",
     "*               ( Trans NEH Files to new File in XYZ format )            *", kEmptyBannerLine,
     "", kStars, "", "", "Press any key to continue................( Q ) to Exit"}};

std::string start_screen_difference(const PaneSnapshot& s, const StartScreen& start) {
  const int rows = static_cast<int>(start.rows.size());
  for (int row = 1; row <= rows; ++row) {
    if (s.row_text(row) != start.rows[row - 1]) {
      return "row " + std::to_string(row) + " is \"" + s.row_text(row) + "\", not \"" +
             start.rows[row - 1] + "\"";
    }
  }
  // The gate waits for its key on the row after it.
  if (s.cursor_row != rows + 1 || s.cursor_column != 1) {
    return "the cursor is at row " + std::to_string(s.cursor_row) + ", column " +
           std::to_string(s.cursor_column) + ", not at the start of row " +
           std::to_string(rows + 1);
  }
  // The program cleared the menu's background in its own colours.
  return colour_difference(s, 1, 25, 1, 80, plain, "a cleared screen (light grey on black)");
}

// Where two files' bytes part, with the line of each there; empty when
// they are equal.
std::string first_difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const auto line_at = [at](const std::string& text) {
    const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string::npos || start >= at ? 0 : start + 1;
    return "\"" + text.substr(from, text.find('\n', at) - from) + "\"";
  };
  return "byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (expected " +
         std::to_string(want.size()) + "): the line " + line_at(got) + ", expected " +
         line_at(want);
}

// True when `text` is `pattern` with a digit, a blank or a minus sign in
// place of each "#" (a number filled into a listing template).
bool fills_template(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit_place =
        pattern[i] == '#' && (std::isdigit(static_cast<unsigned char>(c)) || c == ' ' || c == '-');
    if (!digit_place && c != pattern[i]) return false;
  }
  return true;
}

// The coordinates the office types for a set-up that the STN file lacks.
struct TypedPoint {
  std::string name, northing, easting, height;
};

TypedPoint read_typed_point(const fs::path& path) {
  std::istringstream in(read_bytes(path));
  TypedPoint p;
  in >> p.name >> p.northing >> p.easting >> p.height;
  return p;
}

class RoadThroughMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed: no terminal to test in";
    sample_ = testing::source_dir() / "sample";
    bin_ = testing::bin_dir();
    for (const char* name : {"SITE.job", "PCOD.TXT", "ACBK.TXT"}) {
      fs::copy_file(sample_ / name, work() / name);
    }
    const std::string stn = "'" + (bin_ / "stnfile").string() + "' build '" +
                            (sample_ / "CONTROL.csv").string() + "' '" +
                            (work() / "CONTROL.STN").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(stn.c_str()), 0) << stn;
    // What the main menu leaves for the menu shell.
    write_bytes(work() / "CHKLIST.KVT", "KVTW-RUN\r\n");
  }

  const fs::path& work() const { return dir_.path(); }

  // Waits for the prompt, types `text`, waits for its echo after the prompt
  // and presses Enter. `shown`, when given, gets the screen as the program
  // waited for the answer.
  ::testing::AssertionResult answer(TmuxSession& t, std::string_view prompt, std::string_view text,
                                    PaneSnapshot* shown = nullptr) {
    if (auto waited = t.wait_for_prompt(prompt, shown); !waited) return waited;
    t.type(text);
    if (auto echoed = t.wait_for_prompt(std::string(prompt) + std::string(text)); !echoed) {
      return echoed;
    }
    t.press("Enter");
    return ::testing::AssertionSuccess();
  }

  // Waits for the menu with the bar on `choice`.
  ::testing::AssertionResult menu_shown(TmuxSession& t, int choice) {
    std::string why;
    auto shown = t.wait_until(
        [&](const PaneSnapshot& s) { return (why = menu_difference(s, choice)).empty(); },
        "the menu with the bar on item " + std::to_string(choice));
    if (!shown) shown << "the last difference: " << why;
    return shown;
  }

  // Waits for a program's start screen and passes its gate.
  ::testing::AssertionResult pass_gate(TmuxSession& t, const StartScreen& start) {
    std::string why;
    auto shown = t.wait_until(
        [&](const PaneSnapshot& s) { return (why = start_screen_difference(s, start)).empty(); },
        std::string("the start screen of ") + start.program);
    if (!shown) return shown << "the last difference: " << why;
    t.type("x");
    return shown;
  }

  // A tool's last screen, `text` on it, stays after the tool has ended, with
  // one line on the bottom row and no menu drawn over it, until a key.
  ::testing::AssertionResult held_until_a_key(TmuxSession& t, std::string_view text,
                                              PaneSnapshot* held = nullptr) {
    const std::string note = "Press a key to return to the menu";
    PaneSnapshot s;
    if (auto waited = t.wait_for_text(note, &s); !waited) return waited;
    if (s.row_text(25) != note)
      return ::testing::AssertionFailure() << "not on the bottom row:\n" << s.dump();
    if (!text.empty() && !s.contains(text))
      return ::testing::AssertionFailure() << "\"" << text << "\" is not held:\n" << s.dump();
    // Longer than the tool's own pause: the screen stays as it is.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const PaneSnapshot later = t.snapshot();
    if (later.dump() != s.dump())
      return ::testing::AssertionFailure() << "the screen changed while held:\n" << later.dump();
    if (held != nullptr) *held = s;
    t.type("x");
    return ::testing::AssertionSuccess();
  }

  // The files of the work folder that the sample's expected results hold.
  void expect_files_as_expected(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      ASSERT_TRUE(fs::exists(work() / name)) << name << " was not written";
      EXPECT_EQ(
          first_difference(read_bytes(work() / name), read_bytes(sample_ / "expected" / name)), "")
          << name << " differs from sample/expected/" << name;
    }
  }

  TempDir dir_;
  fs::path sample_;
  fs::path bin_;
};

TEST_F(RoadThroughMenu, SampleJobFromGstFileToXyzFile) {
  const TypedPoint typed = read_typed_point(sample_ / "TYPED.txt");
  const std::string original_job = read_bytes(work() / "SITE.job");

  // The menu shell under a shell that reports, once it has ended, its exit
  // status and whether the tty modes are those from before, and then stays
  // for a command typed at it.
  const std::string wrapper =
      "before=$(stty -g); \"$1\"; status=$?; after=$(stty -g); "
      "if [ \"$before\" = \"$after\" ]; then echo 'tty modes as before'; "
      "else echo \"tty modes changed: $before -> $after\"; fi; "
      "echo \"kvtw ended with status $status\"; PS1='$ ' exec /bin/sh -i";
  TmuxSession::Options options;
  options.directory = work();
  options.environment = {{"SURVEY_DRIVE_C", work().string()},
                         {"SURVEY_LPT1", (work() / "LPT1.PRN").string()},
                         {"SURVEY_BLINK", "blink"},
                         {"COMSPEC", "/bin/sh"}};
  TmuxSession t({"/bin/sh", "-c", wrapper, "road", (bin_ / "kvtw").string()}, options);

  // The first display: the bar on item 1; Enter starts the GST converter.
  ASSERT_TRUE(menu_shown(t, 1));
  t.press("Enter");
  ASSERT_TRUE(pass_gate(t, kSulvane));
  ASSERT_TRUE(answer(t, "Job file (Y/N)=? ", "Y"));
  ASSERT_TRUE(answer(t, "Job Filename =? ", "SITE"));
  ASSERT_TRUE(answer(t, "New Filename =? ", "SITE.RAW"));
  // The converter ends on its cleared screen, held until a key.
  ASSERT_TRUE(held_until_a_key(t, ""));

  // Back at the menu, the bar on the item that ran. The job file has its
  // end-of-data line appended.
  ASSERT_TRUE(menu_shown(t, 1));
  EXPECT_EQ(read_bytes(work() / "SITE.job"), original_job + "0=99 1=0\r\n");

  // "3" moves the bar and starts nothing; Enter starts the raw reader.
  t.type("3");
  ASSERT_TRUE(menu_shown(t, 3));
  t.press("Enter");
  ASSERT_TRUE(pass_gate(t, kForlundi));
  ASSERT_TRUE(answer(t, "Are You sure Printer is ON LINE ? (Y/N)=? ", "N"));
  ASSERT_TRUE(answer(t, "Raw Data File name=? ", "SITE.RAW"));
  PaneSnapshot s;
  // Without the printer the listing echoes each name on the screen.
  ASSERT_TRUE(answer(t, "DAT File Name=? ", "SITE", &s));
  EXPECT_EQ(s.row_text(s.cursor_row - 1), "Raw Data File Name=SITE.RAW") << s.dump();
  EXPECT_EQ(s.row_text(s.cursor_row - 2), "Raw Data File name=? SITE.RAW") << s.dump();
  EXPECT_EQ(s.row_text(s.cursor_row - 3), "") << s.dump();
  ASSERT_TRUE(t.wait_for_prompt("STN File Name=? ", &s));
  EXPECT_EQ(s.row_text(s.cursor_row - 1), "DAT File name=SITE.DAT") << s.dump();
  EXPECT_EQ(t.pane_format("#{window_bell_flag}"), "0") << "a bell before any name was looked up";
  ASSERT_TRUE(answer(t, "STN File Name=? ", "CONTROL"));

  // Orienting the stations: the reader orients the two set-ups on control
  // points, then asks for the
  // set-up on T1: a blank line, its name in its 10-character field and
  // " Not Found", then its coordinates.
  ASSERT_TRUE(answer(t, "N=? ", typed.northing, &s));
  const std::string not_found = (typed.name + "          ").substr(0, 10) + " Not Found";
  EXPECT_EQ(s.row_text(s.cursor_row - 1), not_found) << s.dump();
  EXPECT_EQ(s.row_text(s.cursor_row - 2), "") << s.dump();
  EXPECT_EQ(t.pane_format("#{window_bell_flag}"), "1") << "no bell with \"" << not_found << "\"";
  // Each station's report line, its numbers filled into the template.
  const std::string report = "STN ###:   RO Diff = ###.# sec   BRG Correction = ###.#####";
  EXPECT_TRUE(fills_template(s.row_text(s.cursor_row - 3), report)) << s.dump();
  EXPECT_EQ(s.row_text(s.cursor_row - 3).substr(0, 9), "STN   2: ") << s.dump();
  EXPECT_TRUE(fills_template(s.row_text(s.cursor_row - 4), report)) << s.dump();
  EXPECT_EQ(s.row_text(s.cursor_row - 4).substr(0, 9), "STN   1: ") << s.dump();
  EXPECT_EQ(s.row_text(s.cursor_row - 5), "[ Data record successful ]") << s.dump();
  ASSERT_TRUE(answer(t, "E=? ", typed.easting));
  ASSERT_TRUE(answer(t, "H=? ", typed.height));
  // The program holds its last screen for two seconds before it ends.
  ASSERT_TRUE(t.wait_for_text("End of Program FORLUNDI", &s));
  const int end_row = s.find_row("End of Program FORLUNDI");
  EXPECT_TRUE(fills_template(s.row_text(end_row - 1), report)) << s.dump();
  EXPECT_EQ(s.row_text(end_row - 1).substr(0, 9), "STN   3: ") << s.dump();
  EXPECT_EQ(s.row_text(end_row - 2), "H=? " + typed.height) << s.dump();
  // The orientation lines, the only place the RO differences are shown,
  // stay on the screen after the reader has ended, until a key.
  PaneSnapshot held;
  ASSERT_TRUE(held_until_a_key(t, "End of Program FORLUNDI", &held));
  for (const char* station : {"STN   1: ", "STN   2: ", "STN   3: "}) {
    bool shown = false;
    for (int row = 1; row < 25; ++row)
      shown = shown || (held.row_text(row).starts_with(station) &&
                        fills_template(held.row_text(row), report));
    EXPECT_TRUE(shown) << station << " not held:\n" << held.dump();
  }

  ASSERT_TRUE(menu_shown(t, 3));
  expect_files_as_expected({"SITE.DAT", "SITE.CTL", "SITE.FRD"});

  // Down, a cursor key, moves the bar to item 4: the reduction.
  t.press("Down");
  ASSERT_TRUE(menu_shown(t, 4));
  t.press("Enter");
  ASSERT_TRUE(pass_gate(t, kQuenzia));
  ASSERT_TRUE(answer(t, "Are You sure printer is ON LINE ? (Y/N)=? ", "N"));
  ASSERT_TRUE(answer(t, "Name of Coordinate File=", "SITE", &s));
  EXPECT_EQ(s.row_text(s.cursor_row - 1), "") << s.dump();
  EXPECT_EQ(s.row_text(s.cursor_row - 2), "FILE INFORMATION") << s.dump();
  ASSERT_TRUE(answer(t, "Name of  DAT File=", "SITE"));
  ASSERT_TRUE(t.wait_for_text("[ Reduction Completed ]", &s));
  {
    // Nothing after it, and the last point's line above it lists the last
    // point that the export writes.
    const int done_row = s.find_row("[ Reduction Completed ]");
    EXPECT_EQ(s.row_text(done_row), "[ Reduction Completed ]") << s.dump();
    for (int row = done_row + 1; row <= 25; ++row) EXPECT_EQ(s.row_text(row), "") << s.dump();
    const std::string last_xyz = last_line(read_bytes(sample_ / "expected" / "SITE.XYZ"));
    int number = 0;
    double easting = 0, northing = 0, height = 0;
    ASSERT_EQ(std::sscanf(last_xyz.c_str(), "%d , %lf , %lf , %lf", &number, &easting, &northing,
                          &height),
              4)
        << last_xyz;
    char line[80];
    std::snprintf(line, sizeof line, "%4d   %11.3f   %11.3f   %9.3f", number, northing, easting,
                  height);
    bool listed = false;
    for (int row = 1; row < done_row; ++row) listed = listed || s.row_text(row).starts_with(line);
    EXPECT_TRUE(listed) << "no point line \"" << line << "\" on the screen:\n" << s.dump();
  }
  // The reduction's listing stays until a key.
  ASSERT_TRUE(held_until_a_key(t, "[ Reduction Completed ]"));
  ASSERT_TRUE(menu_shown(t, 4));
  expect_files_as_expected({"SITE.NEH"});

  t.type("5");
  ASSERT_TRUE(menu_shown(t, 5));
  t.press("Enter");
  ASSERT_TRUE(pass_gate(t, kDorvanti));
  ASSERT_TRUE(answer(t, "NEH File Name =? ", "SITE", &s));
  EXPECT_EQ(s.row_text(s.cursor_row - 1), "") << s.dump();
  ASSERT_TRUE(answer(t, "Start Point Number =? ", "1"));
  ASSERT_TRUE(held_until_a_key(t, ""));
  ASSERT_TRUE(menu_shown(t, 5));
  expect_files_as_expected({"SITE.XYZ", "SITE.RAW"});

  // Item 7 leaves the menu shell: the screen cleared to light grey on black,
  // the tty as it was, the cursor shown.
  t.type("7");
  ASSERT_TRUE(menu_shown(t, 7));
  t.press("Enter");
  ASSERT_TRUE(t.wait_for_text("kvtw ended with status", &s));
  EXPECT_EQ(s.row_text(1), "tty modes as before") << s.dump();
  EXPECT_EQ(s.row_text(2), "kvtw ended with status 0") << s.dump();
  EXPECT_EQ(colour_difference(s, 1, 25, 1, 80, plain, "the screen after the menu shell"), "");
  EXPECT_EQ(t.pane_format("#{cursor_flag} #{alternate_on} #{keypad_cursor_flag} #{keypad_flag}"),
            "1 0 0 0")
      << "cursor shown, main screen, normal cursor keys and keypad";
  // A command typed at the shell is echoed as it is typed and runs.
  ASSERT_TRUE(t.wait_for_prompt("$ "));
  t.type("echo typed-$((6 * 7))");
  ASSERT_TRUE(t.wait_for_prompt("$ echo typed-$((6 * 7))"));
  t.press("Enter");
  ASSERT_TRUE(t.wait_until(
      [](const PaneSnapshot& p) {
        for (int row = 1; row <= p.rows(); ++row) {
          if (p.row_text(row) == "typed-42") return true;
        }
        return false;
      },
      "the command's output \"typed-42\" on a row of its own"));
}

}  // namespace
}  // namespace survey
