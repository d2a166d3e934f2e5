#include "survey/plot/page.h"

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
  page.reserve(plan.points.size() * 45 + 200000);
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
  block(page, "plan-northing", [&](Base64& b) {
    for (const auto& p : pts) add_f64(b, p.northing);
  });
  block(page, "plan-easting", [&](Base64& b) {
    for (const auto& p : pts) add_f64(b, p.easting);
  });
  block(page, "plan-height", [&](Base64& b) {
    for (const auto& p : pts) add_f64(b, p.height);
  });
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

void write_plan_page(const Plan& plan, const PlotOptions& options, const fs::path& out) {
  const std::string page = plan_page(plan, options);
  write_beside(out, [&](const fs::path& staged) {
    companion::OutputFile file(staged);
    file.write(page);
    file.close();
  });
}

}  // namespace survey::companion
