#include "survey/plot/page.h"

#include <cstdio>
#include <cstring>

#include "common/record_fields.h"
#include "platform/cp437.h"
#include "survey/io/files.h"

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

// A JSON string of UTF-8 text, safe inside the page's script element.
std::string json_utf8(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A JSON string of the suite's text (code page 437).
std::string json_text(std::string_view cp437) { return json_utf8(cp437_to_utf8(cp437)); }

std::string json_number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string meta_json(const Plan& plan, const PlotOptions& options) {
  std::string j =
      "{\"title\":" + json_utf8(host_utf8(plan.title)) + ",\"date\":" + json_utf8(options.date);
  const TitleFields& t = options.title;
  j += ",\"office\":" + json_utf8(t.office) + ",\"surveyor\":" + json_utf8(t.surveyor) +
       ",\"client\":" + json_utf8(t.client) + ",\"project\":" + json_utf8(t.project);
  j += ",\"crs\":" +
       json_utf8(options.crs.name.empty()
                     ? ""
                     : options.crs.name +
                           (options.crs.code.empty() ? "" : " (" + options.crs.code + ")"));
  j += ",\"labels\":{\"number\":" + std::string(options.labels.number ? "true" : "false") +
       ",\"height\":" + (options.labels.height ? "true" : "false") +
       ",\"description\":" + (options.labels.description ? "true" : "false") + "}";
  j += ",\"codes\":[";
  for (int code = 0; code < 100; ++code) {
    const CodeStyle& s = options.styles[code];
    if (code) j += ',';
    j += "{\"text\":" + json_text(plan.description(code)) + ",\"symbol\":\"" +
         std::string(symbol_name(s.symbol)) + "\",\"colour\":\"" + colour_text(s.colour) +
         "\",\"size\":" + json_number(s.size_mm) +
         ",\"count\":" + std::to_string(plan.code_counts[code]) + "}";
  }
  j += "],\"stations\":[";
  for (std::size_t i = 0; i < plan.stations.size(); ++i) {
    const PlanStation& s = plan.stations[i];
    if (i) j += ',';
    j += "{\"name\":" + json_text(s.name) + ",\"n\":" + json_number(s.northing) +
         ",\"e\":" + json_number(s.easting) + ",\"ro\":" + json_text(s.ro_name);
    if (s.ro_bearing) j += ",\"bearing\":" + json_number(*s.ro_bearing);
    if (s.ro_northing)
      j += ",\"ro_n\":" + json_number(*s.ro_northing) + ",\"ro_e\":" + json_number(*s.ro_easting);
    j += "}";
  }
  return j + "]}";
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
