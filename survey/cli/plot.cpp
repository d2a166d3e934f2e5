// survey plot INPUT OUT [options]: the plan of an NEH file, or of a job,
// drawn to OUT in the format its extension names (.pdf, .svg, .png, .html;
// -f FORMAT overrides). INPUT is the NEH file (the job by --job), or the
// job when --neh names its NEH file.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <ostream>

#include "common/text.h"
#include "survey/cli/commands.h"
#include "survey/cli/linework_options.h"
#include "survey/grid/transform.h"
#include "survey/io/files.h"
#include "survey/plot/cairo.h"
#include "survey/plot/options.h"
#include "survey/plot/page.h"
#include "survey/plot/plan.h"

namespace survey::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: survey plot NEH OUT [options]\n"
    "       survey plot JOB OUT --neh NEH [options]\n"
    "\n"
    "Draws the plan of an NEH file: its points, a symbol for each code, the\n"
    "lines of the line marks and the point labels; with the job, its stations\n"
    "and a ray along each station's RO direction. OUT's extension says what:\n"
    "  .pdf   the sheets to print (lp OUT.pdf), one page a sheet, at most 50;\n"
    "         more than one sheet begins with an index sheet\n"
    "  .svg, .png  one sheet\n"
    "  .html  one page to explore in a browser, with no network: pan, zoom,\n"
    "         a point's facts, find by number, codes and labels on and off\n"
    "\n"
    "  --neh NEH          the job's NEH file, when JOB is the first operand\n"
    SURVEY_LINEWORK_OPTIONS_HELP("   ")
    "  --stn STN          the known points: each station's ray ends at its RO\n"
    "  --style FILE       symbol, colour and size by code, one code a line:\n"
    "                     CODE SYMBOL #RRGGBB [SIZE_MM]; symbols dot, circle,\n"
    "                     square, triangle, diamond, cross, plus, star\n"
    "  --labels LIST      number,height,description (any of them) or none\n"
    "                     (default number)\n"
    "  --paper SIZE       A0, A1, A2, A3, A4, Letter, Tabloid, ARCH C, ARCH D\n"
    "                     (default A4)\n"
    "  --orientation O    landscape or portrait (default: the one that needs\n"
    "                     fewer sheets, or shows a fitted plan larger)\n"
    "  --scale 1:N        any true scale, cut into sheets; default: the largest\n"
    "                     standard scale (1:100, 200, 250, 500, 1000, 1250, 2000,\n"
    "                     2500, 5000 and their decades) that fits one sheet\n"
    "  --overlap MM       neighbouring sheets share MM of paper (default 10)\n"
    "  --title-file FILE  the title block's OFFICE=, SURVEYOR=, CLIENT= and\n"
    "                     PROJECT= lines\n"
    "  --crs CRS          the grid of the coordinates (EPSG:n), named in the\n"
    "                     title block\n"
    "  --date TEXT        the title block's date (default today)\n"
    "  --dpi N            the resolution of a PNG (default 150)\n"
    "  -f, --format F     pdf, svg, png or html, whatever OUT's extension\n";

const OptionRule kPlotOptions[] = {
    {"--neh", true},         {"--stn", true},         {"--style", true}, {"--labels", true},
    {"--paper", true},       {"--orientation", true}, {"--scale", true}, {"--overlap", true},
    {"--title-file", true},  {"--crs", true},         {"--date", true},  {"--dpi", true},
    {"--format", true, "-f"}};

std::vector<OptionRule> all_options() {
  std::vector<OptionRule> options(std::begin(kLineworkOptions), std::end(kLineworkOptions));
  options.insert(options.end(), std::begin(kPlotOptions), std::end(kPlotOptions));
  return options;
}

std::optional<double> number_in(const std::string& text) {
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (used == text.size() && std::isfinite(v)) return v;
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<double> positive_number(const std::string& text) {
  const auto v = number_in(text);
  return v && *v > 0 ? v : std::nullopt;
}

PlotFormat format_named(const std::string& name) {
  static const std::map<std::string, PlotFormat> formats = {{"pdf", PlotFormat::pdf},
                                                            {"svg", PlotFormat::svg},
                                                            {"png", PlotFormat::png},
                                                            {"html", PlotFormat::html},
                                                            {"htm", PlotFormat::html}};
  const auto f = formats.find(ascii_lower_case(name));
  if (f == formats.end())
    throw UsageError("unknown format \"" + name + "\": pdf, svg, png or html");
  return f->second;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string whole(double v) { return std::to_string(static_cast<long long>(std::floor(v))); }

// A PNG is one picture in memory: one that cairo cannot make, or that
// would take more than a gigabyte, is refused before anything is read.
void check_png_size(const SheetRequest& sheets, double dpi) {
  const PaperSize size = paper_size(sheets.paper);
  const double long_px = std::round(size.long_mm * dpi / 25.4),
               short_px = std::round(size.short_mm * dpi / 25.4);
  const std::string what = "a PNG of " + paper_name(sheets.paper) + " at " + scale_text(dpi) +
                           " dpi is " + whole(long_px) + " x " + whole(short_px) +
                           " pixels, more than ";
  if (long_px > kMaxPngSide)
    throw UsageError(what + whole(kMaxPngSide) + " a side: at most " +
                     whole(kMaxPngSide * 25.4 / size.long_mm) + " dpi on " +
                     paper_name(sheets.paper));
  if (long_px * short_px > kMaxPngPixels)
    throw UsageError(what + "256 million in all: at most " +
                     whole(std::sqrt(kMaxPngPixels / (size.long_mm * size.short_mm)) * 25.4) +
                     " dpi on " + paper_name(sheets.paper));
}

// What the options ask for, every value checked, before any file is read.
PlotOptions plot_options(const Arguments& args, PlotFormat format) {
  PlotOptions options;
  options.date = args.value("--date").value_or(today());
  if (auto v = args.value("--labels")) options.labels = labels_option(*v);
  SheetRequest& sheets = options.sheets;
  if (auto v = args.value("--paper")) {
    const auto paper = paper_named(*v);
    if (!paper) throw UsageError("--paper takes " + paper_names() + ", not \"" + *v + "\"");
    sheets.paper = *paper;
  }
  if (auto v = args.value("--orientation")) {
    const std::string o = ascii_lower_case(*v);
    if (o == "landscape")
      sheets.orientation = Orientation::landscape;
    else if (o == "portrait")
      sheets.orientation = Orientation::portrait;
    else
      throw UsageError("--orientation takes landscape or portrait, not \"" + *v + "\"");
  }
  if (auto v = args.value("--scale")) {
    const auto n = v->rfind("1:", 0) == 0 ? positive_number(v->substr(2)) : std::nullopt;
    if (!n) throw UsageError("--scale takes 1:N, for example 1:500, not \"" + *v + "\"");
    sheets.scale = *n;
  }
  if (auto v = args.value("--overlap")) {
    const auto n = number_in(*v);
    // Half the plan area's shorter side of the paper, either way round.
    const SheetLayout page = sheet_page(sheets.paper, true);
    const double limit = std::min(page.area.w, page.area.h) / 2;
    if (!n || *n < 0)
      throw UsageError("--overlap takes millimetres of paper, 0 or more, not \"" + *v + "\"");
    if (*n >= limit)
      throw UsageError("--overlap " + *v + " mm is half of " + paper_name(sheets.paper) +
                       "'s plan area or more: at most " + whole(std::ceil(limit) - 1) + " mm");
    sheets.overlap_mm = *n;
  }
  if (auto v = args.value("--dpi")) {
    const auto n = positive_number(*v);
    if (!n || *n < 10 || *n > 1200) throw UsageError("--dpi takes 10 to 1200, not \"" + *v + "\"");
    options.dpi = *n;
  }
  if (format == PlotFormat::png) check_png_size(sheets, options.dpi);
  if (auto v = args.value("--crs")) {
    const CrsIdentity id = crs_identity(*v);
    options.crs = {id.name, id.code, id.unit};
  }
  return options;
}

int run_plot(const Words& words, Io& io) {
  const Arguments args(words, all_options());
  args.expect_operands(2, 2, args.has("--neh") ? "JOB and OUT with --neh" : "NEH and OUT");
  const std::filesystem::path out = args.operands()[1];
  PlotFormat format;
  if (auto f = args.value("--format"))
    format = format_named(*f);
  else if (const std::string ext = out.extension().string(); ext.size() > 1)
    format = format_named(ext.substr(1));
  else
    throw UsageError("OUT has no extension: name the format with -f");
  // JOB OUT --neh NEH names the same plan as NEH OUT --job JOB.
  const auto neh = args.value("--neh");
  if (neh && args.has("--job"))
    throw UsageError("--neh names the NEH file of the job JOB: no --job then");
  PlanSource source{linework_source(neh ? *neh : args.operands()[0], args, io.files), {}};
  if (neh) source.linework.job = job_file(io.files, args.operands()[0]);
  source.stn = stn_option(args, !source.linework.job.empty());
  PlotOptions options = plot_options(args, format);
  // The plot is written over none of the files it draws from.
  const auto style = args.value("--style");
  const auto title = args.value("--title-file");
  std::vector<std::filesystem::path> inputs = linework_inputs(io.files, source.linework);
  if (!source.linework.job.empty()) inputs.push_back(control_file(io.files, source.linework.job));
  if (source.stn) inputs.push_back(*source.stn);
  if (style) inputs.push_back(*style);
  if (title) inputs.push_back(*title);
  FileLayer layer = file_layer(io);
  StagedOutput staging(layer, out, {}, inputs);
  if (style) apply_style_text(options.styles, read_file(layer, *style), *style, &options.styled);
  if (title) options.title = parse_title_text(read_file(layer, *title), *title);
  const PlanFile file(layer, source);
  give_distinct_colours(options.styles, file.summary().code_counts, options.styled);
  for (const std::string& line : file.summary().warnings)
    io.err << io.program << ": " << line << "\n";
  const std::size_t count = file.summary().point_count;
  const std::string points = std::to_string(count) + (count == 1 ? " point" : " points");
  if (format == PlotFormat::html) {
    write_plan_page(read_plan(file), options, staging);
    staging.commit();
    io.err << io.program << ": " << points << " to " << out.string() << "\n";
  } else {
    const PlotResult result = draw_plan(file, options, format, staging, out);
    staging.commit();
    const std::size_t sheets = result.layout.sheets.size();
    io.err << io.program << ": " << points << " at 1:" << scale_text(result.layout.scale) << " on "
           << sheets << (sheets == 1 ? " sheet" : " sheets") << " of "
           << paper_name(options.sheets.paper) << (result.index ? " and an index sheet" : "");
    if (result.labels_left_out)
      io.err << ", " << result.labels_left_out
             << (result.labels_left_out == 1 ? " label" : " labels") << " left out";
    io.err << " to " << out.string() << "\n";
  }
  return kExitDone;
}

}  // namespace

const Subcommand kPlotCommand{
    "plot", "draw the plan of an NEH file or a job: PDF, SVG, PNG or a web page", kUsage, run_plot};

}  // namespace survey::cli
