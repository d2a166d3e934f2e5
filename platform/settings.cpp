/*
 * Looks settings up in the process environment at each call, keeping set-but-empty apart from
 * unset.
 */
#include "platform/settings.h"

#include <cstdlib>

namespace survey {

SettingLookup environment_settings() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

}  // namespace survey
