#include "common/tool_frame.h"

#include <algorithm>
#include <array>

#include "common/number_text.h"
#include "common/text.h"
#include "common/typed_number.h"
#include "platform/screen.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

constexpr std::string_view kStars =
    "**************************************************************************";
constexpr std::string_view kEmptyBannerLine =
    "*                                                                        *";

// The three lines of a banner that differ from tool to tool: the date line,
// the program line and the subtitle. Lines 1 and 7 are stars, line 5 is an
// empty box line and line 6 is empty.
struct ToolTexts {
  std::string_view date;
  std::string_view program;
  std::string_view subtitle;
  std::array<std::string_view, 5> notes;  // the first note_count printed in order
  int note_count;
  std::string_view gate;
  std::string_view printer_question;
};

const ToolTexts& texts_of(ToolId id) {
  static constexpr ToolTexts kForlundi{
      "*                                                  Date: 5/09/98         *",
      "*                         PROGRAM FORLUNDI                               *",
      "*        ( transfer data loggers File to DAT, CTL & FRD File )           *",
      {"", "Note:", "     This program must run with STN file",
       "     and create FRD file for auto-reduction", ""},
      5,
      "  Press a key to Continue..........( Q ) to Exit",
      "Are You sure Printer is ON LINE ? (Y/N)="};
  static constexpr ToolTexts kQuenzia{
      "*                                                   Date: 1/09/98        *",
      "*                          PROGRAM QUENZIA                               *",
      "*                    ( AUTO Reduction of DAT Files )                     *",
      {"", "   Note:", "          This program must run with FRD File",
       "          which located in same Path with DAT File", ""},
      5,
      "Press any key to continue............( Q ) to exit ",
      "Are You sure printer is ON LINE ? (Y/N)="};
  static constexpr ToolTexts kDorvanti{
      "*                                                   Date:1/09/98         *",
      "*                           PROGRAM DORVANT                              *",
      "*               ( Trans NEH Files to new File in XYZ format )            *",
      {"", "", "", "", ""},
      2,
      "Press any key to continue................( Q ) to Exit",
      ""};
  static constexpr ToolTexts kSulvane{
      "*                                                  Date: 2/09/98         *",
      "*                         PROGRAM SULVANE                                *",
      "*           ( transfer GST .Job and .Obs File for reduction )            *",
      {"", "Note:", "     After Obs file transfer complete.......!!!!!!!!!!!!",
       "     Edit new file first line 5= to 2= for auto-reduction", ""},
      5,
      "  Press a key to Continue..........( Q ) to Exit",
      ""};
  static constexpr ToolTexts kPirloth{
      "*                                                  Date: 2/09/98         *",
      "*                         PROGRAM PIRLOTH                                *",
      "*              ( transfer MOS File for reduction )                       *",
      {"", "", "", "", ""},
      1,
      "  Press a key to Continue..........( Q ) to Exit",
      ""};
  switch (id) {
    case ToolId::forlundi:
      return kForlundi;
    case ToolId::quenzia:
      return kQuenzia;
    case ToolId::dorvanti:
      return kDorvanti;
    case ToolId::sulvane:
      return kSulvane;
    case ToolId::pirloth:
      break;
  }
  return kPirloth;
}

constexpr std::size_t kMaxAnswerLength = 255;

bool is_left_or_backspace(const Key& key) {
  return key.code == keys::kBackspace || (key.extended() && key.scan == keys::kScanLeft);
}

// Reads the keys of one answer line, echoing them, with the editing keys of
// the prompt: Backspace and Left remove the last character, Esc the whole
// line; at most 255 characters are kept.
std::string edit_line(Console& console) {
  std::string line;
  for (;;) {
    const Key key = console.wait_key();
    if (!key.extended() && key.code == keys::kEnter) return line;
    if (is_left_or_backspace(key)) {
      if (!line.empty()) {
        line.pop_back();
        console.erase_back();
      }
    } else if (!key.extended() && key.code == keys::kEscape) {
      while (!line.empty()) {
        line.pop_back();
        console.erase_back();
      }
    } else if (line.size() < kMaxAnswerLength) {
      // An extended key other than Left is stored as a character of code 0.
      const char c = static_cast<char>(key.code);
      line.push_back(c);
      console.print(std::string_view(&c, 1));
    }
  }
}

// The answer in a typed line: leading blanks, tabs and line feeds skipped;
// a quoted answer runs to the next quote (or the end), any other to the
// first comma (or the end). Trailing blanks stay.
std::string answer_of(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return "";
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

// Prints the prompt (and "? "), reads one edited line and ends the row.
std::string typed_line(Tool& tool, std::string_view prompt, bool question_mark) {
  Console& console = tool.console;
  console.print(prompt);
  if (question_mark) console.print("? ");
  std::string line = edit_line(console);
  console.new_line();
  return line;
}

}  // namespace

void print_banner(Tool& tool, ToolId id) {
  const ToolTexts& t = texts_of(id);
  Console& console = tool.console;
  console.clear();
  for (std::string_view line :
       {kStars, t.date, t.program, t.subtitle, kEmptyBannerLine, std::string_view(), kStars}) {
    console.print_line(line);
  }
}

void show_notes(Tool& tool, ToolId id) {
  const ToolTexts& t = texts_of(id);
  for (int i = 0; i < t.note_count; ++i) tool.console.print_line(t.notes[i]);
}

bool continue_or_quit(Tool& tool, ToolId id) {
  tool.console.print_line(texts_of(id).gate);
  const Key key = tool.console.wait_key();
  return key.extended() || (key.code != 'Q' && key.code != 'q');
}

bool start_tool(Tool& tool, ToolId id) {
  print_banner(tool, id);
  show_notes(tool, id);
  return continue_or_quit(tool, id);
}

std::string prompt_line(Tool& tool, std::string_view prompt, bool question_mark) {
  return answer_of(typed_line(tool, prompt, question_mark));
}

double prompt_number(Tool& tool, const NumberQuestion& question) {
  for (;;) {
    const std::string line = typed_line(tool, question.prompt, true);
    std::string_view text = line;
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n"), text.size()));
    std::string words;
    if (text.find_first_not_of(' ') == std::string_view::npos) {
      if (question.empty) return *question.empty;
      words = "An empty answer is no coordinate: type it, as " + std::string(question.example);
    } else if (!is_number_text(text)) {
      words = not_a_number_words(text, question.example);
    } else {
      const double value = number_value(text);
      if (value != 0 || !question.zero_refused) return value;
      words =
          "0 is no coordinate, it means not found: type it, as " + std::string(question.example);
    }
    print_words(tool.console, words);
  }
}

bool ask_yes(Tool& tool, std::string_view prompt) {
  return upper_case(prompt_line(tool, prompt)) == "Y";
}

bool ask_printer(Tool& tool, ToolId id, std::source_location where) {
  const std::string answer = prompt_line(tool, texts_of(id).printer_question, true);
  const bool on_line = answer == "y" || answer == "Y";
  if (on_line) tool.printer.check_ready(where);
  return on_line;
}

void pause_seconds(Tool& tool, int seconds) {
  tool.console.present();
  tool.clock.wait_seconds(seconds);
}

void print_error_stop(Console& console, const ToolError& error) {
  console.new_line();
  console.print("Error" + print_form(error.number()) +
                " at pgm-ctr:" + print_form(error.location()));
  console.new_line();
  if (!error.words().empty()) print_words(console, error.words());
}

void print_words(Console& console, std::string_view words) {
  for (const std::string& line : break_at_blanks(words, kScreenColumns)) console.print_line(line);
}

int run_tool(Tool& tool, void (*dialogue)(Tool&)) {
  int result = 0;
  try {
    dialogue(tool);
    tool.printer.finish();
  } catch (const ToolError& error) {
    result = error.number();
    // A failed print job keeps its listing in a file; say where before the
    // error stop, so the user knows nothing printed was lost.
    const std::string kept = tool.printer.fallback_file();
    if (!kept.empty()) {
      tool.console.new_line();
      tool.console.print("Printer listing kept in " + kept);
    }
    print_error_stop(tool.console, error);
    try {
      tool.printer.finish();
    } catch (const ToolError&) {
      // The error stop already ends the run; a failing printer adds nothing.
    }
  }
  tool.console.present();
  return result;
}

}  // namespace survey
