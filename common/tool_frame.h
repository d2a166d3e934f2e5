// The frame every processing tool opens and closes with: the cleared
// screen, the seven-line banner box, the note block, the continue/quit gate,
// the prompt-and-answer line editor and the printer question.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/printer.h"
#include "platform/tool_error.h"

namespace survey {

// What a tool talks to. Tests build one from fakes.
struct Tool {
  Console& console;
  Printer& printer;
  const DosNames& names;
  Clock& clock;
  // The keys come from a terminal, so a key may be read at any time (Esc
  // while waiting for a file); in stream mode the keys are the answers.
  bool keys_from_terminal = false;
};

enum class ToolId { forlundi, quenzia, dorvanti, sulvane, pirloth };

// Clears the screen and prints the tool's seven banner lines.
void print_banner(Tool& tool, ToolId id);
// The tool's note block lines.
void show_notes(Tool& tool, ToolId id);
// Prints the gate text, takes one key without echo: false for Q or q
// (the tool ends at once), true for any other key, extended keys included.
[[nodiscard]] bool continue_or_quit(Tool& tool, ToolId id);
// Screen clear, banner, notes and gate together: the start of every tool.
[[nodiscard]] bool start_tool(Tool& tool, ToolId id);

// Prints the prompt (and "? " when `question_mark`), reads one edited line
// of at most 255 characters, prints a line break and returns the answer:
// leading blanks, tabs and line feeds skipped, a quoted answer up to the
// next quote, else up to the first comma; trailing blanks kept.
std::string prompt_line(Tool& tool, std::string_view prompt, bool question_mark = true);
// A question for a number. The typed line (leading blanks, tabs and line
// feeds skipped) must be wholly a number (common/typed_number.h): "5040,5",
// "abc" or "9O.2" is asked again, after one line saying what was wrong and
// what a number looks like (as `example`). An empty line gives `empty`, or
// is asked again when there is none; with `zero_refused` a 0 is asked
// again too (a coordinate of 0 means "not found").
struct NumberQuestion {
  std::string_view prompt;
  std::string_view example;
  std::optional<double> empty;
  bool zero_refused = false;
};
double prompt_number(Tool& tool, const NumberQuestion& question);
// A yes/no question of the tool's own: true only for "Y" or "y".
bool ask_yes(Tool& tool, std::string_view prompt);
// The tool's printer question: true only for exactly "y" or "Y". After a
// yes the printer is checked at once: one that cannot take a listing ends
// the tool here, before the next question and before any file is made.
bool ask_printer(Tool& tool, ToolId id,
                 std::source_location where = std::source_location::current());

// The error stop's line: "Error <n>  at pgm-ctr: <location>", printed
// after a line break, then a line break; then, when the error has them,
// the plain words of what failed on a line of their own.
void print_error_stop(Console& console, const ToolError& error);
// Words longer than a row, printed as lines broken after a blank, not
// mid-word.
void print_words(Console& console, std::string_view words);

// Shows the screen as it is, then waits: the pause before a tool ends, so
// that its last lines stay readable for that long.
void pause_seconds(Tool& tool, int seconds);

// Runs a tool's dialogue: catches the error stop, prints it ("Error <n>  at
// pgm-ctr: <location>" after a line break), finishes the printer's job and
// shows the last screen. Returns the error number, 0 after a normal end.
int run_tool(Tool& tool, void (*dialogue)(Tool&));

}  // namespace survey
