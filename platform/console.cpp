#include "platform/console.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/tool_error.h"

namespace survey {

void Console::clear() {
  screen_.clear();
  wrap_pending_ = false;
}

void Console::next_row() {
  if (screen_.cursor_row() == kScreenRows) {
    if (cells_kept_) screen_.scroll_up();
    screen_.set_cursor(kScreenRows, 1);
  } else {
    screen_.set_cursor(screen_.cursor_row() + 1, 1);
  }
  wrap_pending_ = false;
  display_.line_break();
  display_.row_ended(screen_);
}

void Console::print(std::string_view cp437) {
  if (cp437.empty()) return;
  const int column = wrap_pending_ ? kScreenColumns + 1 : screen_.cursor_column();
  const int room = kScreenColumns - column + 1;
  if (column != 1 && static_cast<int>(cp437.size()) > room) next_row();
  while (!cp437.empty()) {
    if (wrap_pending_) next_row();
    // The piece that fits on the rest of this row goes out as one.
    const int start = screen_.cursor_column();
    const std::size_t count = std::min<std::size_t>(cp437.size(), kScreenColumns - start + 1);
    if (cells_kept_) {
      for (std::size_t i = 0; i < count; ++i) {
        screen_.set_cell(screen_.cursor_row(), start + static_cast<int>(i),
                         Cell{static_cast<std::uint8_t>(cp437[i]), kDefaultAttribute});
      }
    }
    const int end = start + static_cast<int>(count);
    if (end > kScreenColumns) {
      screen_.set_cursor(screen_.cursor_row(), kScreenColumns);
      wrap_pending_ = true;
    } else {
      screen_.set_cursor(screen_.cursor_row(), end);
    }
    display_.printed(cp437.substr(0, count));
    cp437.remove_prefix(count);
  }
}

void Console::new_line() { next_row(); }

void Console::erase_back() {
  int row = screen_.cursor_row();
  int column = screen_.cursor_column();
  if (wrap_pending_) {
    wrap_pending_ = false;
  } else if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = kScreenColumns;
  } else {
    return;
  }
  if (cells_kept_) screen_.set_cell(row, column, Cell{});
  screen_.set_cursor(row, column);
  display_.erased_back();
}

void Console::locate(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    error_stop(err::kIllegalFunctionCall);
  }
  screen_.set_cursor(row, column);
  wrap_pending_ = false;
}

void Console::bell() { display_.bell(); }

std::optional<Key> Console::key_waiting() {
  display_.present(screen_);
  return keys_.poll();
}

Key Console::wait_key() {
  display_.present(screen_);
  return keys_.wait();
}

void Console::present() { display_.present(screen_); }

namespace {

// Stream mode. What is printed is collected and written before a key is
// read and at every present (the end of a run, an error stop, long work),
// so a script reading the stream sees a prompt before the tool waits for
// its answer; a long listing goes out whenever the text collected since
// has reached kStreamChunk, at the end of a row.
constexpr std::size_t kStreamChunk = 64 * 1024;

class StreamDisplay : public Display {
 public:
  StreamDisplay(void (*write)(void*, std::string_view), void* context)
      : write_(write), context_(context) {}

  void printed(std::string_view cp437) override { append_cp437_as_utf8(pending_, cp437); }
  void line_break() override {
    pending_ += '\n';
    if (pending_.size() >= kStreamChunk) flush();
  }
  void erased_back() override { pending_ += "\b \b"; }
  void bell() override { pending_ += '\a'; }
  void present(const Screen&) override { flush(); }

 private:
  void flush() {
    if (pending_.empty()) return;
    write_(context_, pending_);
    pending_.clear();
  }

  void (*write_)(void*, std::string_view);
  void* context_;
  std::string pending_;
};

}  // namespace

std::unique_ptr<Display> make_stream_display(void (*write)(void* context, std::string_view bytes),
                                             void* context) {
  return std::make_unique<StreamDisplay>(write, context);
}

}  // namespace survey
