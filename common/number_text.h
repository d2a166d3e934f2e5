// The one number <-> text convention of the suite. It is part of the CTL
// and FRD formats, which store numbers as text, so the exact characters
// matter: 16 significant digits formed in extended precision, a leading
// blank for a non-negative value, no "0" before the point, exponent form
// ("E+016", three digits) below 0.1 and from 10^16 on.
#pragma once

#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace survey {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the suite's arithmetic needs the x87 extended format");

// " 5", "-2.5", " .25", " 5E-002"; NaN " NAN", infinities " INF" / "-INF".
std::string number_text(double x);
// The print form: number_text plus one trailing blank.
std::string print_form(double x);

// Reads a number at the start of a text: blanks, tabs and line feeds
// skipped, optional sign, digits with one optional point, optional exponent
// "E" or "D"; stops at the first character that does not fit; 0 when no
// digit was read.
double number_value(std::string_view text);

// One item of format_using: a number for a "#" field, a text for a "\ \"
// field.
using UsingItem = std::variant<double, std::string>;

// Formats the items with a using template and returns the line (without its
// line end). A number meeting a text field or the reverse is ToolError 13.
std::string format_using(std::string_view using_template, std::span<const UsingItem> items);
// The items written in place, as most lines are: no vector made per line.
inline std::string format_using(std::string_view using_template,
                                std::initializer_list<UsingItem> items) {
  return format_using(using_template, std::span<const UsingItem>(items.begin(), items.size()));
}
inline std::string format_using(std::string_view using_template,
                                const std::vector<UsingItem>& items) {
  return format_using(using_template, std::span<const UsingItem>(items));
}

// format_using for number fields only, written into `line`, whose room is
// kept from line to line: the same text, without a string or an item made
// per line.
void format_numbers(std::string& line, std::string_view using_template,
                    std::span<const double> numbers);

// A using template parsed once, for a listing that formats each of its lines
// with it.
class UsingTemplate {
 public:
  explicit UsingTemplate(std::string_view text);
  struct Field;
  struct Parsed;

 private:
  friend void format_numbers(std::string& line, const UsingTemplate& using_template,
                             std::span<const double> numbers);
  friend void format_line(std::string& line, const UsingTemplate& using_template,
                          std::span<const std::variant<double, std::string_view>> items);
  friend std::size_t numbers_room(const UsingTemplate& using_template);
  friend char* write_numbers(char* out, const UsingTemplate& using_template,
                             std::span<const double> numbers);
  std::shared_ptr<const Parsed> parsed_;
};

// An item that format_line reads where it lies: a number, or a text that
// is not copied.
using UsingView = std::variant<double, std::string_view>;

// format_numbers with a prepared template.
void format_numbers(std::string& line, const UsingTemplate& using_template,
                    std::span<const double> numbers);
// The room write_numbers needs at its `out` for one number per field of a
// template without "&" fields: the most such a line can take, and room past
// it where the fields' whole-word stores may reach (0 when the template
// has no fields or a "&" field).
std::size_t numbers_room(const UsingTemplate& using_template);
// format_numbers of one number per field written at `out`, which has
// numbers_room of room, for a line that goes on past it: the text is the
// same, its end is returned, and the bytes past it up to the room may
// have been written over.
char* write_numbers(char* out, const UsingTemplate& using_template,
                    std::span<const double> numbers);

// format_using with a prepared template, written into `line` (its room
// kept from line to line), the items read in place.
void format_line(std::string& line, const UsingTemplate& using_template,
                 std::span<const UsingView> items);

}  // namespace survey
