// The plan page in a real browser: headless Chromium, driven through its
// DevTools protocol by plan_page_browser.py, loads the sample job's page,
// draws its points, opens a point's box on hover and on a click, picks it
// with a finger's tap, zooms with two fingers and with the wheel, pans
// with a drag, finds a point by number and switches a code off; its scale
// bar is as long as its figure at two zoom levels. A code's text in code
// page 437 (as the data loggers write it) shows as the letters it is. The
// screenshot is kept beside the test programs (plan_page.png).
#include "survey/plot/page.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "survey/plot/test_fixture.h"

namespace survey::companion {
namespace {

namespace fs = std::filesystem;

TEST(PlanPage, SelfContainedWithEveryPoint) {
  testing::SampleJob job;
  const auto run = job.plot(job.job_args(job.path("SITE.html")));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = testing::read_bytes(job.dir() / "SITE.html");
  // Nothing is fetched: no address of any other file or server.
  for (const char* outside : {"http:", "https:", "src=", "href=", "@import", "url("})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_NE(page.find(kPlanPageScript), std::string::npos);
  EXPECT_NE(page.find(kPlanPageStyle), std::string::npos);
  // The page says UTF-8: the tree's code page 437 text is written so.
  EXPECT_NE(page.find("\"text\":\"TREE\""), std::string::npos);
  // 45 point numbers of 4 bytes are 240 base64 digits.
  const auto start = page.find("id=\"plan-number\">") + 17;
  EXPECT_EQ(page.find("</script>", start) - start, 240u);
}

// The coordinates go in as whole millimetres from an origin of whole
// metres (four bytes a value) where all of them fit, else as doubles.
TEST(PlanPage, CoordinatesInMillimetresWhereTheyFit) {
  struct Case {
    double far_easting;
    bool millimetres;
    std::size_t digits;  // base64 digits of two eastings
  };
  for (const Case& c : {Case{2300.25, true, 12}, Case{3.5e6, false, 24}}) {
    Plan plan;
    plan.title = "T";
    plan.points = {{1, 5000.0004, 2000.0006, 50.1234, 26, false},
                   {2, 5100, c.far_easting, 51, 26, false}};
    plan.point_count = 2;
    const std::string page = plan_page(plan, PlotOptions{});
    EXPECT_NE(page.find(std::string("\"millimetres\":") + (c.millimetres ? "true" : "false")),
              std::string::npos);
    const auto start = page.find("id=\"plan-easting\">") + 18;
    EXPECT_EQ(page.find("</script>", start) - start, c.digits) << c.far_easting;
    // From the origin 2000 m: 2000.0006 is 1 mm, 2300.25 is 300250 mm, as
    // little-endian 32-bit numbers.
    if (c.millimetres) {
      EXPECT_EQ(page.substr(start, 12), "AQAAANqUBAA=");
    }
  }
}

TEST(PlanPage, UsedInHeadlessChromium) {
  testing::SampleJob job;
  // The trees' text with a code page 437 letter: 8E is A with two dots.
  std::string codes = testing::read_bytes(job.dir() / "PCOD.TXT");
  codes.replace(codes.find("TREE"), 4, "B\x8eUME");
  testing::write_bytes(job.dir() / "PCOD.TXT", codes);
  const auto run = job.plot(job.job_args(job.path("SITE.html")));
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path shot = testing::bin_dir().parent_path() / "tests" / "plan_page.png";
  // Point 43, a special tree: its box shows its number, coordinates,
  // height and description as the listing gives them.
  const std::string command =
      "/usr/bin/python3 " +
      (testing::source_dir() / "tests/support/plan_page_browser.py").string() + " " +
      job.path("SITE.html") + " " + shot.string() +
      " --count 45 --click 43 --expect 'N 5024.996' 'E 2125.020' 'H 50.425' "
      "'30 B\u00c4UME' --find 40";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
}  // namespace survey::companion
