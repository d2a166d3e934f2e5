// The directory check and listing that the reduction and the export make
// before they open their input: the entries matching a typed DOS name,
// four 18-character cells to a line, then the free bytes of the drive.
//
// A name ending in ":" or "\" lists all files of that drive or directory
// ("*.*" is appended). The last part of the name may hold the wildcards "*"
// and "?", matched without regard to case; "*.*" matches names with no
// extension too. Ordinary files and directories match; hidden entries
// (names starting with ".") do not. Matches are listed in byte order of
// their names.
//
// Output on the console: a line break; when something matched, the cells
// (a line break first whenever the cursor column plus 17 reaches 80), a
// line break, the free bytes in print form directly followed by
// "Bytes free", and a line break. The free bytes are those of the drive the
// name starts with ("X:"), else of the current directory.
//
// Nothing matches (a missing file, a directory on the way that does not
// exist, a drive that maps nowhere) is not an error: the result is false
// and only the first line break has been printed, so the caller can ask
// for the name again.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_names.h"

namespace survey {

// True when at least one entry matched (and was listed).
bool list_matching_files(Console& console, const DosNames& names, std::string_view dos_name);

// One cell of the listing, 18 characters: the name before the last dot cut
// or padded to 8, "." and the extension cut or padded to 3 (four blanks
// when there is no extension), then "<DIR> " for a directory or 6 blanks.
std::string directory_cell(std::string_view name, bool is_directory);

// DOS wildcard match of a name against a pattern ("*" any run, "?" one
// character), "a"-"z" matched as "A"-"Z"; a name without a dot also
// matches a pattern that ends in ".*".
bool matches_pattern(std::string_view pattern, std::string_view name);

}  // namespace survey
