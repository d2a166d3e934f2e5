// JSON text for the reports scripts read: a string with its quotes and
// escapes, a number in the shortest form that reads back to it (null for
// a value that is not finite).
#pragma once

#include <string>
#include <string_view>

namespace survey::companion {

void json_string(std::string& out, std::string_view text);
void json_number(std::string& out, double value);

}  // namespace survey::companion
