// The text window toolkit of the menu shell (see window_toolkit.h).
#include "menu/window_toolkit.h"

#include <algorithm>
#include <array>
#include <thread>

namespace survey {

namespace {

// On the 80 x 25 screen the indexes run from 0 to 1999. put and get both test against this bound,
// so their callers may pass an index that has run off either end.
constexpr int kScreenCells = kScreenColumns * kScreenRows;

// The screen cell that (row, column) stands for, counted row by row from 0;
// a column past 80 (or before 1) lands on a neighbouring row.
int cell_index(int row, int column) { return kScreenColumns * (row - 1) + (column - 1); }

// Turns an index back into a row and column from 1: 239 gives row 239 / 80 + 1 = 3 and column 239
// % 80 + 1 = 80. The range test must come first, since integer division truncates towards zero and
// -1 would become row 1, column 0.
void put(Screen& screen, int index, Cell cell) {
  if (index < 0 || index >= kScreenCells) return;
  screen.set_cell(index / kScreenColumns + 1, index % kScreenColumns + 1, cell);
}

Cell get(const Screen& screen, int index) {
  if (index < 0 || index >= kScreenCells) return Cell{};
  return screen.cell(index / kScreenColumns + 1, index % kScreenColumns + 1);
}

std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Calls visit(screen cell index, running number) for every cell of a
// rectangle, row by row and left to right.
template <typename Visit>
void for_each_cell(int row, int column, int rows, int columns, Visit visit) {
  // Counts off-screen cells too, so QSAVE and QREST pair the same buffer position with the same
  // cell. With rows or columns at zero or less, nothing is visited.
  int number = 0;
  for (int r = 0; r < rows; ++r) {
    const int start = cell_index(row + r, column);
    for (int c = 0; c < columns; ++c) visit(start + c, number++);
  }
}

// The eight frame characters of a style, in the order top-left, top,
// top-right, left, right, bottom-left, bottom, bottom-right.
using FrameCharacters = std::array<std::uint8_t, 8>;
// Entry frame_style - 1 belongs to a style, so the order here must match the constants in
// namespace frame. The fifth entry differs from the second only in its top-left character.
constexpr std::array<FrameCharacters, 5> kFrames = {{
    {218, 196, 191, 179, 179, 192, 196, 217},
    {201, 205, 187, 186, 186, 200, 205, 188},
    {214, 196, 183, 186, 186, 211, 196, 189},
    {213, 205, 184, 179, 179, 212, 205, 190},
    {17, 205, 187, 186, 186, 200, 205, 188},
}};

void put_character(Screen& screen, int row, int column, std::uint8_t character, int attribute) {
  put(screen, cell_index(row, column), Cell{character, low_byte(attribute)});
}

struct Rectangle {
  int row1, row2, column1, column2;  // first and end rows and columns
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// The growing frames of a zoom open, the last one the full window. Each
// pass moves the rows by one and the columns by a step of at most 4 towards
// the window's edges.
std::vector<Rectangle> zoom_frames(const WindowRecord& w) {
  std::vector<Rectangle> frames;
  // Needed for more than speed: a height of 0 would divide by zero in step, and a width of -4
  // would start r at edges the loop cannot move, so r would never equal final.
  if (w.height < 1 || w.width < 1) return frames;  // nothing to grow into
  const Rectangle final{w.top_row, w.top_row + w.height, w.left_column, w.left_column + w.width};
  // Both edges start height / 2 rows and width / 2 columns short of their goal. An even size
  // starts empty (height 4 at row 2 gives rows 4 to 4), an odd one starts one cell thick.
  Rectangle r{w.top_row + w.height / 2, w.top_row + w.height - w.height / 2,
              w.left_column + w.width / 2, w.left_column + w.width - w.width / 2};
  // Wide windows take bigger column steps so that the columns don't lag far behind the rows: 10 x
  // 10 gives 2, while 4 rows by 60 columns gives 16, cut to 4.
  const int step = std::min(w.width / w.height + 1, 4);
  // The body runs before the test, so a 1 x 1 window, which starts out equal to final, still
  // yields its one frame.
  do {
    if (final.row1 < r.row1) --r.row1;
    if (final.row2 > r.row2) ++r.row2;
    // The clamp makes the edge land exactly on its goal; a step past it would keep the loop
    // condition true for good.
    if (final.column1 < r.column1) r.column1 = std::max(r.column1 - step, final.column1);
    if (final.column2 > r.column2) r.column2 = std::min(r.column2 + step, final.column2);
    frames.push_back(r);
  } while (r != final);
  return frames;
}

}  // namespace

void QPRINT(Screen& screen, int row, int column, std::string_view text, int attribute) {
  const int start = cell_index(row, column);
  for (std::size_t i = 0; i < text.size(); ++i) {
    put(screen, start + static_cast<int>(i),
        Cell{static_cast<std::uint8_t>(text[i]), low_byte(attribute)});
  }
}

void QPRINTC(Screen& screen, int row, int first_column, int last_column, std::string_view text,
             int attribute) {
  const int length = static_cast<int>(text.size());
  // For columns 25 to 64 and 15 characters this is 89 / 2 - 15 / 2 = 44 - 7 = 37. A text longer
  // than the span starts left of first_column and is not cut.
  QPRINT(screen, row, (first_column + last_column) / 2 - length / 2, text, attribute);
}

void QFILL(Screen& screen, int row, int column, int rows, int columns, int character,
           int attribute) {
  const Cell cell{low_byte(character), low_byte(attribute)};
  for_each_cell(row, column, rows, columns, [&](int index, int) { put(screen, index, cell); });
}

void QATTR(Screen& screen, int row, int column, int rows, int columns, int attribute) {
  for_each_cell(row, column, rows, columns, [&](int index, int) {
    Cell cell = get(screen, index);
    cell.attribute = low_byte(attribute);
    put(screen, index, cell);
  });
}

void QSAVE(const Screen& screen, int row, int column, int rows, int columns, SaveBuffer& buffer,
           int position) {
  // A negative count must not reach the size computation below, where the conversion to size_t
  // would turn it into a huge number.
  if (rows < 1 || columns < 1 || position < 0) return;
  const std::size_t end = static_cast<std::size_t>(position) + std::size_t(rows) * columns;
  if (buffer.size() < end) buffer.resize(end);
  for_each_cell(row, column, rows, columns,
                [&](int index, int number) { buffer[position + number] = get(screen, index); });
}

void QREST(Screen& screen, int row, int column, int rows, int columns, const SaveBuffer& buffer,
           int position) {
  if (position < 0) return;
  for_each_cell(row, column, rows, columns, [&](int index, int number) {
    const std::size_t at = static_cast<std::size_t>(position) + number;
    // A position beyond the end of the buffer restores as a blank cell instead of being read.
    put(screen, index, at < buffer.size() ? buffer[at] : Cell{});
  });
}

void draw_box(Screen& screen, int row, int column, int height, int width, int attribute,
              int frame_style) {
  // From here on both inner sizes, height - 2 and width - 2, are at least 1. The small first
  // frames of a zoom open can end here without drawing.
  if (height <= 2 || width <= 2) return;
  if (frame_style < 1 || frame_style > 5) {
    QFILL(screen, row, column, height, width, ' ', attribute);
    return;
  }
  const FrameCharacters& f = kFrames[frame_style - 1];
  const int bottom = row + height - 1;
  const int right = column + width - 1;
  put_character(screen, row, column, f[0], attribute);
  QFILL(screen, row, column + 1, 1, width - 2, f[1], attribute);
  put_character(screen, row, right, f[2], attribute);
  QFILL(screen, row + 1, column, height - 2, 1, f[3], attribute);
  QFILL(screen, row + 1, right, height - 2, 1, f[4], attribute);
  put_character(screen, bottom, column, f[5], attribute);
  QFILL(screen, bottom, column + 1, 1, width - 2, f[6], attribute);
  put_character(screen, bottom, right, f[7], attribute);
  QFILL(screen, row + 1, column + 1, height - 2, width - 2, ' ', attribute);
}

// open_window and remove_window both derive their area from this, so a record's position, size and
// shadow must stay unchanged while its window is open. The area is a full rectangle and includes
// the corner cells that the shadow leaves alone.
SavedRectangle saved_rectangle(const WindowRecord& w) {
  switch (w.shadow) {
    case shadow::kLeft:
      return {w.top_row, w.left_column - 2, w.height + 1, w.width + 2};
    case shadow::kRight:
      return {w.top_row, w.left_column, w.height + 1, w.width + 2};
    default:
      return {w.top_row, w.left_column, w.height, w.width};
  }
}

std::chrono::microseconds zoom_frame_pause(int passes) {
  constexpr std::chrono::microseconds kLongest{20'000};
  constexpr std::chrono::microseconds kAllPauses{150'000};
  if (passes < 2) return std::chrono::microseconds{0};
  // Spreads 150 ms over the passes - 1 gaps: 16 passes pause 10 ms each, while 8 passes would get
  // about 21 ms and are held to 20.
  return std::min(kLongest, kAllPauses / (passes - 1));
}

WindowToolkit::WindowToolkit(Console& console, Clock& clock)
    : console_(console),
      clock_(clock),
      window_stack_(kStackEntries + 1),
      save_buffer_(kSaveBufferCells) {}

void WindowToolkit::open_window(int top_row, int left_column, int height, int width, int attribute,
                                int frame_style, int shadow, int zoom_open) {
  const int n = window_count_ + 1;
  // Entry n + 1 must exist because the next save_start is stored there. The resize comes before
  // the reference to entry n is taken, as it may move the records.
  if (static_cast<std::size_t>(n + 1) >= window_stack_.size()) window_stack_.resize(n + 2);
  WindowRecord& window = window_stack_[n];
  window.top_row = top_row;
  window.left_column = left_column;
  window.height = height;
  window.width = width;
  window.attribute = attribute;
  window.shadow = shadow;
  const SavedRectangle saved = saved_rectangle(window);
  Screen& screen = console_.screen();
  // Has to run before any drawing. save_start was left in this entry when the window below was
  // opened, or is 0 for the first window.
  QSAVE(screen, saved.row, saved.column, saved.rows, saved.columns, save_buffer_,
        window.save_start);
  window_count_ = n;
  // A 9 x 40 window with a shadow saves 10 x 42 = 420 cells, so the next one starts 841 further
  // on.
  window_stack_[n + 1].save_start = window.save_start + 2 * saved.columns * saved.rows + 1;

  if (zoom_open == 1) {
    // this-> is needed because the int parameter zoom_open hides the method.
    this->zoom_open(window, frame_style);
  } else {
    draw_box(screen, top_row, left_column, height, width, attribute, frame_style);
  }
  // The shadow lies outside the box and is drawn once, after any zoom has finished. Before :: the
  // name shadow still means the namespace, since that lookup ignores variables.
  if (shadow == shadow::kLeft) {
    QFILL(screen, top_row + 1, left_column - 2, height - 1, 2, ' ', 0);
    QFILL(screen, top_row + height, left_column - 2, 1, width, ' ', 0);
  } else if (shadow == shadow::kRight) {
    QFILL(screen, top_row + 1, left_column + width, height - 1, 2, ' ', 0);
    QFILL(screen, top_row + height, left_column + 2, 1, width, ' ', 0);
  }
}

void WindowToolkit::zoom_open(const WindowRecord& window, int frame_style) {
  const std::vector<Rectangle> frames = zoom_frames(window);
  const std::chrono::microseconds pause = zoom_frame_pause(static_cast<int>(frames.size()));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Rectangle& r = frames[i];
    draw_box(console_.screen(), r.row1, r.column1, r.row2 - r.row1, r.column2 - r.column1,
             window.attribute, frame_style);
    // The final frame is neither shown nor paced here, which leaves the frames.size() - 1 pauses
    // that zoom_frame_pause divides by.
    if (i + 1 < frames.size()) {
      console_.present();
      clock_.pause(pause);
    }
  }
}

void WindowToolkit::remove_window() {
  if (window_count_ == 0) {
    console_.print_line("NO WINDOW TO REMOVE");
    return;
  }
  const WindowRecord& window = window_stack_[window_count_];
  const SavedRectangle saved = saved_rectangle(window);
  QREST(console_.screen(), saved.row, saved.column, saved.rows, saved.columns, save_buffer_,
        window.save_start);
  // The popped record keeps its save_start, so the next window opened at this depth reuses the
  // same part of the buffer.
  --window_count_;
}

void WindowToolkit::window_title(int position, std::string_view text) {
  if (window_count_ == 0) return;
  const WindowRecord& w = window_stack_[window_count_];
  Screen& screen = console_.screen();
  const int length = static_cast<int>(text.size());
  const int bottom = w.top_row + w.height - 1;
  // Leaves the corner and one more frame cell free on the right: a window at column 25, 40 wide,
  // puts 10 characters at 25 + 40 - 10 - 2 = 53, ending at 62.
  const int right_start = w.left_column + w.width - length - 2;
  const int last_column = w.left_column + w.width - 1;
  switch (position) {
    case 1:
      QPRINT(screen, w.top_row, w.left_column + 2, text, w.attribute);
      break;
    case 2:
      QPRINTC(screen, w.top_row, w.left_column, last_column, text, w.attribute);
      break;
    case 3:
      QPRINT(screen, w.top_row, right_start, text, w.attribute);
      break;
    case 4:
      QPRINT(screen, bottom, w.left_column + 2, text, w.attribute);
      break;
    case 5:
      QPRINTC(screen, bottom, w.left_column, last_column, text, w.attribute);
      break;
    case 6:
      QPRINT(screen, bottom, right_start, text, w.attribute);
      break;
    default:
      break;
  }
}

}  // namespace survey
