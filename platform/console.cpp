#include "platform/console.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/tool_error.h"

namespace survey {

void Console::clear() {
  screen_.clear();
  wrap_pending_ = false;
}

void Console::next_row() {
  advance_row();
  display_.line_break();
  display_.row_ended(screen_);
}

void Console::print_line(std::string_view cp437) {
  // A line that fits on the rest of its row goes to the display in one.
  if (fits_row(cp437.size())) {
    if (cells_kept_) screen_.put_text(screen_.cursor_row(), screen_.cursor_column(), cp437);
    advance_row();
    display_.printed_line(cp437, screen_);
    return;
  }
  print(cp437);
  new_line();
}

void Console::print_line_in_place(char* begin, const char* end, LineText text) {
  const std::string_view line(begin, static_cast<std::size_t>(end - begin));
  if (fits_row(line.size())) {
    if (cells_kept_) screen_.put_text(screen_.cursor_row(), screen_.cursor_column(), line);
    advance_row();
    display_.printed_line_in_place(end, text, screen_);
    return;
  }
  // A line that wraps (or an empty one) is printed piece by piece, from a
  // copy: the display writes its pieces where the line lies.
  written_.assign(line);
  print(written_);
  new_line();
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
    if (cells_kept_) screen_.put_text(screen_.cursor_row(), start, cp437.substr(0, count));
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

class StreamDisplay final : public Display {
 public:
  StreamDisplay(void (*write)(void*, std::string_view), void* context)
      : write_(write), context_(context) {}

  void printed(std::string_view cp437) override {
    // UTF-8 takes at most three bytes for each CP437 byte.
    char* out = room(3 * cp437.size());
    used_ = static_cast<std::size_t>(put_cp437_as_utf8(cp437, out) - pending_.data());
  }
  void line_break() override {
    put_byte('\n');
    if (used_ >= kStreamChunk) flush();
  }
  void printed_line(std::string_view cp437, const Screen&) override {
    char* out = room(3 * cp437.size() + 1);
    out = put_cp437_as_utf8(cp437, out);
    *out++ = '\n';
    used_ = static_cast<std::size_t>(out - pending_.data());
    if (used_ >= kStreamChunk) flush();
  }
  char* line_room(std::size_t bytes) override { return room(bytes + 1); }
  void printed_line_in_place(const char* end, LineText text, const Screen& screen) override {
    char* line = pending_.data() + used_;
    const auto size = static_cast<std::size_t>(end - line);
    if (text != LineText::printable_ascii && !printable_ascii(std::string_view(line, size)))
        [[unlikely]] {
      // Glyphs take more bytes than the line has room for where it lies:
      // converted from a copy.
      const std::string cp437(line, size);
      printed_line(cp437, screen);
      return;
    }
    // Printable ASCII is its own UTF-8: the line stays where it was written.
    line[size] = '\n';
    used_ += size + 1;
    if (used_ >= kStreamChunk) flush();
  }
  void erased_back() override {
    constexpr std::string_view kErase = "\b \b";
    std::memcpy(room(kErase.size()), kErase.data(), kErase.size());
    used_ += kErase.size();
  }
  void bell() override { put_byte('\a'); }
  void present(const Screen&) override { flush(); }

 private:
  // Where `bytes` more go, the buffer grown when it has not the room; the
  // collected text stays in the first `used_` bytes.
  char* room(std::size_t bytes) {
    if (pending_.size() - used_ < bytes) [[unlikely]]
      grow(bytes);
    return pending_.data() + used_;
  }
  [[gnu::noinline]] void grow(std::size_t bytes) {
    pending_.resize(std::max(used_ + bytes, kStreamChunk + kStreamChunk / 4));
  }
  void put_byte(char byte) {
    *room(1) = byte;
    used_ += 1;
  }
  void flush() {
    if (used_ == 0) return;
    write_(context_, std::string_view(pending_.data(), used_));
    used_ = 0;
  }

  void (*write_)(void*, std::string_view);
  void* context_;
  std::string pending_;  // the collected text and room for more
  std::size_t used_ = 0;
};

}  // namespace

std::unique_ptr<Display> make_stream_display(void (*write)(void* context, std::string_view bytes),
                                             void* context) {
  return std::make_unique<StreamDisplay>(write, context);
}

}  // namespace survey
