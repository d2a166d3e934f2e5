// The check report as text for a person and as JSON for a script, each
// written as the entries come.
#include <array>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "common/text.h"
#include "survey/check/checks.h"
#include "survey/io/errors.h"
#include "survey/io/json.h"

namespace survey::companion {

namespace {

constexpr std::size_t kCheckCount = std::size(kChecks);

const char* status_word(CheckStatus status) {
  switch (status) {
    case CheckStatus::pass:
      return "pass";
    case CheckStatus::fail:
      return "fail";
    case CheckStatus::not_computed:
      return "not_computed";
    case CheckStatus::not_checked:
      return "not_checked";
  }
  return "";
}

void write_out(std::ostream& out, std::string& text) {
  out << text;
  out.flush();
  if (!out) throw FileError("cannot write the standard output");
  text.clear();
}

std::string fixed(double value, int decimals) {
  // A small negative value shows as 0, not -0.
  const std::string shown = fixed_text(value, decimals);
  if (shown.find_first_of("123456789") == std::string::npos && shown[0] == '-')
    return shown.substr(1);
  return shown;
}

std::string padded(std::string text, std::size_t width, bool right = false) {
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

const CheckValue* value_of(const CheckEntry& e, std::string_view key) {
  for (const CheckValue& v : e.values)
    if (v.key == key) return &v;
  return nullptr;
}

double number_of(const CheckEntry& e, std::string_view key) {
  const CheckValue* v = value_of(e, key);
  return v ? std::get<double>(v->value) : 0;
}

std::string station_label(const CheckEntry& e) {
  return "STN " + padded(std::to_string(e.station), 3, true) + "  " + padded(e.name, 10);
}

std::string orientation_row(const CheckEntry& e) {
  std::string text = station_label(e) + " ";
  if (value_of(e, "ro") == nullptr)
    return text + (e.findings.empty() ? "" : e.findings.front()) + "\n";
  text += padded(std::get<std::string>(value_of(e, "ro")->value), 9) +
          padded(fixed(number_of(e, "distance_m"), 3) + " m", 12, true) +
          padded(fixed(number_of(e, "ro_difference_seconds"), 1) + " s", 10, true) +
          padded(fixed(number_of(e, "offset_mm"), 1) + " mm", 11, true) +
          padded(fixed(number_of(e, "tolerance_seconds"), 1) + " s", 10, true) + "  ";
  switch (e.status) {
    case CheckStatus::pass:
      return text + "pass\n";
    case CheckStatus::not_checked:
      return text + "not checked (one RO)\n";
    default:
      return text + "FAIL\n";
  }
}

// The text report: the header and the orientation table as they come, then
// a line for each check with the findings of those that fail (the first
// kShownFindings of each, the rest counted) and what to do about it.
class TextReport final : public CheckSink {
 public:
  explicit TextReport(std::ostream& out) : out_(out) {}

  void begin(const CheckHeader& h) override {
    header_ = h;
    text_ = "Check of job " + h.job + ": " + std::to_string(h.stations) + " stations\n";
    text_ += "Known points: " + (h.stn.empty() ? std::string("none given") : h.stn) + "\n";
    if (!h.neh.empty()) text_ += "Coordinates: " + h.neh + "\n";
    // The rule on two lines, its terms below the formula.
    std::string tolerance = h.tolerance;
    if (const auto terms = tolerance.find(", d "); terms != std::string::npos)
      tolerance.replace(terms, 2, ",\n  ");
    text_ += "RO tolerance: " + tolerance + "\n\n";
    if (!h.stn.empty())
      text_ += padded("Orientation", 20) + padded("RO", 9) + padded("Distance", 12, true) +
               padded("RO diff", 10, true) + padded("Offset", 11, true) +
               padded("Tolerance", 10, true) + "\n";
    write_out(out_, text_);
  }

  void entry(const CheckEntry& e) override {
    Summary& s = summary_[static_cast<std::size_t>(e.check)];
    s.seen = true;
    if (e.check == CheckId::orientation) {
      text_ = orientation_row(e);
      write_out(out_, text_);
      if (e.status == CheckStatus::not_checked) ++s.not_checked;
    }
    if (e.status != CheckStatus::fail && e.status != CheckStatus::not_computed) return;
    s.failed = true;
    if (e.check == CheckId::orientation) return;  // the table shows it
    for (const std::string& finding : e.findings) {
      if (s.details_shown == kShownFindings) {
        ++s.details_more;
        continue;
      }
      ++s.details_shown;
      s.details +=
          "      " +
          (e.station ? "STN " + std::to_string(e.station) + " " + e.name + ": " : std::string()) +
          finding + "\n";
    }
  }

  void end(bool passed) override {
    if (!header_.stn.empty()) text_ += "\n";
    std::string failing;
    for (std::size_t c = 0; c < kCheckCount; ++c) {
      const Summary& s = summary_[c];
      if (!s.seen) continue;
      text_ += std::string(s.failed ? "FAIL  " : "pass  ") + kChecks[c].title;
      if (s.not_checked > 0)
        text_ += "; " + std::to_string(s.not_checked) +
                 (s.not_checked == 1 ? " station" : " stations") + " not checked (one RO)";
      text_ += "\n" + s.details;
      if (s.details_more > 0) text_ += "      and " + std::to_string(s.details_more) + " more\n";
      if (s.failed) {
        text_ += std::string("      What to do: ") + kChecks[c].remedy + "\n";
        failing += (failing.empty() ? "" : ", ") + std::string(kChecks[c].key);
      }
    }
    for (const std::string& why : header_.not_run) text_ += "not run: " + why + "\n";
    text_ += "\nResult: ";
    text_ += passed ? "every check passes\n" : "FAIL (" + failing + ")\n";
    write_out(out_, text_);
  }

 private:
  struct Summary {
    bool seen = false;
    bool failed = false;
    long long not_checked = 0;
    std::string details;
    int details_shown = 0;
    long long details_more = 0;
  };
  std::ostream& out_;
  CheckHeader header_;
  std::array<Summary, kCheckCount> summary_{};
  std::string text_;
};

// The JSON report: the header's members, the "checks" array an entry at a
// time, the result last.
class JsonReport final : public CheckSink {
 public:
  explicit JsonReport(std::ostream& out) : out_(out), json_(text_) {}

  void begin(const CheckHeader& h) override {
    json_.begin_object();
    json_.key("job");
    json_.string(h.job);
    const auto optional = [&](const char* key, const std::string& value) {
      json_.key(key);
      if (value.empty())
        json_.null();
      else
        json_.string(value);
    };
    optional("stn", h.stn);
    optional("neh", h.neh);
    json_.key("tolerance");
    json_.string(h.tolerance);
    json_.key("stations");
    json_.integer(h.stations);
    json_.key("not_run");
    json_.begin_array();
    for (const std::string& why : h.not_run) json_.string(why);
    json_.end_array();
    json_.key("checks");
    json_.begin_array();
    write_out(out_, text_);
  }

  void entry(const CheckEntry& e) override {
    json_.line_break();
    json_.begin_object();
    json_.key("check");
    json_.string(check_kind(e.check).key);
    json_.key("station");
    if (e.station) {
      json_.integer(e.station);
      json_.key("name");
      json_.string(e.name);
    } else {
      json_.null();
      json_.key("name");
      json_.null();
    }
    json_.key("status");
    json_.string(status_word(e.status));
    json_.key("findings");
    json_.begin_array();
    for (const std::string& finding : e.findings) json_.string(finding);
    json_.end_array();
    if (e.status == CheckStatus::fail || e.status == CheckStatus::not_computed) {
      json_.key("remedy");
      json_.string(check_kind(e.check).remedy);
    }
    for (const CheckValue& v : e.values) {
      json_.key(v.key);
      if (const auto* d = std::get_if<double>(&v.value))
        json_.number(*d);
      else
        json_.string(std::get<std::string>(v.value));
    }
    json_.end_object();
    write_out(out_, text_);
  }

  void end(bool passed) override {
    json_.line_break();
    json_.end_array();
    json_.key("result");
    json_.string(passed ? "pass" : "fail");
    json_.end_object();
    text_ += '\n';
    write_out(out_, text_);
  }

 private:
  std::ostream& out_;
  std::string text_;
  JsonWriter json_;
};

}  // namespace

std::unique_ptr<CheckSink> text_report(std::ostream& out) {
  return std::make_unique<TextReport>(out);
}

std::unique_ptr<CheckSink> json_report(std::ostream& out) {
  return std::make_unique<JsonReport>(out);
}

std::string report_text(const CheckReport& report) {
  std::ostringstream out;
  TextReport text(out);
  text.begin(report.header);
  for (const CheckEntry& e : report.entries) text.entry(e);
  text.end(report.passed);
  return out.str();
}

}  // namespace survey::companion
