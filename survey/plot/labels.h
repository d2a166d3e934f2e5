// Places point labels so that none overprints another label, a symbol, a
// line, a station's ray or the texts on the plan (station names, the
// neighbouring sheets' numbers). The plan area is a grid of small cells;
// what is drawn marks the cells it covers, and a label takes the first of
// eight places around its point (right, left, above, below, then the four
// corners) whose cells are all free, close to its symbol and then a little
// farther out. A label with no free place is left out: on a crowded plan
// the points stay readable and the numbers are on the plan's other sheets
// or the page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "survey/plot/sheets.h"

namespace survey::companion {

struct LabelPlace {
  double x = 0;         // start of the text, page mm
  double baseline = 0;  // the text's baseline, page mm
};

class LabelPlacer {
 public:
  // `advances`: the width in mm of each byte of the labels' text (code
  // page 437) at the label font size.
  LabelPlacer(const Rect& area, double font_mm, const std::array<double, 256>& advances);

  void occupy_symbol(double x, double y, double size_mm);
  void occupy_text(double x, double y_centre, std::string_view text);
  void occupy_box(double x0, double y0, double x1, double y1);
  // A straight line of `width_mm` from (x0, y0) to (x1, y1).
  void occupy_segment(double x0, double y0, double x1, double y1, double width_mm);
  // The place of a label beside a symbol of `size_mm` at (x, y), now
  // occupied; nothing when every place is taken or off the area.
  std::optional<LabelPlace> place(double x, double y, double size_mm, std::string_view text);

  double text_width(std::string_view text) const;

 private:
  struct Box {
    int x0, y0, x1, y1;  // cells, inclusive
  };
  std::optional<Box> cells(double x0, double y0, double x1, double y1) const;
  bool free(const Box& b) const;
  void mark(const Box& b);

  Rect area_;
  double font_mm_;
  std::array<double, 256> advances_;
  int columns_, rows_;
  std::vector<std::uint8_t> taken_;
};

// A straight stroke on the page, in mm.
struct Stroke {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Where a station's name goes beside its triangle (half-size `r` mm, centred
// at `x`, `y`): at the first corner (below right, above right, below left,
// above left) whose text box, `width` mm wide at `font_mm`, no stroke of
// `stroke_mm` among `rays` crosses; below right when each is crossed.
LabelPlace station_name_place(double x, double y, double r, double width, double font_mm,
                              const std::vector<Stroke>& rays, double stroke_mm);

}  // namespace survey::companion
