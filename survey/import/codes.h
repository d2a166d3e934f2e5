// Field codes to the suite's point codes. The suite's codes are numbers
// whose last two digits pick the code tables' texts and drive the linework.
// A field code that is a whole number passes as it is; a text code is
// looked up in the office's map (a CSV of "field code,suite code" lines),
// else matched against the PCOD.TXT descriptions (case and blanks
// ignored: "kerb line" matches "KERBLINE"); an empty code is 0. Code 10
// marks an RO in the raw file, so a field code 10 needs the map too.
// Codes that nothing maps are counted, for the list that stops the import
// (or given the --unmapped code). A suite code is 0 to 199: two digits for
// the texts and a hundreds digit of 0, or 1 for a special point; a field
// code beyond them is a code nothing maps.
//
// Failure: a map line that is not "text,number", or whose number is no
// suite code, is a FileError naming the map file and the line.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "survey/io/errors.h"
#include "survey/io/files.h"

namespace survey::companion {

constexpr long kHighestSuiteCode = 199;
// What a code outside 0..kHighestSuiteCode is told: "a suite code is ...".
extern const char* const kSuiteCodeRange;
inline bool is_suite_code(long code) { return code >= 0 && code <= kHighestSuiteCode; }

class CodeMap {
 public:
  // `map`: the --codes file, or empty; `tables`: the folder whose PCOD.TXT
  // describes the codes (a missing PCOD.TXT matches nothing).
  CodeMap(FileLayer& layer, const std::optional<std::filesystem::path>& map,
          const std::filesystem::path& tables, std::optional<long> unmapped);

  // The suite code of a field code; none when nothing maps it (counted).
  std::optional<long> suite_code(const std::string& field_code);
  // The field codes nothing mapped, with how often each came.
  const std::map<std::string, long>& unmapped() const { return unmapped_; }

 private:
  std::map<std::string, long, std::less<>> map_;           // by field code as written
  std::map<std::string, long, std::less<>> descriptions_;  // by folded PCOD text
  std::unordered_map<std::string, long> cache_;
  std::map<std::string, long> unmapped_;
  std::optional<long> unmapped_code_;
};

// A code text without blanks, upper-cased, for comparing.
std::string folded_code(const std::string& text);

}  // namespace survey::companion
