#include "survey/grid/transform.h"

#include <gtest/gtest.h>

#include "survey/cli/arguments.h"

namespace survey::companion {
namespace {

// The worked example of the national grid's official guide: a point of
// the British National Grid (EPSG:27700) and its latitude and longitude on
// the grid's own datum, OSGB 1936 (EPSG:4277), which needs no grid file:
// E 651409.903 N 313177.270 is 52 deg 39' 27.2531" N, 1 deg 43' 4.5177" E.
TEST(GridTransform, NationalGridWorkedExampleToTheMillimetre) {
  const double latitude = 52 + 39 / 60.0 + 27.2531 / 3600;
  const double longitude = 1 + 43 / 60.0 + 4.5177 / 3600;
  const GridTransform to_geographic("EPSG:27700", "EPSG:4277", false);
  const GridPoint geographic = to_geographic.apply({651409.903, 313177.270, 0});
  // A millimetre is about 9e-9 degrees of latitude, 1.5e-8 of longitude here.
  EXPECT_NEAR(geographic.y, latitude, 9e-9);
  EXPECT_NEAR(geographic.x, longitude, 1.5e-8);
  const GridTransform to_grid("EPSG:4277", "EPSG:27700", false);
  const GridPoint grid = to_grid.apply({longitude, latitude, 0});
  EXPECT_NEAR(grid.x, 651409.903, 0.001);
  EXPECT_NEAR(grid.y, 313177.270, 0.001);
}

TEST(GridTransform, BallparkAndUnknownSystemsAreRefused) {
  try {
    GridTransform("EPSG:27700", "EPSG:4211", false);
    ADD_FAILURE() << "a ballpark transformation was accepted";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "PROJ can take EPSG:27700 to EPSG:4211 only by a ballpark offset, which can be "
              "metres off (it knows no better transformation); give --allow-ballpark to accept it");
  }
  EXPECT_NO_THROW(GridTransform("EPSG:27700", "EPSG:4211", true));
  EXPECT_THROW(GridTransform("EPSG:27700", "EPSG:0", false), UsageError);
  EXPECT_THROW(require_known_crs("NOT A CRS"), UsageError);
  // PROJ would take a word for part of some system's name; a name given
  // in full is taken.
  EXPECT_THROW(require_known_crs("foo"), UsageError);
  EXPECT_NO_THROW(require_known_crs("OSGB36 / British National Grid"));
  EXPECT_NO_THROW(require_known_crs("EPSG:4326"));
}

}  // namespace
}  // namespace survey::companion
