// Whether a text is wholly a number: an optional sign, digits with at most
// one point (at least one digit), an optional exponent ("E" or "D", either
// case, an optional sign and digits), and blanks around it. number_value
// reads the first number of any text and stops at the first character that
// cannot continue it ("5040,5" is 5040, "9O.2" is 9, "abc" is 0); a text
// that passes here is read whole, so its value is the number it shows. A
// number too large for a double (1E999) is refused too.
#pragma once

#include <string>
#include <string_view>

namespace survey {

bool is_number_text(std::string_view text);
// Whether the text up to its first blank (or all of it, when it has none)
// is wholly a number, with no blank before it: is_number_text of a value
// read where it lies in a longer line, up to the blank that ends it.
bool is_number_up_to_blank(std::string_view text);

// One line saying why `text` is not a number and what a number looks like:
// "5040,5 is not a number: type it with a point, as 5040.5" for a decimal
// comma, the digit 0 for a letter O, else digits with at most one point as
// `example` shows.
std::string not_a_number_words(std::string_view text, std::string_view example);

}  // namespace survey
