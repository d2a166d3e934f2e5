// Fuzz target: format_using with any template and any items.
// Input: the template up to the first NUL byte, then the items, each a tag
// byte (even: a number of the next 8 bytes, odd: a text whose length is the
// next byte). Only the error stops 13 (an item meeting the wrong kind of
// field) and 5 (items but no field) may end it.
// Beyond that, the suite's own templates are filled with numbers of the
// input: a line without the overflow mark "%" is exactly as long as its
// template, so no field ever widens or narrows a listing column.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using survey::UsingItem;
using survey::fuzzing::double_at;
using survey::fuzzing::require;

// The suite's templates and the kinds of their items (n number, t text).
struct SuiteTemplate {
  std::string_view text;
  std::string_view kinds;
};
constexpr SuiteTemplate kSuiteTemplates[] = {
    {"#####    ####     ####.####    ####.####    ####.###    ##.###", "nnnnnn"},
    {"STN ###:   RO Diff = ###.# sec   BRG Correction = ###.#####", "nnn"},
    {"####   #######.###   #######.###   #####.###      \\            \\", "nnnnt"},
    {"#####\\\\#######.###\\\\#######.###\\\\####.###\\\\####\\\\\\          \\ \\     \\",
     "ntntntntnttt"},
    {"Read DAT File from Pt.No=  #####", "n"},
    {"             N of Station=  #######.###", "n"},
    {"          Brg. Correction=  ####.#####", "n"},
};

std::vector<UsingItem> parse_items(std::string_view data) {
  std::vector<UsingItem> items;
  std::size_t i = 0;
  while (i < data.size() && items.size() < 32) {
    const std::uint8_t tag = static_cast<std::uint8_t>(data[i++]);
    if (tag % 2 == 0) {
      items.emplace_back(double_at(data, i));
      i += 8;
    } else {
      const std::size_t length = i < data.size() ? static_cast<std::uint8_t>(data[i++]) : 0;
      items.emplace_back(std::string(data.substr(std::min(i, data.size()), length)));
      i += length;
    }
  }
  return items;
}

void check_any_template(std::string_view input) {
  const std::size_t end = input.find('\0');
  const std::string_view using_template = input.substr(0, end);
  const auto items =
      parse_items(end == std::string_view::npos ? std::string_view() : input.substr(end + 1));
  survey::fuzzing::run_allowing([&] { (void)survey::format_using(using_template, items); },
                                {survey::err::kTypeMismatch, survey::err::kIllegalFunctionCall});
}

void check_suite_template(std::string_view input) {
  if (input.empty()) return;
  const SuiteTemplate& t =
      kSuiteTemplates[static_cast<std::uint8_t>(input[0]) % std::size(kSuiteTemplates)];
  std::vector<UsingItem> items;
  std::size_t offset = 1;
  for (char kind : t.kinds) {
    if (kind == 'n') {
      items.emplace_back(double_at(input, offset));
      offset += 8;
    } else {
      // Texts without "%", so that a "%" in the line is a number's overflow.
      std::string text(input.substr(std::min(offset, input.size()), 3));
      for (char& c : text)
        if (c == '%') c = '?';
      items.emplace_back(text);
      offset += 3;
    }
  }
  const std::string line = survey::format_using(t.text, items);
  if (line.find('%') == std::string::npos)
    require(line.size() == t.text.size(), "a field changed the line's width: " + line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_any_template(input);
  check_suite_template(input);
  return 0;
}
