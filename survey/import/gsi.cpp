// Leica GSI-8 and GSI-16: blocks of words, each word 16 characters
// (GSI-8) or 24 (GSI-16, whose blocks begin with "*"), then a blank:
//
//   WI  info  sign  data          e.g. 21.102+11545200
//   1-2 3-6   7     8-15 / 8-23
//
// Position 6 is the unit of a measured value: 0 metres (1 mm), 1 feet
// (1/1000 ft), 2 gon, 3 decimal degrees, 4 sexagesimal degrees (DDDMMSSs),
// 5 mil, 6 metres (1/10 mm), 7 feet (1/10000 ft), 8 metres (1/100 mm).
// A block begins with word 11 (point number; positions 3-6 the block
// number) or 41 (code). Words read: 21 horizontal circle, 22 zenith angle,
// 31 slope distance, 32 horizontal distance, 33 height difference, 71 point
// code, 81-83 easting, northing and height of the target, 84-86 of the
// station, 87 target height, 88 instrument height; others are passed over.
//
// A block with 21, 22 or a distance is a measurement; a block with station
// words and no measurement (84-86 or 88) is a set-up on its point; a block
// of 81-83 alone is a known point. A code block (41, its info words 42-49)
// gives its code to the measurements after it; a code block holding only
// info 1 and 2 names a set-up: the station (42) and its instrument height
// in millimetres (43). GSI marks no backsight: a sighting of a known point
// is an RO.
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "survey/import/field_text.h"
#include "survey/import/importer.h"

namespace survey::companion {

namespace {

struct GsiWord {
  std::string_view index;  // two digits
  char unit = ' ';
  std::string_view signed_data;  // the sign and the data
};

struct Unit {
  int decimals;
  bool angle;
  AngleUnit angle_unit;
  bool feet;
};

constexpr long double kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000};

std::optional<Unit> unit_of(char digit) {
  switch (digit) {
    case '0':
      return Unit{3, false, AngleUnit::degrees, false};
    case '1':
      return Unit{3, false, AngleUnit::degrees, true};
    case '2':
      return Unit{5, true, AngleUnit::gon, false};
    case '3':
      return Unit{5, true, AngleUnit::degrees, false};
    case '4':
      return Unit{5, true, AngleUnit::dms, false};
    case '5':
      return Unit{4, true, AngleUnit::mil, false};
    case '6':
      return Unit{4, false, AngleUnit::degrees, false};
    case '7':
      return Unit{4, false, AngleUnit::degrees, true};
    case '8':
      return Unit{5, false, AngleUnit::degrees, false};
  }
  return std::nullopt;
}

class GsiReader {
 public:
  GsiReader(FieldText& text, FieldSink& sink) : text_(text), sink_(sink) {}

  void run() {
    std::string_view line;
    while (next_filled_line(text_, sink_, line)) {
      std::size_t at = 0;
      while (at < line.size()) {
        while (at < line.size() && is_blank_character(line[at])) ++at;
        if (at == line.size()) break;
        std::size_t end = at;
        while (end < line.size() && !is_blank_character(line[end])) ++end;
        word(line.substr(at, end - at));
        at = end;
      }
      // A block ends with its line; a file without line ends runs its
      // blocks on, each beginning with word 11 or 41.
      end_block();
    }
    end_block();
  }

 private:
  void word(std::string_view w) {
    const bool star = w.front() == '*';
    if (star) w.remove_prefix(1);
    if (star || (w.size() >= 2 && (w.substr(0, 2) == "11" || w.substr(0, 2) == "41"))) {
      end_block();
      in_block_ = true;
      sixteen_ = star;
      block_line_ = text_.line_number();
    }
    if (!in_block_) text_.fault("\"" + std::string(w) + "\" is not a GSI word");
    const std::size_t data = sixteen_ ? 16 : 8;
    if (w.size() < 7 + data) {
      if (w.size() >= 2) text_.fault("word " + std::string(w.substr(0, 2)) + " is cut short");
      text_.fault("a word is cut short");
    }
    if (w.size() > 7 + data)
      text_.fault("word " + std::string(w.substr(0, 2)) + " is longer than a GSI-" +
                  (sixteen_ ? "16" : "8") + " word");
    if (w[6] != '+' && w[6] != '-')
      text_.fault("word " + std::string(w.substr(0, 2)) + " has no sign at position 7");
    words_.push_back({w.substr(0, 2), w[5], w.substr(6)});
    // The first word of each index stands for it (a block names each once).
    if (const int i = index_number(w); i >= 0 && by_index_[i] < 0)
      by_index_[i] = static_cast<int>(words_.size() - 1);
  }

  static int index_number(std::string_view w) {
    if (w.size() < 2 || w[0] < '0' || w[0] > '9' || w[1] < '0' || w[1] > '9') return -1;
    return (w[0] - '0') * 10 + (w[1] - '0');
  }

  const GsiWord* find(std::string_view index) const {
    const int i = index_number(index);
    return i < 0 || by_index_[i] < 0 ? nullptr : &words_[static_cast<std::size_t>(by_index_[i])];
  }

  std::string text_of(const GsiWord& w) const { return fixed_width_name(w.signed_data.substr(1)); }

  long double raw_number(const GsiWord& w) const {
    const std::string_view digits = w.signed_data.substr(1);
    long double value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9')
        text_.fault("word " + std::string(w.index) + " " + std::string(w.signed_data) +
                    " is not a number");
      value = value * 10 + (c - '0');
    }
    return w.signed_data.front() == '-' ? -value : value;
  }

  Unit unit(const GsiWord& w) const {
    const auto u = unit_of(w.unit);
    if (!u)
      text_.fault("unknown unit " + std::string(1, w.unit) + " in word " + std::string(w.index));
    return *u;
  }

  // A value the instrument did not measure is written with dashes in
  // place of its last digits ("00000000000-----").
  static bool unmeasured(const GsiWord& w) { return w.signed_data.ends_with('-'); }

  std::optional<double> length(std::string_view index) {
    const GsiWord* w = find(index);
    if (!w || unmeasured(*w)) return std::nullopt;
    const Unit u = unit(*w);
    if (u.angle) text_.fault("word " + std::string(index) + " holds an angle unit, not a length");
    if (u.feet != feet_) {
      feet_ = u.feet;
      sink_.length_unit(feet_ ? LengthUnit::international_foot : LengthUnit::metre);
    }
    return static_cast<double>(raw_number(*w) / kPowersOfTen[u.decimals]);
  }

  std::optional<double> angle(std::string_view index) const {
    const GsiWord* w = find(index);
    if (!w || unmeasured(*w)) return std::nullopt;
    const Unit u = unit(*w);
    if (!u.angle) text_.fault("word " + std::string(index) + " holds a length unit, not an angle");
    return static_cast<double>(to_degrees(raw_number(*w) / kPowersOfTen[u.decimals], u.angle_unit));
  }

  void end_block() {
    if (!in_block_) return;
    in_block_ = false;
    if (!words_.empty()) block();
    words_.clear();
    by_index_.fill(-1);
  }

  void block() {
    const GsiWord& first = words_.front();
    if (first.index == "41") return code_block();
    if (first.index != "11") {
      sink_.passed_over(PassedOver::unknown_record);
      return;
    }
    const std::string name = text_of(first);
    const bool measured = find("21") || find("22") || find("31") || find("32");
    if (measured) return measurement(name);
    if (find("84") || find("85") || find("86") || find("88")) {
      const auto e = length("84");
      const auto n = length("85");
      const auto h = length("86");
      if (e && n) sink_.known_point({name, *n, *e, h.value_or(0), block_line_});
      sink_.set_up({name, length("88"), block_line_});
      block_code_.clear();
      return;
    }
    const auto e = length("81");
    const auto n = length("82");
    if (e && n) {
      sink_.known_point({name, *n, *e, length("83").value_or(0), block_line_});
      return;
    }
    sink_.passed_over(PassedOver::unknown_record);
  }

  void code_block() {
    const GsiWord* station = find("42");
    const GsiWord* height = find("43");
    bool only_two = station && height;
    for (const GsiWord& w : words_)
      if (w.index != "41" && w.index != "42" && w.index != "43") only_two = false;
    if (only_two) {
      sink_.set_up(
          {text_of(*station), static_cast<double>(raw_number(*height) / 1000), block_line_});
      block_code_.clear();
      return;
    }
    block_code_ = text_of(words_.front());
  }

  void measurement(const std::string& name) {
    FieldObservation o;
    o.line = block_line_;
    o.point = name;
    o.code = block_code_;
    // A code word of dashes is a code not given, as an unmeasured value is.
    if (const GsiWord* code = find("71"))
      o.code = unmeasured(*code) ? std::string() : text_of(*code);
    if (const auto hz = angle("21")) o.horizontal = *hz;
    o.zenith = angle("22");
    if (const auto hi = length("88")) sink_.instrument_height(*hi);
    o.target_height = length("87");
    if (!o.target_height) o.target_height = last_target_height_;
    last_target_height_ = o.target_height;
    if (const auto slope = length("31")) {
      o.slope = slope;
    } else if (const auto horizontal = length("32")) {
      // The zenith angle of word 22 stays (it tells the face); the height
      // difference, where there is one, gives the slope distance.
      const auto rise = length("33");
      double slope = 0, zenith = 0;
      slope_from_horizontal(*horizontal, rise.value_or(0), slope, zenith);
      if (!o.zenith) o.zenith = zenith;
      if (rise)
        o.slope = slope;
      else
        o.slope = static_cast<double>(
            *horizontal / std::sin(static_cast<long double>(*o.zenith) * std::acos(-1.0L) / 180));
    }
    o.backsight = sink_.is_known(name);
    sink_.observation(o);
  }

  FieldText& text_;
  FieldSink& sink_;
  bool sixteen_ = false;
  bool in_block_ = false;
  bool feet_ = false;
  long block_line_ = 0;
  std::vector<GsiWord> words_;
  std::array<int, 100> by_index_ = filled_index();

  static std::array<int, 100> filled_index() {
    std::array<int, 100> index;
    index.fill(-1);
    return index;
  }
  std::string block_code_;
  std::optional<double> last_target_height_;
};

}  // namespace

void read_gsi(FieldText& text, FieldSink& sink) { GsiReader(text, sink).run(); }

}  // namespace survey::companion
