// The settings of a run, looked up by name: SURVEY_DRIVE_<LETTER>,
// SURVEY_LPT1 and SURVEY_BLINK, and the host's HOME, TERM, PATH, COMSPEC and
// SHELL. A program reads its process environment once, in its main, and
// passes the one lookup to everything that needs a setting; tests pass
// their own.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace survey {

// The value of a setting, or nothing when it is not set.
using SettingLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment.
SettingLookup environment_settings();

}  // namespace survey
