// The plan on paper, looked at as a person would: the sample job's PNG
// against a reference picture, its points and lines at their places for
// the scale, the PDF's sheets through pdftoppm, and the refusals.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "survey/plot/plan.h"
#include "survey/plot/sheets.h"
#include "survey/plot/style.h"
#include "survey/plot/test_fixture.h"
#include "tests/support/memory_file_system.h"

namespace survey::companion {
namespace {

namespace fs = std::filesystem;
using testing::SampleJob;

// Cairo and fontconfig keep their fonts for the life of the process; freed
// at the end, so that the leak checker of a sanitized build sees none.
class FontCaches : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
const auto* const kFontCaches = ::testing::AddGlobalTestEnvironment(new FontCaches);

struct Image {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr,
                                                                             cairo_surface_destroy};
  int width = 0, height = 0, stride = 0;
  const unsigned char* data = nullptr;

  explicit Image(const fs::path& png) {
    surface.reset(cairo_image_surface_create_from_png(png.c_str()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    width = cairo_image_surface_get_width(surface.get());
    height = cairo_image_surface_get_height(surface.get());
    stride = cairo_image_surface_get_stride(surface.get());
    data = cairo_image_surface_get_data(surface.get());
  }
  bool ok() const { return data != nullptr; }
  Colour at(int x, int y) const {
    const std::uint32_t v = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
  }
};

int channel_gap(Colour a, Colour b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Where the sample job's ground falls on the PNG of job_args(): 1:2000 on
// A4 landscape at 150 dpi, the plan centred in its area (the page's width,
// and 15 mm + 150 mm / 2 down) on the centre of its extents: point 2 the
// westmost, CP4 the eastmost, point 32 the southmost, CP2 the northmost.
constexpr double kCentreE = (1979.985 + 2300.000) / 2, kCentreN = (4907.997 + 5150.000) / 2;
constexpr double kPxPerMm = 150 / 25.4;
double px(double easting) { return (297.0 / 2 + (easting - kCentreE) * 1000 / 2000) * kPxPerMm; }
double py(double northing) {
  return (15 + 150.0 / 2 - (northing - kCentreN) * 1000 / 2000) * kPxPerMm;
}

class SamplePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    png_ = job_.path("SITE.png");
    const auto run = job_.plot(job_.job_args(png_));
    ASSERT_EQ(run.status, 0) << run.err;
    companion::LineworkSource linework;
    linework.neh = job_.dir() / "SITE.NEH";
    linework.job = job_.dir() / "SITE.FRD";
    plan_ = read_plan({linework, job_.dir() / "CONTROL.STN"});
    styles_ = default_styles();
    give_distinct_colours(styles_, plan_.code_counts, {});
  }
  SampleJob job_;
  std::string png_;
  Plan plan_;
  StyleTable styles_;  // as the plot gives them: a colour of its own to each code that appears
};

TEST_F(SamplePicture, MatchesTheReferencePicture) {
  const fs::path reference = testing::source_dir() / "survey/testdata/sample_plan.png";
  // To make the reference anew after a deliberate change of the drawing.
  if (std::getenv("SURVEY_PLOT_UPDATE_REFERENCE"))
    fs::copy_file(png_, reference, fs::copy_options::overwrite_existing);
  const Image got(png_), want(reference);
  ASSERT_TRUE(got.ok() && want.ok());
  ASSERT_EQ(got.width, 1754);  // A4 landscape at 150 dpi
  ASSERT_EQ(got.height, 1240);
  ASSERT_EQ(want.width, got.width);
  ASSERT_EQ(want.height, got.height);
  long differing = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) differing += channel_gap(got.at(x, y), want.at(x, y)) > 16;
  // Fonts may render a little differently from one machine to another.
  EXPECT_LE(differing, static_cast<long>(got.width) * got.height / 100)
      << differing << " pixels differ";
}

// The job named as the first operand with --neh, or after --job with the
// NEH file first, is the same plan.
TEST_F(SamplePicture, TheJobNamedEitherWay) {
  const std::string other = job_.path("other.png");
  const auto run = job_.plot({job_.path("SITE.NEH"), other, "--job", job_.path("SITE"), "--stn",
                              job_.path("CONTROL.STN"), "--scale", "1:2000", "--date", "2026-12-24",
                              "--labels", "number,description"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::read_bytes(other), testing::read_bytes(png_));
}

TEST_F(SamplePicture, EveryPointInItsCodesColourWhereTheScalePutsIt) {
  const Image image(png_);
  ASSERT_TRUE(image.ok());
  const StyleTable& styles = styles_;
  ASSERT_EQ(plan_.points.size(), 45u);
  int checked = 0;
  for (const PlanPoint& p : plan_.points) {
    // A point whose symbol another point's or a station's covers is not
    // its own colour at its centre (on the ground, 5 m is 2.5 mm here).
    bool crowded = false;
    for (const PlanPoint& q : plan_.points)
      crowded |= &q != &p && std::hypot(q.northing - p.northing, q.easting - p.easting) < 5;
    for (const PlanStation& s : plan_.stations)
      crowded |= std::hypot(s.northing - p.northing, s.easting - p.easting) < 5;
    if (crowded) continue;
    const Colour seen = image.at(static_cast<int>(px(p.easting)), static_cast<int>(py(p.northing)));
    EXPECT_LE(channel_gap(seen, styles[p.code].colour), 60)
        << "point " << p.number << " code " << int(p.code) << " seen " << colour_text(seen);
    ++checked;
  }
  // All but the points observed twice (T1 from CP1 and from CP3, on its
  // station; the kerb's tie point; the barn's closing corner).
  EXPECT_GE(checked, 39);
  // The ground between points is paper.
  EXPECT_EQ(image.at(static_cast<int>(px(2250)), static_cast<int>(py(5125))),
            (Colour{255, 255, 255}));
}

TEST_F(SamplePicture, LinesRunBetweenTheirPoints) {
  const Image image(png_);
  ASSERT_TRUE(image.ok());
  const StyleTable& styles = styles_;
  ASSERT_EQ(plan_.lines.size(), 7u);
  for (const PlanLine& line : plan_.lines) {
    int samples = 0, coloured = 0;
    for (std::size_t i = line.first; i < line.last; ++i) {
      const PlanPoint &a = plan_.points[i], &b = plan_.points[i + 1];
      const double length_px =
          std::hypot(px(b.easting) - px(a.easting), py(b.northing) - py(a.northing));
      // Every pixel along the segment, away from its ends' symbols.
      for (double d = 12; d < length_px - 12; d += 1) {
        const double t = d / length_px;
        const double x = px(a.easting) + t * (px(b.easting) - px(a.easting));
        const double y = py(a.northing) + t * (py(b.northing) - py(a.northing));
        bool hit = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            hit |= channel_gap(image.at(static_cast<int>(x) + dx, static_cast<int>(y) + dy),
                               styles[line.code].colour) <= 48;
        ++samples;
        coloured += hit;
      }
    }
    ASSERT_GT(samples, 50) << "line from point " << plan_.points[line.first].number;
    // Labels and crossing lines may cover a little of it.
    EXPECT_GE(coloured, samples * 9 / 10) << "line from point " << plan_.points[line.first].number
                                          << ": " << coloured << " of " << samples;
  }
}

// The PDF at 1:500: the plan's 641 x 485 mm of paper on A4 sheets whose
// plan area is 267 x 150 mm (landscape), neighbours sharing 10 mm, takes a
// grid of 3 x 4 sheets, of which four show nothing of the plan but a ray
// and its RO (CP2, north of the site) or nothing at all, and are left out:
// 8 sheets after the index sheet, each with its frame.
TEST(PlotPdf, OnePagePerSheetAfterTheIndexThroughPdftoppm) {
  SampleJob job;
  auto args = job.job_args(job.path("SITE.pdf"));
  args[7] = "1:500";
  const auto run = job.plot(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("8 sheets of A4 and an index sheet"), std::string::npos) << run.err;
  const std::string command =
      "pdftoppm -r 20 -png " + job.path("SITE.pdf") + " " + job.path("page");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int marked = 0;
  for (int page = 1; page <= 9; ++page) {
    char name[32];
    // pdftoppm pads page numbers to the digits of the page count.
    std::snprintf(name, sizeof name, "page-%d.png", page);
    const Image image(job.dir() / name);
    ASSERT_TRUE(image.ok()) << name;
    EXPECT_EQ(image.width, 234) << name;  // 297 mm and 210 mm at 20 dpi, rounded up
    EXPECT_EQ(image.height, 166) << name;
    marked +=
        channel_gap(image.at(image.width / 2, static_cast<int>(8 / 25.4 * 20)), {0, 0, 0}) < 128;
  }
  EXPECT_EQ(marked, 9);
  EXPECT_FALSE(fs::exists(job.dir() / "page-10.png"));
}

// The index sheet outlines each sheet where its ground is, at the index's
// own scale: the outline's red at the middle of each edge.
TEST(PlotPdf, TheIndexOutlinesEachSheetWhereItIs) {
  SampleJob job;
  auto args = job.job_args(job.path("SITE.pdf"));
  args[7] = "1:500";
  ASSERT_EQ(job.plot(args).status, 0);
  const std::string command =
      "pdftoppm -r 100 -f 1 -l 1 -png " + job.path("SITE.pdf") + " " + job.path("index");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Image image(job.dir() / "index-1.png");
  ASSERT_TRUE(image.ok());
  companion::LineworkSource linework;
  linework.neh = job.dir() / "SITE.NEH";
  linework.job = job.dir() / "SITE.FRD";
  const PlanFile file({linework, job.dir() / "CONTROL.STN"});
  const SheetRequest request{Paper::a4, Orientation::any, 500, 10};
  SheetLayout sheets = lay_out_sheets(file.extents(), request);
  keep_sheets(sheets, sheets_holding(file, sheets), 50, Paper::a4);
  ASSERT_EQ(sheets.sheets.size(), 8u);
  const SheetLayout index = lay_out_index(sheets, file.extents(), request);
  const Sheet& whole = index.sheets.front();
  const double px_per_mm = 100 / 25.4;
  auto red_near = [&](double x_mm, double y_mm) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const Colour c = image.at(static_cast<int>(x_mm * px_per_mm) + dx,
                                  static_cast<int>(y_mm * px_per_mm) + dy);
        if (c.r > 150 && c.g < 100 && c.b < 100) return true;
      }
    return false;
  };
  for (const Sheet& s : sheets.sheets) {
    const double x0 = index.x_mm(whole, s.min_easting), x1 = index.x_mm(whole, s.max_easting);
    const double y0 = index.y_mm(whole, s.max_northing), y1 = index.y_mm(whole, s.min_northing);
    EXPECT_TRUE(red_near((x0 + x1) / 2, y0)) << "sheet " << s.number << " top";
    EXPECT_TRUE(red_near((x0 + x1) / 2, y1)) << "sheet " << s.number << " bottom";
    EXPECT_TRUE(red_near(x0, (y0 + y1) / 2)) << "sheet " << s.number << " left";
    EXPECT_TRUE(red_near(x1, (y0 + y1) / 2)) << "sheet " << s.number << " right";
  }
  // Away from every outline, the index has none of their red.
  EXPECT_FALSE(red_near(index.area.x + 3, index.area.y + index.area.h - 3));
}

// The title block of each sheet, read back from the PDF: who made the plan
// for whom, the coordinate system by name and code, the units, and the
// legend of the codes that appear, a code page 437 letter shown as itself.
TEST(PlotPdf, TitleBlockAndLegendThroughPdftotext) {
  SampleJob job;
  std::string codes = testing::read_bytes(job.dir() / "PCOD.TXT");
  codes.replace(codes.find("TREE"), 4, "B\x8eUME");
  testing::write_bytes(job.dir() / "PCOD.TXT", codes);
  testing::write_bytes(
      job.dir() / "title.txt",
      "# the office's title block\nOFFICE=Hallam & Vey Land Surveys\r\nSURVEYOR=J. Marsh\n\n"
      "CLIENT=Northgate Homes Ltd\nPROJECT=Mill Lane, site survey\n");
  auto args = job.job_args(job.path("SITE.pdf"));
  for (const char* extra : {"--title-file", "@title.txt", "--crs", "EPSG:27700"})
    args.push_back(extra[0] == '@' ? job.path(extra + 1) : extra);
  const auto run = job.plot(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text_file = job.path("SITE.txt");
  const std::string command = "pdftotext " + job.path("SITE.pdf") + " " + text_file;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string text = testing::read_bytes(text_file);
  for (const char* field :
       {"Mill Lane, site survey", "Hallam & Vey Land Surveys", "Surveyor J. Marsh",
        "Client Northgate Homes Ltd", "OSGB36 / British National Grid (EPSG:27700)", "Units metres",
        "Date 2026-12-24", "Scale 1:2000 on A4", "Sheet 1 of 1", "Points 45", "Stations 3",
        "Labels left out", "21 KERB", "30 B\u00c4UME", "12 FENCE"})
    EXPECT_NE(text.find(field), std::string::npos) << field << " not in:\n" << text;
  // SVG and PNG of the same take the letter too.
  for (const char* out : {"SITE.svg", "SITE.png"}) {
    auto other = args;
    other[1] = job.path(out);
    const auto r = job.plot(other);
    EXPECT_EQ(r.status, 0) << out << ": " << r.err;
  }
}

// Without a scale the plan fits one sheet of the paper chosen, landscape
// (the sample is wider than high) unless portrait is asked for, at a
// standard scale that the larger paper makes larger.
TEST(PlotSvg, FittedToEachPaperAtAStandardScale) {
  struct Case {
    const char* paper;
    const char* orientation;
    const char* size;  // in points, as cairo writes them
    double scale;
  };
  // The points span 265 m by 171 m: on A4's plan area of 267 x 150 mm,
  // with the margin, 1:1112 by 1:1277, so 1:2000; on Letter's 249 x 156
  // mm, 1:1190 by 1:1228, so 1:1250; on A1's 811 x 534 mm, 1:366 by 1:359,
  // so 1:500.
  const Case cases[] = {{"A0", nullptr, "width=\"3370.393701pt\" height=\"2383.937008pt\"", 500},
                        {"A1", nullptr, "width=\"2383.937008pt\" height=\"1683.779528pt\"", 500},
                        {"ARCH D", nullptr, "width=\"2592pt\" height=\"1728pt\"", 500},
                        {"A3", nullptr, "width=\"1190.551181pt\" height=\"841.889764pt\"", 1000},
                        {"tabloid", nullptr, "width=\"1224pt\" height=\"792pt\"", 1000},
                        {"Letter", nullptr, "width=\"792pt\" height=\"612pt\"", 1250},
                        {"A4", nullptr, "width=\"841.889764pt\" height=\"595.275591pt\"", 2000},
                        {"A4", "portrait", "width=\"595.275591pt\" height=\"841.889764pt\"", 2000}};
  for (const Case& c : cases) {
    SampleJob job;
    std::vector<std::string> args = {job.path("SITE.NEH"), job.path("SITE.svg"), "--paper",
                                     c.paper};
    if (c.orientation) args.insert(args.end(), {"--orientation", c.orientation});
    const auto run = job.plot(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svg = testing::read_bytes(job.dir() / "SITE.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << c.paper;
    EXPECT_NE(svg.find(c.size), std::string::npos) << c.paper << ": " << svg.substr(0, 300);
    const auto at = run.err.find("at 1:");
    ASSERT_NE(at, std::string::npos) << run.err;
    const double scale = std::stod(run.err.substr(at + 5));
    EXPECT_EQ(scale, c.scale) << c.paper;
    EXPECT_EQ(standard_scale(scale), scale) << c.paper;
  }
}

TEST(PlotRefusals, ClearMessageExitStatusAndNothingWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "@" stands for the job's directory
    int status;
    const char* message;
    const char* remove;  // a file of the job taken away first
  };
  const std::vector<Case> cases = {
      {"missing job file",
       {"@/SITE", "@/out.pdf", "--neh", "@/SITE.NEH"},
       3,
       "no such file",
       "SITE.CTL"},
      {"missing NEH file", {"@/NONE.NEH", "@/out.pdf"}, 3, "no such file", nullptr},
      {"missing code table", {"@/SITE.NEH", "@/out.pdf"}, 3, "no such file", "PCOD.TXT"},
      {"more than 50 sheets",
       {"@/SITE.NEH", "@/out.pdf", "--scale", "1:50"},
       2,
       "more than 50",
       nullptr},
      {"PNG of two sheets",
       {"@/SITE.NEH", "@/out.png", "--scale", "1:1000"},
       2,
       "more than 1",
       nullptr},
      {"output directory missing",
       {"@/SITE.NEH", "@/no/out.png"},
       3,
       "the folder it is in does not exist",
       nullptr},
      {"unknown format", {"@/SITE.NEH", "@/out.jpg"}, 2, "unknown format", nullptr},
      {"unknown option",
       {"@/SITE.NEH", "@/out.png", "--colour", "red"},
       2,
       "unknown option",
       nullptr},
      {"bad scale", {"@/SITE.NEH", "@/out.pdf", "--scale", "500"}, 2, "1:N", nullptr},
      {"bad paper",
       {"@/SITE.NEH", "@/out.pdf", "--paper", "B4"},
       2,
       "A0, A1, A2, A3, A4, Letter, Tabloid, ARCH C, ARCH D",
       nullptr},
      {"bad orientation",
       {"@/SITE.NEH", "@/out.pdf", "--orientation", "upright"},
       2,
       "landscape or portrait",
       nullptr},
      {"overlap of half a sheet",
       {"@/SITE.NEH", "@/out.pdf", "--overlap", "75"},
       2,
       "at most 74 mm",
       nullptr},
      {"negative overlap", {"@/SITE.NEH", "@/out.pdf", "--overlap", "-1"}, 2, "0 or more", nullptr},
      // Refused before anything is read: the NEH file named is not there.
      {"A1 at 1200 dpi",
       {"@/NONE.NEH", "@/out.png", "--paper", "A1", "--dpi", "1200"},
       2,
       "a PNG of A1 at 1200 dpi is 39732 x 28063 pixels, more than 32767 a side: at most 989 dpi "
       "on A1",
       nullptr},
      {"A2 at 900 dpi",
       {"@/NONE.NEH", "@/out.png", "--paper", "A2", "--dpi", "900"},
       2,
       "more than 256 million in all: at most 813 dpi on A2",
       nullptr},
      {"unknown CRS",
       {"@/NONE.NEH", "@/out.pdf", "--crs", "EPSG:9999999"},
       2,
       "unknown coordinate reference system",
       nullptr},
      {"title file line",
       {"@/SITE.NEH", "@/out.pdf", "--title-file", "@/PCOD.TXT"},
       2,
       "PCOD.TXT line 1: a line is OFFICE=, SURVEYOR=, CLIENT= or PROJECT=",
       nullptr},
      {"bad labels",
       {"@/SITE.NEH", "@/out.pdf", "--labels", "number,code"},
       2,
       "\"code\"",
       nullptr},
      {"stn without a job",
       {"@/SITE.NEH", "@/out.pdf", "--stn", "@/CONTROL.STN"},
       2,
       "needs the job",
       nullptr},
      {"--neh and --job",
       {"@/SITE", "@/out.pdf", "--neh", "@/SITE.NEH", "--job", "@/SITE"},
       2,
       "no --job",
       nullptr},
      {"no points in the records asked for",
       {"@/SITE.NEH", "@/out.png", "--points", "900-"},
       3,
       "no points to draw in records 900 on",
       nullptr},
      {"one argument", {"@/SITE.NEH"}, 2, "too few operands: it wants NEH and OUT", nullptr},
      {"output over the NEH file",
       {"@/SITE.NEH", "@/SITE.NEH", "-f", "png"},
       3,
       "which this run reads",
       nullptr},
      {"output over the STN file",
       {"@/SITE", "@/CONTROL.STN", "--neh", "@/SITE.NEH", "--stn", "@/CONTROL.STN", "-f", "svg"},
       3,
       "which this run reads",
       nullptr},
  };
  for (const Case& c : cases) {
    SampleJob job;
    if (c.remove) fs::remove(job.dir() / c.remove);
    std::vector<std::string> args;
    for (std::string a : c.args) args.push_back(a[0] == '@' ? job.dir().string() + a.substr(1) : a);
    const auto before = std::distance(fs::directory_iterator(job.dir()), fs::directory_iterator());
    const auto run = job.plot(args);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("survey plot: ", 0), 0u) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    if (c.remove) {
      EXPECT_NE(run.err.find(c.remove), std::string::npos) << c.what << ": " << run.err;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(job.dir()), fs::directory_iterator()), before)
        << c.what << ": a file was left behind";
  }
}

// The plot on a file system in memory, where each fault of a disk can be
// put: the fault in the suite's words, the old output whole, nothing left
// beside it.
TEST(PlotFaults, TheOldOutputStaysWhole) {
  using Call = survey::testing::MemoryFileSystem::Call;
  using survey::testing::MemoryFileSystem;
  const fs::path sample = testing::source_dir() / "sample";
  struct Case {
    const char* out;
    std::function<void(MemoryFileSystem&)> fault;
    std::string message;  // the first line on standard error, after the program
    std::vector<std::string> options = {};
  };
  const Case cases[] = {
      {"OUT.pdf",
       [](auto& f) {
         f.before("/c/.OUT.pdf.staging/OUT.pdf", Call::open, 1,
                  [&f] { f.fill_disk_at("/c/.OUT.pdf.staging/OUT.pdf", 2000); });
       },
       "/c/.OUT.pdf.staging/OUT.pdf: the disk is full; make room and run again"},
      {"OUT.png", [](auto& f) { f.fail("/c/.OUT.png.staging/OUT.png", Call::write, EIO, 2); },
       "/c/.OUT.png.staging/OUT.png: the disk reported an error"},
      {"OUT.svg", [](auto& f) { f.fail("/c/.OUT.svg.staging/OUT.svg", Call::rename, EACCES); },
       "/c/OUT.svg: permission denied, the file cannot be used; nothing was replaced"},
      {"OUT.html", [](auto& f) { f.fail("/c/.OUT.html.staging/OUT.html", Call::sync, EIO); },
       "/c/OUT.html: the disk reported an error"},
      {"OUT.pdf", [](auto& f) { f.make_special("/c/SITE.NEH"); },
       "/c/SITE.NEH is a device or a pipe, not a file"},
      {"OUT.pdf",
       [](auto& f) { f.make_special("/c/style.txt"); },
       "/c/style.txt is a device or a pipe, not a file",
       {"--style", "/c/style.txt"}},
      {"OUT.pdf",
       [](auto& f) { f.fail("/c/title.txt", Call::read, EIO); },
       "/c/title.txt: the disk reported an error",
       {"--title-file", "/c/title.txt"}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.put("/c/SITE.NEH", testing::read_bytes(sample / "expected" / "SITE.NEH"));
    for (const char* name : {"PCOD.TXT", "ACBK.TXT"})
      files.put(fs::path("/c") / name, testing::read_bytes(sample / name));
    files.put("/c/style.txt", "26 star #ff0000\n");
    files.put("/c/title.txt", "OFFICE=Hallam & Vey\n");
    files.put(fs::path("/c") / c.out, "older");
    std::vector<std::string> before;
    files.list("/c", before);
    std::sort(before.begin(), before.end());
    c.fault(files);
    std::vector<std::string> args = {"plot", "/c/SITE.NEH", std::string("/c/") + c.out, "--date",
                                     "2026-12-24"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    EXPECT_EQ(cli::run_survey(args, out, err, files), 3) << c.message << ": " << err.str();
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), "survey plot: " + c.message);
    EXPECT_EQ(files.bytes(fs::path("/c") / c.out), "older") << c.message;
    std::vector<std::string> after;
    files.list("/c", after);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << c.message;
  }
}

TEST(PlotRefusals, NehFileWithNoPoints) {
  SampleJob job;
  // Three free records: a file the reduction has not written to yet.
  testing::write_bytes(job.dir() / "EMPTY.NEH", std::string(3 * 24, '\0'));
  const auto run = job.plot({job.path("EMPTY.NEH"), job.path("out.png")});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("EMPTY.NEH: no points to draw"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(job.dir() / "out.png"));
}

// A job whose stations run past the end of the NEH file (a wrong --first)
// is drawn, and said in one line.
TEST(PlotSummary, AJobPastTheEndOfTheNehFileIsSaid) {
  SampleJob job;
  const auto run = job.plot(
      {job.path("SITE.NEH"), job.path("out.svg"), "--job", job.path("SITE"), "--first", "40"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("survey plot: warning: station CP1 of " + job.path("SITE.FRD") +
                         " ends at NEH record 55, but " + job.path("SITE.NEH") +
                         " holds only 45 records: check --first (the job's first point is "
                         "record 40)\n"),
            std::string::npos)
      << run.err;
}

// The line that says what was drawn counts one point as one.
TEST(PlotSummary, OnePointIsOnePoint) {
  SampleJob job;
  testing::write_bytes(job.dir() / "ONE.NEH",
                       testing::read_bytes(job.dir() / "SITE.NEH").substr(0, 24));
  for (const char* out : {"one.html", "one.svg"}) {
    const auto run = job.plot({job.path("ONE.NEH"), job.path(out)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("survey plot: 1 point ", 0), 0u) << run.err;
  }
}

TEST(PlotStyle, StyleFileSetsCodesAndNamesItsBadLine) {
  StyleTable table = default_styles();
  apply_style_text(table, "# kerbs\n\n21 square #102030 2.5\r\n30 star #ff0000\n", "s.txt");
  EXPECT_EQ(table[21].symbol, Symbol::square);
  EXPECT_EQ(table[21].colour, (Colour{0x10, 0x20, 0x30}));
  EXPECT_EQ(table[21].size_mm, 2.5);
  EXPECT_EQ(table[30].symbol, Symbol::star);
  EXPECT_EQ(table[30].size_mm, default_styles()[30].size_mm);
  EXPECT_EQ(table[22].colour, default_styles()[22].colour);
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {{"100 circle #000000", "s.txt line 1: a code is a number from 0 to 99"},
                        {"\n12 blob #000000", "s.txt line 2: unknown symbol \"blob\""},
                        {"12 circle red", "s.txt line 1: a colour #rrggbb"},
                        {"12 circle #00000g", "s.txt line 1: a colour #rrggbb"},
                        {"12 circle #000000 0", "s.txt line 1: a size is millimetres"},
                        {"12 circle #000000 2 x", "s.txt line 1: more than code"},
                        {"12", "s.txt line 1: a symbol follows"}};
  for (const Case& c : cases) {
    StyleTable t = default_styles();
    try {
      apply_style_text(t, c.text, "s.txt");
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const companion::UsageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace survey::companion

namespace survey::companion {
namespace {

// Every option `survey plot --help` names is in the manual page.
TEST(PlotManual, DocumentsEveryOptionOfTheHelp) {
  SampleJob job;
  const auto run = job.plot({"--help"});
  ASSERT_EQ(run.status, 0);
  const std::string manual = testing::read_bytes(testing::source_dir() / "man/survey.1");
  ASSERT_NE(manual.find(".SS \"survey plot"), std::string::npos);
  int options = 0;
  for (std::size_t at = run.out.find("--"); at != std::string::npos;
       at = run.out.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < run.out.size() &&
           (std::isalnum(static_cast<unsigned char>(run.out[end])) || run.out[end] == '-'))
      ++end;
    const std::string option = run.out.substr(at + 2, end - at - 2);
    if (option.empty()) continue;
    ++options;
    const bool documented =
        manual.find(".BI \\-\\-" + option + " ") != std::string::npos ||
        manual.find(".BR \\-\\-" + option + " ") != std::string::npos ||
        manual.find(".BR \\-f \", \" \\-\\-" + option + " ") != std::string::npos;
    EXPECT_TRUE(documented) << "--" << option << " is not in man/survey.1";
  }
  EXPECT_GE(options, 13);
}

}  // namespace
}  // namespace survey::companion
