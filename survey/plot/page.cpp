#include "survey/plot/page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/record_fields.h"
#include "survey/io/files.h"
#include "survey/io/json.h"

namespace survey::companion {

namespace fs = std::filesystem;

namespace {

class Base64 {
 public:
  explicit Base64(std::string& out) : out_(out) {}
  ~Base64() { finish(); }
  void add(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      held_[count_++] = p[i];
      if (count_ == 3) flush_group();
    }
  }
  void finish() {
    if (count_ == 0) return;
    const int n = count_;
    while (count_ < 3) held_[count_++] = 0;
    flush_group();
    out_.resize(out_.size() - (3 - n));
    out_.append(3 - n, '=');
  }

 private:
  void flush_group() {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned v = (held_[0] << 16) | (held_[1] << 8) | held_[2];
    const char group[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63],
                           kDigits[v & 63]};
    out_.append(group, 4);
    count_ = 0;
  }
  std::string& out_;
  unsigned char held_[3] = {};
  int count_ = 0;
};

void add_u32(Base64& b, std::uint32_t v) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 24)};
  b.add(bytes, 4);
}

void add_f64(Base64& b, double v) {
  const std::string bytes = double_to_bytes(v);
  b.add(bytes.data(), bytes.size());
}

template <typename Each>
void block(std::string& page, const char* id, Each each) {
  page += "<script type=\"application/octet-stream\" id=\"";
  page += id;
  page += "\">";
  {
    Base64 b(page);
    each(b);
  }
  page += "</script>\n";
}

// The points' coordinates as whole millimetres from an origin of whole
// metres, in four bytes each instead of eight, when every one of them fits:
// the page then loads in little more than half the time, and shows the
// same figures (to the millimetre, as the listing does).
struct Millimetres {
  bool fit = false;
  double northing = 0, easting = 0, height = 0;  // the origin
};
Millimetres millimetres(const Plan& plan) {
  Millimetres mm;
  if (plan.points.empty()) return mm;
  double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const PlanPoint& p : plan.points) {
    const double v[3] = {p.northing, p.easting, p.height};
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], v[k]);
      high[k] = std::max(high[k], v[k]);
    }
  }
  mm.northing = std::floor(low[0]);
  mm.easting = std::floor(low[1]);
  mm.height = std::floor(low[2]);
  const double origin[3] = {mm.northing, mm.easting, mm.height};
  mm.fit = true;
  for (int k = 0; k < 3; ++k) mm.fit = mm.fit && (high[k] - origin[k]) * 1000 < 2e9;
  return mm;
}

std::string meta_json(const Plan& plan, const PlotOptions& options) {
  std::string out;
  JsonWriter j(out, true);
  auto text = [&](std::string_view key, std::string_view utf8) {
    j.key(key);
    j.string(utf8);
  };
  j.begin_object();
  text("title", host_utf8(plan.title));
  text("date", options.date);
  const TitleFields& t = options.title;
  text("office", t.office);
  text("surveyor", t.surveyor);
  text("client", t.client);
  text("project", t.project);
  const CrsTitle& crs = options.crs;
  text("crs", crs.name.empty() ? "" : crs.name + (crs.code.empty() ? "" : " (" + crs.code + ")"));
  j.key("labels");
  j.begin_object();
  j.key("number");
  j.boolean(options.labels.number);
  j.key("height");
  j.boolean(options.labels.height);
  j.key("description");
  j.boolean(options.labels.description);
  j.end_object();
  j.key("codes");
  j.begin_array();
  for (int code = 0; code < 100; ++code) {
    const CodeStyle& s = options.styles[code];
    j.begin_object();
    j.key("text");
    j.cp437(plan.description(code));
    text("symbol", symbol_name(s.symbol));
    text("colour", colour_text(s.colour));
    j.key("size");
    j.number(s.size_mm);
    j.key("count");
    j.integer(static_cast<long long>(plan.code_counts[code]));
    j.end_object();
  }
  j.end_array();
  const Millimetres mm = millimetres(plan);
  j.key("coordinates");
  j.begin_object();
  j.key("millimetres");
  j.boolean(mm.fit);
  j.key("n");
  j.number(mm.northing);
  j.key("e");
  j.number(mm.easting);
  j.key("h");
  j.number(mm.height);
  j.end_object();
  j.key("stations");
  j.begin_array();
  for (const PlanStation& s : plan.stations) {
    j.begin_object();
    j.key("name");
    j.cp437(s.name);
    j.key("n");
    j.number(s.northing);
    j.key("e");
    j.number(s.easting);
    j.key("ro");
    j.cp437(s.ro_name);
    if (s.ro_bearing) {
      j.key("bearing");
      j.number(*s.ro_bearing);
    }
    if (s.ro_northing) {
      j.key("ro_n");
      j.number(*s.ro_northing);
      j.key("ro_e");
      j.number(*s.ro_easting);
    }
    j.end_object();
  }
  j.end_array();
  j.end_object();
  return out;
}

}  // namespace

std::string plan_page(const Plan& plan, const PlotOptions& options) {
  std::string page;
  page.reserve(plan.points.size() * 29 + 200000);
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  std::string title;
  for (char c : host_utf8(plan.title)) title += (c == '<' || c == '&') ? '_' : c;
  page += title + " - plan</title>\n<style>\n";
  page += kPlanPageStyle;
  page += "</style></head><body>\n";
  page += "<script type=\"application/json\" id=\"plan-meta\">" + meta_json(plan, options) +
          "</script>\n";
  const auto& pts = plan.points;
  block(page, "plan-number", [&](Base64& b) {
    for (const auto& p : pts) add_u32(b, p.number);
  });
  const Millimetres mm = millimetres(plan);
  auto coordinates = [&](const char* id, double PlanPoint::*value, double origin) {
    block(page, id, [&](Base64& b) {
      for (const auto& p : pts) {
        if (mm.fit)
          add_u32(b, static_cast<std::uint32_t>(
                         static_cast<std::int32_t>(std::llround((p.*value - origin) * 1000))));
        else
          add_f64(b, p.*value);
      }
    });
  };
  coordinates("plan-northing", &PlanPoint::northing, mm.northing);
  coordinates("plan-easting", &PlanPoint::easting, mm.easting);
  coordinates("plan-height", &PlanPoint::height, mm.height);
  block(page, "plan-code", [&](Base64& b) {
    for (const auto& p : pts) b.add(&p.code, 1);
  });
  block(page, "plan-special", [&](Base64& b) {
    for (const auto& p : pts) {
      const unsigned char s = p.special;
      b.add(&s, 1);
    }
  });
  block(page, "plan-line-first", [&](Base64& b) {
    for (const auto& l : plan.lines) add_u32(b, static_cast<std::uint32_t>(l.first));
  });
  block(page, "plan-line-last", [&](Base64& b) {
    for (const auto& l : plan.lines) add_u32(b, static_cast<std::uint32_t>(l.last));
  });
  block(page, "plan-line-code", [&](Base64& b) {
    for (const auto& l : plan.lines) b.add(&l.code, 1);
  });
  page += "<script>\n";
  page += kPlanPageScript;
  page += "</script>\n</body></html>\n";
  return page;
}

void write_plan_page(const Plan& plan, const PlotOptions& options, StagedOutput& staging) {
  const std::string page = plan_page(plan, options);
  companion::OutputFile file(staging.layer(), staging.staged_destination());
  file.write(page);
  file.close();
}

}  // namespace survey::companion
