#include "survey/plot/plot_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>

#include "survey/plot/plan.h"
#include "survey/plot/plan_page.h"
#include "survey/plot/plot_cairo.h"
#include "survey/plot/plot_options.h"

namespace survey {

namespace fs = std::filesystem;

const char* const kPlotUsage =
    "Usage: survey plot INPUT OUT [options]\n"
    "\n"
    "Draws the plan of an NEH file (INPUT), or of a job (INPUT the job's base\n"
    "name, with --neh), to OUT: .pdf, .svg, .png or .html by its extension.\n"
    "\n"
    "  --neh NEH          the job's NEH file (INPUT is then the job)\n"
    "  --job JOB          the job, when INPUT is the NEH file\n"
    "  --first N          the NEH record of the job's first point (default 1)\n"
    "  --stn STN          known points: each station's ray ends at its RO\n"
    "  --codes DIR        the folder of PCOD.TXT (default: beside the NEH file)\n"
    "  --style FILE       symbol, colour and size by code\n"
    "  --labels LIST      number,height,description (any of them) or none\n"
    "  --paper A4|A3|A1   the paper (default A4)\n"
    "  --scale 1:N        print at true scale, on as many sheets as it takes\n"
    "                     (a PDF at most 50, a PNG or SVG one)\n"
    "  --date TEXT        the date in the title block (default: today)\n"
    "  --dpi N            the resolution of a PNG (default 150)\n"
    "  -f FORMAT          pdf, svg, png or html, whatever OUT's extension\n";

namespace {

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
      {"pdf", PlotFormat::pdf}, {"svg", PlotFormat::svg}, {"png", PlotFormat::png}, {"html", PlotFormat::html},
      {"htm", PlotFormat::html}};
  const auto f = formats.find(lower(name));
  if (f == formats.end())
    throw PlotError(2, "unknown format \"" + name + "\": pdf, svg, png or html");
  return f->second;
}

LabelFields parse_labels(const std::string& list) {
  LabelFields labels{false, false, false};
  if (list == "none") return labels;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string field = list.substr(start, comma - start);
    if (field == "number") labels.number = true;
    else if (field == "height") labels.height = true;
    else if (field == "description") labels.description = true;
    else throw PlotError(2, "--labels takes number, height and description, or none, not \"" + field + "\"");
    start = comma + 1;
  }
  return labels;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

struct Request {
  PlanSource source;
  PlotOptions options;
  PlotFormat format = PlotFormat::pdf;
  fs::path out;
  bool help = false;
};

Request parse(const std::vector<std::string>& args) {
  Request r;
  std::vector<std::string> positional;
  std::optional<std::string> neh, job, format, style;
  r.options.date = today();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      r.help = true;
      return r;
    }
    if (a.size() > 1 && a[0] == '-') {
      if (i + 1 >= args.size()) throw PlotError(2, a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--neh") neh = v;
      else if (a == "--job") job = v;
      else if (a == "--first") {
        const auto n = positive_number(v);
        if (!n || *n != std::floor(*n) || *n > 4294967295.0)
          throw PlotError(2, "--first takes a record number from 1, not \"" + v + "\"");
        r.source.first = static_cast<std::uint32_t>(*n);
      } else if (a == "--stn") r.source.stn = v;
      else if (a == "--codes") r.source.codes_dir = v;
      else if (a == "--style") style = v;
      else if (a == "--labels") r.options.labels = parse_labels(v);
      else if (a == "--paper") {
        const std::string p = lower(v);
        if (p == "a4") r.options.paper = Paper::a4;
        else if (p == "a3") r.options.paper = Paper::a3;
        else if (p == "a1") r.options.paper = Paper::a1;
        else throw PlotError(2, "--paper takes A4, A3 or A1, not \"" + v + "\"");
      } else if (a == "--scale") {
        const auto n = v.rfind("1:", 0) == 0 ? positive_number(v.substr(2)) : std::nullopt;
        if (!n) throw PlotError(2, "--scale takes 1:N, for example 1:500, not \"" + v + "\"");
        r.options.scale = *n;
      } else if (a == "--date") r.options.date = v;
      else if (a == "--dpi") {
        const auto n = positive_number(v);
        if (!n || *n < 10 || *n > 1200) throw PlotError(2, "--dpi takes 10 to 1200, not \"" + v + "\"");
        r.options.dpi = *n;
      } else if (a == "-f" || a == "--format") format = v;
      else throw PlotError(2, "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) throw PlotError(2, "takes INPUT and OUT (see survey plot --help)");
  if (neh && job) throw PlotError(2, "--neh names the NEH file of the job INPUT; --job the job of the NEH file INPUT: not both");
  if (neh) {
    r.source.neh = *neh;
    r.source.job = positional[0];
  } else {
    r.source.neh = positional[0];
    if (job) r.source.job = *job;
  }
  if (r.source.job) {
    // The job may be named by its FRD file as well as by its base name.
    fs::path base = *r.source.job;
    if (lower(base.extension().string()) == ".frd") base.replace_extension();
    r.source.job = base;
  } else if (r.source.stn) {
    throw PlotError(2, "--stn gives the coordinates of a job's reference objects: it needs the job");
  }
  r.out = positional[1];
  const std::string extension = r.out.extension().string();
  if (format) r.format = format_named(*format);
  else if (extension.size() > 1) r.format = format_named(extension.substr(1));
  else throw PlotError(2, "OUT has no extension: name the format with -f");
  if (style) apply_style_file(r.options.styles, *style);
  return r;
}

}  // namespace

int run_plot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    const Request r = parse(args);
    if (r.help) {
      out << kPlotUsage;
      return 0;
    }
    const Plan plan = read_plan(r.source);
    if (r.format == PlotFormat::html) {
      write_plan_page(plan, r.options, r.out);
      err << "survey plot: " << plan.points.size() << " points to " << r.out.string() << "\n";
    } else {
      const SheetLayout layout = draw_plan(plan, r.options, r.format, r.out);
      err << "survey plot: " << plan.points.size() << " points at 1:" << scale_text(std::round(layout.scale))
          << " on " << layout.sheets.size() << (layout.sheets.size() == 1 ? " sheet" : " sheets")
          << " of " << paper_name(r.options.paper) << " to " << r.out.string() << "\n";
    }
    return 0;
  } catch (const PlotError& e) {
    err << "survey plot: " << e.what() << "\n";
    return e.status();
  }
}

}  // namespace survey
