// The check report as text for a person and as JSON for a script.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>

#include "survey/check/checks.h"
#include "survey/io/json.h"

namespace survey::companion {

namespace {

// What each check asks, in the report's words.
const std::map<std::string, std::string> kCheckTitles = {
    {"orientation", "orientation on the ROs"},
    {"station-in-stn", "stations in the STN file"},
    {"ros-in-stn", "ROs in the STN file"},
    {"station-coordinates", "station coordinates not 0"},
    {"observations", "every station's observations in the DAT file"},
    {"slope-distances", "slope distances not 0"},
    {"zenith-angles", "zenith angles within 0 to 360 degrees"},
    {"raw-read-once", "no raw file read into the job twice"},
    {"whole-records", "DAT, CTL and FRD files of whole records"},
    {"frd-stations", "the FRD file describes every CTL station"},
    {"neh-records", "the NEH file holds the job's points"},
    {"open-lines", "every line closed at its station"},
    {"points-stored", "every point on the positive grid, stored"},
    {"heights", "heights below 10000, as the NEH file holds them"},
};

const char* status_word(CheckStatus status) {
  switch (status) {
    case CheckStatus::pass:
      return "pass";
    case CheckStatus::fail:
      return "fail";
    case CheckStatus::not_computed:
      return "not_computed";
  }
  return "";
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // A small negative value shows as 0, not -0.
  const std::string shown = text;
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

// The checks in the order the report first meets them.
std::vector<std::string> check_order(const CheckReport& report) {
  std::vector<std::string> order;
  std::set<std::string> seen;
  for (const CheckEntry& e : report.entries)
    if (seen.insert(e.check).second) order.push_back(e.check);
  return order;
}

std::string orientation_table(const CheckReport& report) {
  std::string text = padded("Orientation", 20) + padded("RO", 9) + padded("Distance", 12, true) +
                     padded("RO diff", 10, true) + padded("Offset", 11, true) +
                     padded("Tolerance", 10, true) + "\n";
  for (const CheckEntry& e : report.entries) {
    if (e.check != "orientation") continue;
    text += station_label(e) + " ";
    if (value_of(e, "ro") == nullptr) {
      text += e.findings.empty() ? "" : e.findings.front();
      text += "\n";
      continue;
    }
    text += padded(std::get<std::string>(value_of(e, "ro")->value), 9) +
            padded(fixed(number_of(e, "distance_m"), 3) + " m", 12, true) +
            padded(fixed(number_of(e, "ro_difference_seconds"), 1) + " s", 10, true) +
            padded(fixed(number_of(e, "offset_mm"), 1) + " mm", 11, true) +
            padded(fixed(number_of(e, "tolerance_seconds"), 1) + " s", 10, true) + "  " +
            (e.status == CheckStatus::pass ? "pass" : "FAIL");
    if (number_of(e, "ros_sighted") == 1) text += " (one RO: nothing to compare)";
    text += "\n";
  }
  return text;
}

}  // namespace

std::string report_text(const CheckReport& report) {
  std::string text =
      "Check of job " + report.job + ": " + std::to_string(report.stations) + " stations\n";
  text += "Known points: " + (report.stn.empty() ? std::string("none given") : report.stn) + "\n";
  if (!report.neh.empty()) text += "Coordinates: " + report.neh + "\n";
  // The rule on two lines, its terms below the formula.
  std::string tolerance = report.tolerance;
  if (const auto terms = tolerance.find(", d "); terms != std::string::npos)
    tolerance.replace(terms, 2, ",\n  ");
  text += "RO tolerance: " + tolerance + "\n\n";
  if (!report.stn.empty()) text += orientation_table(report) + "\n";

  std::vector<std::string> failing;
  for (const std::string& check : check_order(report)) {
    bool ok = true;
    std::string details;
    for (const CheckEntry& e : report.entries) {
      if (e.check != check || e.status == CheckStatus::pass) continue;
      ok = false;
      if (check == "orientation") continue;  // the table shows it
      for (const std::string& finding : e.findings)
        details +=
            "      " +
            (e.station ? "STN " + std::to_string(e.station) + " " + e.name + ": " : std::string()) +
            finding + "\n";
    }
    if (!ok) failing.push_back(check);
    text += std::string(ok ? "pass  " : "FAIL  ") + kCheckTitles.at(check) + "\n" + details;
  }
  for (const std::string& why : report.not_run) text += "not run: " + why + "\n";
  text += "\nResult: ";
  if (failing.empty()) {
    text += "every check passes\n";
  } else {
    std::string names;
    for (const std::string& check : failing) names += (names.empty() ? "" : ", ") + check;
    text += "FAIL (" + names + ")\n";
  }
  return text;
}

std::string report_json(const CheckReport& report) {
  std::string out = "{\"job\":";
  json_string(out, report.job);
  out += ",\"stn\":";
  if (report.stn.empty())
    out += "null";
  else
    json_string(out, report.stn);
  out += ",\"neh\":";
  if (report.neh.empty())
    out += "null";
  else
    json_string(out, report.neh);
  out += ",\"tolerance\":";
  json_string(out, report.tolerance);
  out += ",\"stations\":" + std::to_string(report.stations);
  out += ",\"result\":";
  json_string(out, report.passed() ? "pass" : "fail");
  out += ",\"not_run\":[";
  for (std::size_t i = 0; i < report.not_run.size(); ++i) {
    if (i) out += ',';
    json_string(out, report.not_run[i]);
  }
  out += "],\"checks\":[";
  for (std::size_t i = 0; i < report.entries.size(); ++i) {
    const CheckEntry& e = report.entries[i];
    out += i ? ",\n" : "\n";
    out += "{\"check\":";
    json_string(out, e.check);
    out += ",\"station\":";
    if (e.station) {
      out += std::to_string(e.station) + ",\"name\":";
      json_string(out, e.name);
    } else {
      out += "null,\"name\":null";
    }
    out += ",\"status\":";
    json_string(out, status_word(e.status));
    out += ",\"findings\":[";
    for (std::size_t f = 0; f < e.findings.size(); ++f) {
      if (f) out += ',';
      json_string(out, e.findings[f]);
    }
    out += ']';
    for (const CheckValue& v : e.values) {
      out += ',';
      json_string(out, v.key);
      out += ':';
      if (const auto* d = std::get_if<double>(&v.value))
        json_number(out, *d);
      else
        json_string(out, std::get<std::string>(v.value));
    }
    out += '}';
  }
  out += "\n]}\n";
  return out;
}

}  // namespace survey::companion
