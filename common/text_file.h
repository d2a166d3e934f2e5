// Sequential text files of CP437 lines ended by CR LF.
//
// Reading: a line ends at CR (line feeds right after it are skipped) or at
// an LF that does not follow a CR, so CR LF, CR alone and LF alone files all
// read as the same lines; LF CR is two line ends, the second ending an
// empty line. A line holds at most 255 characters, and the data
// ends at the physical end or the first Ctrl-Z (0x1A). Reading past the end
// of the data is ToolError 62. Items (read_item) are separated by commas or
// line ends, and may be quoted.
//
// Writing: text goes out as given; a line reaches the operating system in
// one write when it is ended, so an interrupted run leaves every finished
// line on disk. Text of a line not yet ended is written when the file is
// closed or destroyed (an error stop unwinding past it). A short write is
// ToolError 61, another I/O error 57.
//
// Opening: input needs an existing file (53); output creates or empties it;
// append creates a missing file and writes after its last byte. A
// directory given as a file or a permission refused is 75, a missing
// directory on the path 76, an unusable name 64.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_names.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace survey {

class TextFile {
 public:
  enum class Mode { input, output, append };
  static constexpr std::size_t kMaxLineLength = 255;  // of a line or an item read
  static constexpr char kDataEnd = 0x1A;              // Ctrl-Z

  // Every call that can fail takes the location of the tool's step (the
  // caller's line unless handed on) for the error stop, which names the
  // file as typed and its host path.
  using Where = std::source_location;

  // Opens a typed DOS name (upper-cased and resolved by `names`).
  static TextFile open(const DosNames& names, std::string_view dos_name, Mode mode,
                       Where where = Where::current());
  // The same, and when the host refuses to let the file be written (error
  // 75, not a folder) the error stop says why the tool had to write it:
  // "<name> cannot be written, and <why>: copy it to a folder you can write".
  static TextFile open(const DosNames& names, std::string_view dos_name, Mode mode, Where where,
                       std::string_view why_written);
  // Opens a host path as it stands (tests, host-side files).
  static TextFile open_path(const std::filesystem::path& path, Mode mode,
                            FileSystem& files = host_file_system(), Where where = Where::current());

  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Output and append.
  void write(std::string_view text, Where where = Where::current()) {
    check_mode(false, where);
    pending_.append(text);
  }
  void write_item(double value, Where where = Where::current());  // the print form
  void end_line(Where where = Where::current());  // CR LF, then the line goes to the OS
  void write_line(std::string_view text, Where where = Where::current()) {
    write(text, where);
    end_line(where);
  }
  // A line that carries its own CR LF, written as write_line writes the
  // line without it; with nothing pending it goes to the OS as it lies,
  // not copied first.
  void write_ended_line(std::string_view line, Where where = Where::current());

  // Input.
  std::string read_line(Where where = Where::current());
  // The same line into `line`, which is emptied first: a reader of many
  // lines keeps one buffer instead of a new string for each.
  void read_line(std::string& line, Where where = Where::current());
  // The same line where it lies in the read buffer, good until the next
  // read of this file: a reader that only looks at each line, or copies
  // it on, moves no bytes. (A line the buffer does not hold whole is read
  // into a string of the file's own.)
  std::string_view read_line_view(Where where = Where::current());
  std::string read_item(Where where = Where::current());
  bool at_end(Where where = Where::current()) {
    check_mode(true, where);
    return peek_byte(where) < 0;
  }
  // Whether the last line read_line gave ran to the physical end of the file
  // with no line end (and fewer than 255 characters): text appended now
  // would continue it. Text appended after a Ctrl-Z is never read.
  bool last_line_open() const { return last_line_open_; }
  // Reads the rest of the data, from the start of a line, and says whether
  // it ends inside a line: what last_line_open would say after the last of
  // its lines (false when there is none).
  bool data_ends_inside_a_line(Where where = Where::current());

  // Writes what is pending and closes; further use is ToolError 52.
  void close(Where where = Where::current());
  bool is_open() const { return file_.is_open(); }

 private:
  TextFile(HostFile file, Mode mode, std::string name, std::filesystem::path path,
           FileSystem& files)
      : file_(std::move(file)),
        mode_(mode),
        name_(std::move(name)),
        path_(std::move(path)),
        files_(&files) {}
  static TextFile open_named(const std::filesystem::path& path, std::string name, Mode mode,
                             FileSystem& files, Where where, std::string_view why_written = {});
  void check(int error, Where where) const;
  [[noreturn]] void past_end(Where where) const;
  // Stops when the file is closed or not open for this use. Inline for the
  // check that passes: it comes before every line read or written.
  void check_mode(bool reading, Where where) const {
    if (!file_.is_open() || reading != (mode_ == Mode::input)) wrong_use(reading, where);
  }
  [[noreturn]] void wrong_use(bool reading, Where where) const;
  // Next data byte, or -1 at the end of the data. Inline for a byte in the
  // buffer: it is asked for several times a line.
  int peek_byte(Where where) {
    if (!data_ended_ && buffer_pos_ != buffer_.size() && buffer_[buffer_pos_] != kDataEnd)
      return static_cast<unsigned char>(buffer_[buffer_pos_]);
    return peek_byte_at_buffer_end(where);
  }
  // The same when the buffer is used up or holds the Ctrl-Z.
  int peek_byte_at_buffer_end(Where where);
  // A line of read_line_view's that the look thirty-two bytes at a time
  // leaves, at the end of what the buffer holds above all. (Apart, so that
  // the look keeps no more registers than it needs.)
  [[gnu::noinline]] std::string_view read_line_view_near_buffer_end(Where where);
  // One line of read_line's, its bytes appended to `line`.
  void take_line(std::string& line, Where where);
  int next_byte(Where where);  // the same, consumed
  void flush_pending();

  HostFile file_;
  Mode mode_ = Mode::input;
  std::string name_;            // as typed, for the error stop's words
  std::filesystem::path path_;  // the host path
  FileSystem* files_ = nullptr;
  std::string buffer_;  // read buffer
  std::size_t buffer_pos_ = 0;
  bool data_ended_ = false;     // physical end or Ctrl-Z reached
  bool ended_by_mark_ = false;  // by a Ctrl-Z
  bool last_line_open_ = false;
  std::string pending_;  // output of the line being written
  std::string line_;     // read_line_view's line when not in the buffer
};

[[gnu::always_inline]] inline std::string_view TextFile::read_line_view(Where where) {
  check_mode(true, where);
#if defined(__SSE2__)
  // Most lines are short and lie whole in the buffer with their line end,
  // and thirty-two bytes or more of the buffer are left: the line end is
  // looked for thirty-two bytes at a time, where only the bytes below 0x1B
  // (the line end, as a rule, now and then a tab) are looked at, and those
  // past the longest line not at all. Any other line, and one that meets
  // the end of what the buffer holds, is found as near the buffer's end.
  // (Inline: it runs for every line of a raw file, twice, and the look at
  // the file's end before it has already asked most of what it asks.)
  if (!data_ended_ && buffer_.size() - buffer_pos_ >= 32) {
    const char* const start = buffer_.data() + buffer_pos_;
    const char* const held_end = buffer_.data() + buffer_.size();
    const char* const limit = start + std::min<std::size_t>(held_end - start, kMaxLineLength);
    const __m128i data_end = _mm_set1_epi8(kDataEnd);
    for (const char* p = start; held_end - p >= 32 && p < limit; p += 32) {
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      const __m128i first_low = _mm_cmpeq_epi8(_mm_min_epu8(first, data_end), first);
      const __m128i second_low = _mm_cmpeq_epi8(_mm_min_epu8(second, data_end), second);
      if (_mm_movemask_epi8(_mm_or_si128(first_low, second_low)) == 0) continue;
      std::uint32_t low = static_cast<std::uint32_t>(_mm_movemask_epi8(first_low)) |
                          static_cast<std::uint32_t>(_mm_movemask_epi8(second_low)) << 16;
      const char* stop = nullptr;
      for (; low != 0 && stop == nullptr; low &= low - 1) {
        const char* const c = p + std::countr_zero(low);
        if (*c == '\r' || *c == '\n' || *c == kDataEnd) stop = c;
      }
      if (stop == nullptr) continue;
      if (stop >= limit || *stop == kDataEnd) break;
      const char* next = stop + 1;
      if (*stop == '\r') {
        while (next != held_end && *next == '\n') ++next;
        if (next == held_end) break;
      }
      last_line_open_ = false;
      buffer_pos_ = static_cast<std::size_t>(next - buffer_.data());
      return {start, static_cast<std::size_t>(stop - start)};
    }
  }
#endif
  return read_line_view_near_buffer_end(where);
}

// Stops with error 55 when the two typed names are one existing host file:
// an output opened over its own input would empty it before it is read.
void require_distinct_files(const DosNames& names, std::string_view input, std::string_view output,
                            std::source_location where = std::source_location::current());

}  // namespace survey
