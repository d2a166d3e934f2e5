#include "common/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/tool_error.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

using testing::error_of;

std::string printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      out.push_back(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 15]);
    }
  }
  return out;
}

class TextFileTest : public ::testing::Test {
 protected:
  fs::path file(std::string_view bytes) {
    const fs::path path = dir_.path() / "IN.TXT";
    write_bytes(path, bytes);
    return path;
  }
  TempDir dir_;
};

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;  // then at_end, and one more read is 62
};

TEST_F(TextFileTest, ReadLineRules) {
  const std::string x255(255, 'x');
  const LineCase cases[] = {
      {"AB\r\nCD\r\n", {"AB", "CD"}},
      {"AB\r\nCD", {"AB", "CD"}},  // last line without a line end
      {"AB\rCD\r", {"AB", "CD"}},  // CR alone ends a line
      {"AB\nCD\n", {"AB", "CD"}},  // LF alone ends a line
      {"AB\nCD", {"AB", "CD"}},
      {"A\r\nB\nC\rD\r\n", {"A", "B", "C", "D"}},  // line ends mixed in one file
      {"AB\r\n\n\nCD\r\n", {"AB", "CD"}},          // every LF right after the CR is skipped
      {"AB\n\rCD\r\n", {"AB", "", "CD"}},          // LF CR: the CR ends an empty line
      {"\n\r\rZ\r\n", {"", "", "", "Z"}},
      {"\n\n", {"", ""}},
      {"\r\n\r\n", {"", ""}},  // empty lines
      {"", {}},
      {"AB\x1AGONE\r\n", {"AB"}},  // Ctrl-Z ends the data inside a line
      {"AB\r\n\x1A", {"AB"}},
      {"\x1A\r\nGONE\r\n", {}},
      {std::string("\0\xFF\x80\t", 4) + "\r\n", {std::string("\0\xFF\x80\t", 4)}},
      {std::string(300, 'x') + "\r\n", {x255, std::string(45, 'x')}},
      {x255 + "\r\nY\r\n", {x255, "", "Y"}},  // 255 end the line; the CR then ends an empty one
      {x255 + "\nY\n", {x255, "", "Y"}},
      {x255.substr(1) + "\r\nY", {x255.substr(1), "Y"}},
      {x255 + "x\r\n", {x255, "x"}},
      {std::string(600, 'x'), {x255, x255, std::string(90, 'x')}},  // no line end at all
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE("bytes \"" + printable(c.bytes) + "\"");
    TextFile in = TextFile::open_path(file(c.bytes), TextFile::Mode::input);
    for (const std::string& expected : c.lines) {
      ASSERT_FALSE(in.at_end());
      EXPECT_EQ(printable(in.read_line()), printable(expected));
    }
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(error_of([&] { in.read_line(); }), err::kInputPastEnd);
  }
}

// A line end or Ctrl-Z at either side of the boundary between two reads of
// the file (64 KiB) is found where it is, and a CR LF split by it is still
// one line end.
TEST_F(TextFileTest, LineEndAcrossReadChunks) {
  std::vector<std::size_t> lengths;
  for (std::size_t length = 4090; length < 4100; ++length) lengths.push_back(length);
  for (std::size_t length = 65528; length < 65545; ++length) lengths.push_back(length);
  for (const std::string_view end : {"\r\n", "\r", "\n", "\x1A"}) {
    for (const std::size_t length : lengths) {
      SCOPED_TRACE("first line length " + std::to_string(length) + ", ended by \"" +
                   printable(end) + "\"");
      TextFile in = TextFile::open_path(
          file(std::string(length, 'x') + std::string(end) + "END\r\n"), TextFile::Mode::input);
      std::size_t total = 0;
      std::string line;
      while (total < length) {
        in.read_line(line);
        ASSERT_EQ(line.find_first_not_of('x'), std::string::npos);
        total += line.size();
        if (line.size() < 255) break;
      }
      EXPECT_EQ(total, length);
      EXPECT_FALSE(in.last_line_open());
      // 65,535 is 257 lines of 255: the line end then ends an empty line.
      std::vector<std::string> rest;
      if (length % 255 == 0 && end != "\x1A") rest.push_back("");
      if (end != "\x1A") rest.push_back("END");
      for (const std::string& expected : rest) EXPECT_EQ(in.read_line(), expected);
      EXPECT_TRUE(in.at_end());
      // The lines seen where they lie are the same, the one across the
      // blocks included.
      TextFile again = TextFile::open_path(
          file(std::string(length, 'x') + std::string(end) + "END\r\n"), TextFile::Mode::input);
      std::size_t seen = 0;
      while (seen < length) {
        const std::string_view line = again.read_line_view();
        ASSERT_EQ(line.find_first_not_of('x'), std::string_view::npos);
        seen += line.size();
        if (line.size() < 255) break;
      }
      EXPECT_EQ(seen, length);
      for (const std::string& expected : rest) EXPECT_EQ(again.read_line_view(), expected);
      EXPECT_TRUE(again.at_end());
    }
  }
  // A short line after many, its end at either side of the boundary: the
  // LFs of a CR LF LF may lie in the next read.
  for (const std::string_view end : {"\r\n", "\r\n\n", "\r", "\n"}) {
    for (std::size_t end_at = 65532; end_at < 65538; ++end_at) {
      for (const std::size_t width : {31, 32, 33, 40}) {
        SCOPED_TRACE("a line of " + std::to_string(width) + " ended by \"" + printable(end) +
                     "\" at " + std::to_string(end_at));
        const std::size_t before = end_at - width;  // the bytes of the lines before it
        const std::size_t full_lines = (before - 52) / 200;
        std::vector<std::string> lines(full_lines, std::string(198, 'x'));
        lines.push_back(std::string(before - 200 * full_lines - 2, 'w'));
        lines.push_back(std::string(width, 'z'));
        lines.push_back("END");
        std::string bytes;
        for (std::size_t i = 0; i < lines.size(); ++i)
          bytes += lines[i] + (i + 2 == lines.size() ? std::string(end) : "\r\n");
        ASSERT_EQ(bytes.find('z'), before);
        TextFile seen = TextFile::open_path(file(bytes), TextFile::Mode::input);
        for (const std::string& expected : lines) {
          ASSERT_FALSE(seen.at_end());
          ASSERT_EQ(seen.read_line_view(), expected);
        }
        EXPECT_TRUE(seen.at_end());
      }
    }
  }
}

// Lines are searched for their end thirty-two, sixteen or eight bytes at a
// time: a CR, LF or Ctrl-Z at any place of any block, and of the rest after
// them, is found there, after bytes just above them (0x1B), high ones, and
// others below them that end nothing (a tab); also where a long line after
// it lets the search go by blocks of thirty-two to the end of the next.
TEST_F(TextFileTest, LineEndOrDataEndAtEveryPlaceOfAWord) {
  const std::string plain("x\x1B\x80\xFF \x7F=y", 8);
  const std::string low("\x09\x1B\x0B\x01\x19\x00\x0C\x80\x1C", 9);  // bytes that end no line
  const std::string long_line(100, 'y');
  for (const std::string& filler : {plain, low}) {
    for (std::size_t at = 0; at < 72; ++at) {
      std::string text;
      while (text.size() < at) text += filler;
      text.resize(at);
      std::vector<std::string> only_text, end_then_text = {"END"};  // no empty line at the end
      if (at != 0) {
        only_text.push_back(text);
        end_then_text.push_back(text);
      }
      struct Case {
        std::string bytes;
        std::vector<std::string> lines;
        bool open;  // the data ends inside the last line
      };
      const Case cases[] = {
          {text + "\r\nEND\r\n", {text, "END"}, false},
          {text + "\rEND\r", {text, "END"}, false},
          {text + "\nEND\n", {text, "END"}, false},
          {text + "\n\rEND\r\n", {text, "", "END"}, false},
          {text + "\x1A" + "END\r\n", only_text, false},
          {"END\r\n" + text, end_then_text, at != 0},  // the file ends in the word
          {text + "\r\n" + long_line + "\r\n", {text, long_line}, false},
          {text + "\r\n\n\n" + long_line + "\n", {text, long_line}, false},
          {text + "\r\r" + long_line + "\x1A", {text, "", long_line}, false},
          {text + "\x1A" + "END\r\n" + long_line + "\r\n", only_text, false},
      };
      for (const Case& c : cases) {
        SCOPED_TRACE("bytes \"" + printable(c.bytes) + "\"");
        const fs::path path = file(c.bytes);
        TextFile in = TextFile::open_path(path, TextFile::Mode::input);
        std::string line = "left from before";
        for (const std::string& expected : c.lines) {
          ASSERT_FALSE(in.at_end());
          in.read_line(line);
          EXPECT_EQ(printable(line), printable(expected));
        }
        EXPECT_TRUE(in.at_end());
        EXPECT_EQ(in.last_line_open(), c.open);
        EXPECT_EQ(TextFile::open_path(path, TextFile::Mode::input).data_ends_inside_a_line(),
                  c.open);
        TextFile seen = TextFile::open_path(path, TextFile::Mode::input);
        for (const std::string& expected : c.lines) {
          ASSERT_FALSE(seen.at_end());
          EXPECT_EQ(printable(seen.read_line_view()), printable(expected));
        }
        EXPECT_TRUE(seen.at_end());
        EXPECT_EQ(seen.last_line_open(), c.open);
      }
    }
  }
}

struct ItemCase {
  std::string bytes;
  std::vector<std::string> items;  // then one more read is 62
};

TEST_F(TextFileTest, ReadItemRules) {
  const std::string x255(255, 'x');
  const ItemCase cases[] = {
      {"A,B\r\n", {"A", "B"}},
      {"  A  , B\r\n", {"A  ", "B"}},              // leading blanks skipped, trailing kept
      {"\"A,B\"  ,C\r\n", {"A,B", "C"}},           // a quoted comma
      {"\"two\r\nlines\"\r\n", {"two\r\nlines"}},  // line ends inside quotes
      {"\"A\"\" \"\" ,B\r\n", {"A", "B"}},         // blanks and quotes up to the delimiter
      {"\"A\"B,C\r\n", {"A", "B", "C"}},           // other text after a quote: next item
      {"A\"B,C\r\n", {"A\"B", "C"}},               // a quote inside an item is ordinary
      {"A,\r\nB\r\n", {"A", "", "B"}},             // an empty item before the line end
      {"A\r\n\r\n\n\rB\n", {"A", "B"}},            // all CR and LF after a line end go
      {"A\nB\n", {"A", "B"}},                      // LF ends an item
      {"\t1,2\r\n", {"\t1", "2"}},                 // only blanks are skipped
      {"A,B", {"A"}},                              // data end inside an unquoted item
      {"A\x1A,B\r\n", {}},                         // Ctrl-Z is the data end
      {"\"AB", {"AB"}},                            // data end closes a quoted item
      {"   ", {}},
      {std::string(300, 'x') + ",", {x255, std::string(45, 'x')}},
      // A quoted item is cut at 255 as well; the rest reads as the next item.
      {"\"" + std::string(300, 'q') + "\"\r\n",
       {std::string(255, 'q'), std::string(45, 'q') + "\""}},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE("bytes \"" + printable(c.bytes) + "\"");
    TextFile in = TextFile::open_path(file(c.bytes), TextFile::Mode::input);
    for (const std::string& expected : c.items)
      EXPECT_EQ(printable(in.read_item()), printable(expected));
    EXPECT_EQ(error_of([&] { in.read_item(); }), err::kInputPastEnd);
  }
}

TEST_F(TextFileTest, LinesAndItemsMix) {
  TextFile in = TextFile::open_path(file("1, 2\r\nREST OF LINE\r\n"), TextFile::Mode::input);
  EXPECT_EQ(in.read_item(), "1");
  EXPECT_EQ(in.read_line(), " 2");
  EXPECT_EQ(in.read_item(), "REST OF LINE");
  EXPECT_TRUE(in.at_end());
}

TEST_F(TextFileTest, OutputLinesAndPrintItems) {
  const fs::path path = dir_.path() / "OUT.TXT";
  write_bytes(path, "OLD CONTENT\r\n");
  TextFile out = TextFile::open_path(path, TextFile::Mode::output);
  EXPECT_EQ(read_bytes(path), "");  // emptied at once
  out.write("P=");
  out.write_item(5);
  out.write_item(-2.5);
  out.end_line();
  out.write_line(std::string("\x80\x01", 2));
  out.write_ended_line("ENDED\r\n");
  EXPECT_EQ(read_bytes(path), "P= 5 -2.5 \r\n\x80\x01\r\nENDED\r\n");
  // A line that carries its line end continues the text pending before it.
  out.write("X=");
  out.write_ended_line("1\r\n");
  out.write_ended_line("2\r\n");
  out.close();
  EXPECT_EQ(read_bytes(path), "P= 5 -2.5 \r\n\x80\x01\r\nENDED\r\nX=1\r\n2\r\n");
}

// A finished line is on disk at once; an unfinished one is written when the
// file goes away, as an error stop unwinds past it.
TEST_F(TextFileTest, LinesReachTheDiskWhenEndedAndThePendingTextAtTheErrorStop) {
  const fs::path path = dir_.path() / "OUT.TXT";
  const int number = error_of([&] {
    TextFile out = TextFile::open_path(path, TextFile::Mode::output);
    out.write("FIRST");
    EXPECT_EQ(read_bytes(path), "");
    out.end_line();
    EXPECT_EQ(read_bytes(path), "FIRST\r\n");
    out.write("HALF");
    out.write_item(7);
    EXPECT_EQ(read_bytes(path), "FIRST\r\n");
    error_stop(err::kInputPastEnd);
  });
  EXPECT_EQ(number, err::kInputPastEnd);
  EXPECT_EQ(read_bytes(path), "FIRST\r\nHALF 7 ");
}

TEST_F(TextFileTest, AppendKeepsTheCtrlZAndWritesAfterIt) {
  const fs::path path = dir_.path() / "LOG.TXT";
  write_bytes(path, "OLD\r\n\x1A");
  TextFile out = TextFile::open_path(path, TextFile::Mode::append);
  out.write_line("NEW");
  out.close();
  EXPECT_EQ(read_bytes(path), "OLD\r\n\x1ANEW\r\n");

  TextFile in = TextFile::open_path(path, TextFile::Mode::input);
  EXPECT_EQ(in.read_line(), "OLD");
  EXPECT_TRUE(in.at_end());  // the appended line lies beyond the data end

  const fs::path fresh = dir_.path() / "NEW.TXT";
  TextFile created = TextFile::open_path(fresh, TextFile::Mode::append);
  created.write_line("A");
  created.close();
  EXPECT_EQ(read_bytes(fresh), "A\r\n");
}

TEST_F(TextFileTest, MovedFileKeepsItsPendingText) {
  const fs::path path = dir_.path() / "OUT.TXT";
  TextFile first = TextFile::open_path(path, TextFile::Mode::output);
  first.write("AB");
  TextFile second = std::move(first);
  EXPECT_EQ(error_of([&] { first.write("X"); }), err::kBadFileNumber);
  second.write_line("C");
  second.close();
  first.close();  // closing a closed file does nothing
  EXPECT_EQ(read_bytes(path), "ABC\r\n");
}

TEST_F(TextFileTest, OpenErrors) {
  const DosNames names(testing::drive_c_at(dir_.path().string()));
  fs::create_directory(dir_.path() / "SUB");
  struct Case {
    const char* name;
    TextFile::Mode mode;
    int error;
  };
  const Case cases[] = {
      {"C:\\MISSING.TXT", TextFile::Mode::input, err::kFileNotFound},
      {"C:\\NODIR\\A.TXT", TextFile::Mode::input, err::kPathNotFound},
      {"C:\\NODIR\\A.TXT", TextFile::Mode::output, err::kPathNotFound},
      {"C:\\SUB", TextFile::Mode::input, err::kPathFileAccessError},
      {"C:\\sub", TextFile::Mode::output, err::kPathFileAccessError},
      {"C:\\SUB\\", TextFile::Mode::append, err::kPathFileAccessError},
      {"", TextFile::Mode::output, err::kBadFileName},
      {"Q:\\A.TXT", TextFile::Mode::output, err::kBadFileName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name ") + c.name);
    EXPECT_EQ(error_of([&] { TextFile::open(names, c.name, c.mode); }), c.error);
  }
  EXPECT_EQ(
      error_of([&] { TextFile::open(names, std::string("A\0B", 3), TextFile::Mode::output); }),
      err::kBadFileName);
  EXPECT_FALSE(fs::exists(dir_.path() / "MISSING.TXT"));
  EXPECT_EQ(
      error_of([&] { TextFile::open_path(dir_.path() / "NODIR" / "A", TextFile::Mode::input); }),
      err::kPathNotFound);
  EXPECT_EQ(error_of([&] { TextFile::open_path(dir_.path() / "NONE", TextFile::Mode::input); }),
            err::kFileNotFound);
}

TEST_F(TextFileTest, WrongUseOfAFile) {
  TextFile in = TextFile::open_path(file("A\r\n"), TextFile::Mode::input);
  EXPECT_EQ(error_of([&] { in.write("X"); }), err::kBadFileMode);
  EXPECT_EQ(error_of([&] { in.end_line(); }), err::kBadFileMode);
  EXPECT_EQ(error_of([&] { in.write_ended_line("X\r\n"); }), err::kBadFileMode);
  TextFile out = TextFile::open_path(dir_.path() / "OUT.TXT", TextFile::Mode::output);
  EXPECT_EQ(error_of([&] { out.read_line(); }), err::kBadFileMode);
  EXPECT_EQ(error_of([&] { out.read_item(); }), err::kBadFileMode);
  EXPECT_EQ(error_of([&] { out.at_end(); }), err::kBadFileMode);
  in.close();
  out.close();
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(error_of([&] { in.read_line(); }), err::kBadFileNumber);
  EXPECT_EQ(error_of([&] { in.at_end(); }), err::kBadFileNumber);
  EXPECT_EQ(error_of([&] { out.write_line("X"); }), err::kBadFileNumber);
  EXPECT_EQ(error_of([&] { out.write_ended_line("X\r\n"); }), err::kBadFileNumber);
}

TEST_F(TextFileTest, PermissionRefusedIs75) {
  const fs::path path = dir_.path() / "RO.TXT";
  write_bytes(path, "A\r\n");
  fs::permissions(path, fs::perms::owner_read);
  bool refused = false;
  try {
    TextFile::open_path(path, TextFile::Mode::append);
  } catch (const ToolError& e) {
    refused = true;
    EXPECT_EQ(e.number(), err::kPathFileAccessError);
  }
  if (refused) return;
  // With rights that ignore file modes (root), a file the kernel itself
  // refuses to open for writing still says no.
  const fs::path kernel_file = "/sys/kernel/notes";
  if (!fs::exists(kernel_file)) GTEST_SKIP() << "running with rights that ignore file permissions";
  EXPECT_EQ(error_of([&] { TextFile::open_path(kernel_file, TextFile::Mode::append); }),
            err::kPathFileAccessError);
}

TEST_F(TextFileTest, FullDiskIs61) {
  testing::MemoryFileSystem files;
  files.fill_disk_at("FULL.TXT", 0);
  TextFile out = TextFile::open_path("FULL.TXT", TextFile::Mode::output, files);
  out.write("X");  // nothing reaches the disk before the line end
  EXPECT_EQ(error_of([&] { out.end_line(); }), err::kDiskFull);
  EXPECT_EQ(error_of([&] { out.write_ended_line("Y\r\n"); }), err::kDiskFull);
  out.write("PENDING");
  EXPECT_EQ(error_of([&] { out.close(); }), err::kDiskFull);
  EXPECT_FALSE(out.is_open());
}

}  // namespace
}  // namespace survey
