/*
 * Checks that the environment lookup tells an empty variable from an unset one, and that DosNames
 * finds a drive's directory through it.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/dos_names.h"

namespace survey {
namespace {

TEST(Settings, TheProcessEnvironment) {
  ::setenv("SURVEY_DRIVE_Z", "/some/where", 1);
  // Made once and kept through the changes below, so the checks also show that it caches nothing.
  const SettingLookup settings = environment_settings();
  EXPECT_EQ(settings("SURVEY_DRIVE_Z"), "/some/where");
  EXPECT_EQ(DosNames(settings).drive_directory('Z'), std::filesystem::path("/some/where"));
  ::setenv("SURVEY_DRIVE_Z", "", 1);
  EXPECT_EQ(settings("SURVEY_DRIVE_Z"), "");  // set, empty
  ::unsetenv("SURVEY_DRIVE_Z");
  EXPECT_EQ(settings("SURVEY_DRIVE_Z"), std::nullopt);
  EXPECT_EQ(DosNames(settings).drive_directory('Z'), std::nullopt);
}

}  // namespace
}  // namespace survey
