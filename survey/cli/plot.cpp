// survey plot INPUT OUT [options]: the plan of an NEH file, or of a job,
// drawn to OUT in the format its extension names (.pdf, .svg, .png, .html;
// -f FORMAT overrides). INPUT is the NEH file (the job by --job), or the
// job when --neh names its NEH file.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <ostream>

#include "survey/cli/commands.h"
#include "survey/io/files.h"
#include "survey/cli/linework_options.h"
#include "survey/plot/page.h"
#include "survey/plot/cairo.h"
#include "survey/plot/options.h"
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
    "  .pdf   the sheets to print (lp OUT.pdf), one page a sheet, at most 50\n"
    "  .svg, .png  one sheet\n"
    "  .html  one page to explore in a browser, with no network: pan, zoom,\n"
    "         a point's facts, find by number, codes and labels on and off\n"
    "\n"
    "  --neh NEH          the job's NEH file, when JOB is the first operand\n"
    SURVEY_LINEWORK_OPTIONS_HELP
    "  --stn STN          the known points: each station's ray ends at its RO\n"
    "  --style FILE       symbol, colour and size by code, one code a line:\n"
    "                     CODE SYMBOL #RRGGBB [SIZE_MM]; symbols dot, circle,\n"
    "                     square, triangle, diamond, cross, plus, star\n"
    "  --labels LIST      number,height,description (any of them) or none\n"
    "                     (default number)\n"
    "  --paper A4|A3|A1   the paper (default A4)\n"
    "  --scale 1:N        true scale, cut into sheets; default: fit one sheet\n"
    "  --date TEXT        the title block's date (default today)\n"
    "  --dpi N            the resolution of a PNG (default 150)\n"
    "  -f, --format F     pdf, svg, png or html, whatever OUT's extension\n";

const OptionRule kPlotOptions[] = {
    {"--neh", true},    {"--stn", true},   {"--style", true},  {"--labels", true},
    {"--paper", true},  {"--scale", true}, {"--date", true},   {"--dpi", true},
    {"--format", true, "-f"}};

std::vector<OptionRule> all_options() {
  std::vector<OptionRule> options(std::begin(kLineworkOptions), std::end(kLineworkOptions));
  options.insert(options.end(), std::begin(kPlotOptions), std::end(kPlotOptions));
  return options;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::optional<double> positive_number(const std::string& text) {
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (used == text.size() && std::isfinite(v) && v > 0) return v;
  } catch (...) {
  }
  return std::nullopt;
}

PlotFormat format_named(const std::string& name) {
  static const std::map<std::string, PlotFormat> formats = {
      {"pdf", PlotFormat::pdf}, {"svg", PlotFormat::svg}, {"png", PlotFormat::png},
      {"html", PlotFormat::html}, {"htm", PlotFormat::html}};
  const auto f = formats.find(lower(name));
  if (f == formats.end()) throw UsageError("unknown format \"" + name + "\": pdf, svg, png or html");
  return f->second;
}

Paper paper_named(const std::string& name) {
  const std::string p = lower(name);
  if (p == "a4") return Paper::a4;
  if (p == "a3") return Paper::a3;
  if (p == "a1") return Paper::a1;
  throw UsageError("--paper takes A4, A3 or A1, not \"" + name + "\"");
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The job form, JOB OUT --neh NEH, as the linework's form NEH OUT --job JOB:
// the operands and --neh taken out, the options kept as they were given.
Words as_neh_first(const Words& words) {
  const std::vector<OptionRule> options = all_options();
  const Arguments args(words, options);
  const auto neh = args.value("--neh");
  if (!neh) return words;
  if (args.has("--job")) throw UsageError("--neh names the NEH file of the job JOB: no --job then");
  args.expect_operands(2, 2, "JOB and OUT with --neh");
  Words out = {*neh, args.operands()[1], "--job", args.operands()[0]};
  bool options_end = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (options_end || !looks_like_option(w)) continue;  // an operand
    if (w == "--") {
      options_end = true;
      continue;
    }
    const std::string name = w.substr(0, w.find('='));
    const OptionRule* option = find_option(options, name);
    const bool value_follows = option != nullptr && option->takes_value && w.find('=') == std::string::npos;
    if (name != "--neh") {
      out.push_back(w);
      if (value_follows && i + 1 < words.size()) out.push_back(words[i + 1]);
    }
    if (value_follows) ++i;
  }
  return out;
}

PlotOptions plot_options(const Arguments& args) {
  PlotOptions options;
  options.date = args.value("--date").value_or(today());
  if (auto v = args.value("--labels")) options.labels = labels_option(*v);
  if (auto v = args.value("--paper")) options.paper = paper_named(*v);
  if (auto v = args.value("--scale")) {
    const auto n = v->rfind("1:", 0) == 0 ? positive_number(v->substr(2)) : std::nullopt;
    if (!n) throw UsageError("--scale takes 1:N, for example 1:500, not \"" + *v + "\"");
    options.scale = *n;
  }
  if (auto v = args.value("--dpi")) {
    const auto n = positive_number(*v);
    if (!n || *n < 10 || *n > 1200) throw UsageError("--dpi takes 10 to 1200, not \"" + *v + "\"");
    options.dpi = *n;
  }
  if (auto v = args.value("--style")) apply_style_file(options.styles, *v);
  return options;
}

int run_plot(const Words& words, Io& io) {
  const Arguments args(as_neh_first(words), all_options());
  args.expect_operands(2, 2, "NEH and OUT");
  const std::filesystem::path out = args.operands()[1];
  PlotFormat format;
  if (auto f = args.value("--format")) format = format_named(*f);
  else if (const std::string ext = out.extension().string(); ext.size() > 1) format = format_named(ext.substr(1));
  else throw UsageError("OUT has no extension: name the format with -f");
  PlanSource source{linework_source(args.operands()[0], args), {}};
  if (auto stn = args.value("--stn")) {
    if (source.linework.job.empty())
      throw UsageError("--stn gives the coordinates of a job's reference objects: it needs the job");
    source.stn = *stn;
  }
  // The plot is written over none of the files it draws from.
  refuse_to_overwrite(out, source.linework);
  if (!source.linework.job.empty())
    refuse_same_file(out, control_file(source.linework.job));
  if (source.stn) refuse_same_file(out, *source.stn);
  if (auto style = args.value("--style")) refuse_same_file(out, *style);
  const PlotOptions options = plot_options(args);
  const Plan plan = read_plan(source);
  if (format == PlotFormat::html) {
    write_plan_page(plan, options, out);
    io.err << io.program << ": " << plan.points.size() << " points to " << out.string() << "\n";
  } else {
    const SheetLayout layout = draw_plan(plan, options, format, out);
    io.err << io.program << ": " << plan.points.size() << " points at 1:"
           << scale_text(std::round(layout.scale)) << " on " << layout.sheets.size()
           << (layout.sheets.size() == 1 ? " sheet" : " sheets") << " of " << paper_name(options.paper)
           << " to " << out.string() << "\n";
  }
  return kExitDone;
}

}  // namespace

const Subcommand kPlotCommand{"plot", "draw the plan of an NEH file or a job: PDF, SVG, PNG or a web page",
                              kUsage, run_plot};

}  // namespace survey::cli
