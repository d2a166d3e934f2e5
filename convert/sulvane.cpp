#include "convert/sulvane.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "common/end_of_data.h"
#include "common/text.h"
#include "common/text_file.h"
#include "platform/byte_words.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

// A word searched for in a line: a key, an '=' and maybe more; `before` is
// the place of its first '=', which is never the first character.
struct Word {
  explicit constexpr Word(std::string_view word) : text(word), before(word.find('=')) {}
  std::string_view text;
  std::size_t before;
};

// The words a line of a GST file is searched for, with a mark for every
// character that stands right before the '=' of one of them: most of a
// line's signs follow the key of another item (5=, 7=) and are passed over
// on that one character.
struct LineWords {
  explicit constexpr LineWords(std::span<const Word> list) : words(list) {
    for (const Word& word : list)
      leads[static_cast<unsigned char>(word.text[word.before - 1])] = true;
  }
  std::span<const Word> words;
  bool leads[256] = {};
};

// Which of `words` have their first '=' at `at` of `text`, bit i for
// words.words[i].
unsigned words_at_sign(std::string_view text, std::size_t at, const LineWords& words) {
  unsigned held = 0;
  for (std::size_t i = 0; i != words.words.size(); ++i) {
    const Word& word = words.words[i];
    if (at < word.before || text.size() - (at - word.before) < word.text.size()) continue;
    // Words of a few characters: compared here, not by a library call.
    const char* const start = text.data() + (at - word.before);
    std::size_t same = 0;
    while (same != word.text.size() && start[same] == word.text[same]) ++same;
    if (same == word.text.size()) held |= 1U << i;
  }
  return held;
}

// Which of `words` `text` holds, bit i for words.words[i]. Each word has
// an '=' in it, so only the places of the text's few '=' signs are tried,
// and one pass serves every word: a plain search for "9=" or "0=99 1=0"
// stops at every digit of a line of numbers. The signs are found eight
// bytes at a time; the last word is the text's last eight bytes, and a
// sign in it that the word before held already is passed over.
unsigned words_held(std::string_view text, const LineWords& words) {
  unsigned held = 0;
  const auto try_sign = [&](std::size_t at) {
    // Marked unlikely: few of a line's signs follow such a character, and
    // the compiler then keeps the loop over the signs tight.
    if (at != 0 && words.leads[static_cast<unsigned char>(text[at - 1])]) [[unlikely]] {
      held |= words_at_sign(text, at, words);
    }
  };
  if (text.size() < 8) {
    for (std::size_t at = 0; at != text.size(); ++at) {
      if (text[at] == '=') try_sign(at);
    }
    return held;
  }
  for (std::size_t seen = 0; seen < text.size(); seen += 8) {
    const std::size_t start = std::min(seen, text.size() - 8);
    for (std::uint64_t signs = bytes_equal(byte_word(text.data() + start), '='); signs != 0;
         signs &= signs - 1) {
      const std::size_t at = start + first_marked(signs);
      if (at >= seen) try_sign(at);
    }
  }
  return held;
}

// The end-of-data line first, then the terminators of the file's kind.
constexpr Word kObservationList[] = {Word(kGstEndOfDataLine), Word("61=")};
constexpr Word kJobList[] = {Word(kGstEndOfDataLine), Word("21="), Word("9=")};
constexpr LineWords kObservationWords(kObservationList);
constexpr LineWords kJobWords(kJobList);
constexpr unsigned kEndOfDataHeld = 1;

const LineWords& line_words(GstFileKind kind) {
  if (kind == GstFileKind::observation) return kObservationWords;
  return kJobWords;
}

// "Job file (Y/N)=" until the upper-cased answer is exactly Y or N.
GstFileKind ask_file_kind(Tool& tool) {
  for (;;) {
    const std::string answer = upper_case(prompt_line(tool, "Job file (Y/N)="));
    if (answer == "Y") return GstFileKind::job;
    if (answer == "N") return GstFileKind::observation;
  }
}

// The longest joined record: a field file whose lines never bring the
// terminator would otherwise grow one record without bound.
constexpr std::size_t kMaxJoinedRecord = 32767;

// Joins the physical lines of `input` into records and writes each one to
// `output` and to the screen. Ends at the end-of-data line or at the end of
// the data, dropping a record not yet complete. A record grown past
// kMaxJoinedRecord characters is error 5; the records before it are
// written.
void join_records(TextFile& input, TextFile& output, GstFileKind kind, Console& console) {
  const LineWords& words = line_words(kind);
  std::string joined;
  while (!input.at_end()) {
    // A terminator holds no blank, and the lines are joined with blanks, so
    // it lies within one line: only the line just joined is searched.
    const std::string_view line = input.read_line_view();
    const unsigned held = words_held(line, words);
    if ((held & kEndOfDataHeld) != 0) return;
    joined += line;
    joined += ' ';
    if (joined.size() > kMaxJoinedRecord) error_stop(err::kIllegalFunctionCall);
    if (held == 0) continue;  // the record goes on in the next line
    output.write_line(joined);
    console.print_line(joined);
    joined.clear();
  }
}

}  // namespace

bool gst_record_complete(std::string_view joined, GstFileKind kind) {
  return (words_held(joined, line_words(kind)) & ~kEndOfDataHeld) != 0;
}

bool gst_line_ends_data(std::string_view line) {
  return (words_held(line, kJobWords) & kEndOfDataHeld) != 0;
}

void convert_gst_file(Tool& tool) {
  if (!start_tool(tool, ToolId::sulvane)) return;
  const GstFileKind kind = ask_file_kind(tool);
  const bool job = kind == GstFileKind::job;
  const std::string_view extension = job ? ".job" : ".obs";
  const std::string input_name =
      without_extension(prompt_line(tool, job ? "Job Filename =" : "Obs Filename ="), extension) +
      std::string(extension);
  const std::string output_name = prompt_line(tool, "New Filename =");

  // Writing the new file over its own input would empty the input first.
  require_distinct_files(tool.names, input_name, output_name);
  append_end_of_data_line(tool.names, input_name, kGstEndOfDataLine,
                          "the converter marks the end of every GST file it reads");
  TextFile input = TextFile::open(tool.names, input_name, TextFile::Mode::input);
  TextFile output = TextFile::open(tool.names, output_name, TextFile::Mode::output);
  tool.console.clear();
  join_records(input, output, kind, tool.console);
  tool.console.clear();
  output.close();
  input.close();
}

int run_sulvane(Tool& tool) { return run_tool(tool, convert_gst_file); }

}  // namespace survey
