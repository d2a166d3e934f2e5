#include "survey/cli/linework_options.h"

#include <string>

namespace survey::cli {

namespace fs = std::filesystem;

const OptionRule kLineworkOptions[4] = {
    {"--codes", true}, {"--job", true}, {"--first", true}, {"--points", true}};

std::vector<OptionRule> with_linework_options(std::span<const OptionRule> own) {
  std::vector<OptionRule> options(own.begin(), own.end());
  options.insert(options.end(), std::begin(kLineworkOptions), std::end(kLineworkOptions));
  return options;
}

namespace {

void parse_points(const std::string& text, LineworkSource& source) {
  const auto dash = text.find('-');
  if (dash == std::string::npos) {
    source.from = source.to = whole_number_option("--points", text);
  } else {
    source.from = whole_number_option("--points", text.substr(0, dash));
    if (dash + 1 < text.size()) source.to = whole_number_option("--points", text.substr(dash + 1));
  }
  if (source.from < 1 || source.to < source.from)
    throw UsageError("--points wants N-M with 1 <= N <= M, not \"" + text + "\"");
}

}  // namespace

LineworkSource linework_source(const fs::path& neh, const Arguments& args, FileSystem& files) {
  LineworkSource source;
  source.neh = neh;
  if (auto codes = args.value("--codes")) source.codes = *codes;
  if (auto job = args.value("--job")) source.job = job_file(files, *job);
  if (auto first = args.value("--first")) {
    if (!args.has("--job")) throw UsageError("--first needs --job");
    source.job_first = whole_number_option("--first", *first);
    if (source.job_first < 1) throw UsageError("--first wants a point number of 1 or more");
  }
  if (auto points = args.value("--points")) parse_points(*points, source);
  return source;
}

std::optional<fs::path> stn_option(const Arguments& args, bool with_job) {
  const auto stn = args.value("--stn");
  if (stn && !with_job)
    throw UsageError("--stn gives the coordinates of a job's reference objects: it needs the job");
  if (stn) return fs::path(*stn);
  return std::nullopt;
}

}  // namespace survey::cli
