#include "rawread/raw_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/number_text.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

// The events of a parse as short texts: "stn|A |", "ht 1.52",
// "ro|B | 10.3 10", "obs 45.302 90 50.123 1.5 1", "end".
class Recorder final : public RawRecordEvents {
 public:
  void station_started(const std::string& name) override { log.push_back("stn|" + name + "|"); }
  void instrument_height_read(double height) override { log.push_back("ht" + number_text(height)); }
  void ro_record(const CurrentObservation& c) override {
    log.push_back("ro|" + c.target_name + "|" + number_text(c.horizontal_angle) +
                  number_text(c.point_code));
  }
  void observation_record(const CurrentObservation& c) override {
    log.push_back("obs" + number_text(c.horizontal_angle) + number_text(c.zenith_angle) +
                  number_text(c.slope_distance) + number_text(c.target_height) +
                  number_text(c.point_code));
  }
  void end_of_data() override { log.push_back("end"); }
  std::vector<std::string> log;
};

std::vector<std::string> parse_file(const std::string& bytes) {
  testing::TempDir dir;
  testing::write_bytes(dir.path() / "RAW", bytes);
  TextFile raw = TextFile::open_path(dir.path() / "RAW", TextFile::Mode::input);
  CurrentObservation current;
  Recorder recorder;
  read_raw_records(raw, current, recorder);
  return recorder.log;
}

// The lines of a raw file, each ended by CR LF, then the end-of-data line.
std::string raw_file(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes + "0=99 1=0 \r\n";
}

using Log = std::vector<std::string>;

TEST(RawRecords, ClassifiesRecords) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Log events;
  };
  const std::string observation = "5=101 4=1 6=1.500 7=45.3020 8=90.0000 9=50.123 ";
  const std::string obs_event = "obs 45.302 90 50.123 1.5 1";
  const Case cases[] = {
      {"nothing before the end-of-data line", {}, {"end"}},
      {"station, height and RO in one record",
       {"2=A 3=1.52 62=B 21=0.0000 "},
       {"stn|A |", "ht 1.52", "ro|B | 0 10", "end"}},
      {"2= found inside 62=", {"62=B 21=10.3000 "}, {"stn|B |", "ro|B | 10.3 10", "end"}},
      {"2= found inside 52=, 3= inside 53=", {"52=X 53=2 4=1 "}, {"stn|X |", "ht 2", "end"}},
      {"an observation", {observation}, {obs_event, "end"}},
      {"the slope distance persists",
       {observation, "5=102 4=1 6=1.500 7=45.3020 8=90.0000 "},
       {obs_event, obs_event, "end"}},
      {"a record of blanks repeats the observation",
       {observation, "   "},
       {obs_event, obs_event, "end"}},
      {"an empty record is passed over", {observation, ""}, {obs_event, "end"}},
      {"0= inside 10= clears the slope distance", {observation, "10=5 "}, {obs_event, "end"}},
      {"0= clears before the 9= item is read",
       {"10=5 4=1 7=1 8=90 9=12.5 "},
       {"obs 1 90 12.5 0 1", "end"}},
      {"3= clears the slope distance", {observation, "3=1.6 "}, {obs_event, "ht 1.6", "end"}},
      {"the first of two equal items counts", {"4=2 9=1 9=2 "}, {"obs 0 0 1 0 2", "end"}},
      {"a record after an RO record without 4= is an RO record again",
       {"62=B 21=1 ", "5=C 7=2 8=90 9=10 "},
       {"stn|B |", "ro|B | 1 10", "ro|C | 2 10", "end"}},
      {"an RO record with a slope distance is no observation",
       {"4=10 5=B 7=3 9=10 "},
       {"ro|B | 3 10", "end"}},
      {"4= empty sets code 0, 5= empty a single blank",
       {"62=B 21=1 ", "4= 5= 9=7 "},
       {"stn|B |", "ro|B | 1 10", "obs 1 0 7 0 0", "end"}},
      {"a name without a blank after it runs to the end of the record",
       {"9=3 4=1 2=STN"},
       {"stn|STN|", "obs 0 0 3 0 1", "end"}},
      {"a number without a blank after it", {"4=1 9=12.5"}, {"obs 0 0 12.5 0 1", "end"}},
      {"an item text at the very end gives an empty value",
       {"4=1 9=8 2="},
       {"stn||", "obs 0 0 8 0 1", "end"}},
      {"nothing is read after the first end-of-data line",
       {"2=A ", "0=99 1=0 ", "2=B "},
       {"stn|A |", "end"}},
      {"10=99 ends the data", {"2=A ", "4=1 10=99 9=5 ", "2=B "}, {"stn|A |", "end"}},
      {"20=99 ends the data", {"20=99 ", "2=B "}, {"end"}},
      {"-9 at the start ends the data", {"-9", "2=B "}, {"end"}},
      {"-9 as characters 2 and 3 ends the data", {"x-9 ", "2=B "}, {"end"}},
      {"-9 later on does not", {"xx-9 2=B "}, {"stn|B |", "end"}},
      {"! and a blank anywhere ends the data", {"2=A x! y", "2=B "}, {"end"}},
      {"! without a blank does not", {"2=A!B "}, {"stn|A!B |", "end"}},
      {"a later ! and a blank after one without", {"2=A!B x! ", "2=B "}, {"end"}},
      {"! as the last character does not", {"2=A !"}, {"stn|A |", "end"}},
      {"= first or after a letter is no item", {"=1 x=2 2=A "}, {"stn|A |", "end"}},
      {"0=9 at the end of the record is not 0=99", {"4=1 9=5 0=9"}, {"obs 0 0 5 0 1", "end"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_file(raw_file(c.lines)), c.events) << c.what;
  }
}

// A record is searched for its "=" and "!" eight characters at a time: an
// item text, "! " or "0=99" at any place of a word, or in the shorter rest
// of the record, is found there.
TEST(RawRecords, ItemTextsAtEveryPlaceOfAWord) {
  for (std::size_t at = 0; at < 18; ++at) {
    const std::string pad(at, 'x');
    SCOPED_TRACE("after " + std::to_string(at) + " characters");
    EXPECT_EQ(parse_file(raw_file({pad + "4=1 9=5 "})), (Log{"obs 0 0 5 0 1", "end"}));
    EXPECT_EQ(parse_file(raw_file({pad + "62=B 21=1 "})), (Log{"stn|B |", "ro|B | 1 10", "end"}));
    EXPECT_EQ(parse_file(raw_file({pad + "! ", "2=B "})), (Log{"end"}));
    EXPECT_EQ(parse_file(raw_file({pad + "!", "2=B "})), (Log{"stn|B |", "end"}));
    EXPECT_EQ(parse_file(raw_file({pad + "10=99", "2=B "})), (Log{"end"}));
  }
}

TEST(RawRecords, EndOfTheDataEndsTheRawFile) {
  struct Case {
    const char* what;
    std::string bytes;
    Log events;
  };
  const Case cases[] = {
      {"Ctrl-Z before the appended line",
       "2=A \r\n4=1 9=5 \r\n\x1a"
       "0=99 1=0 \r\n",
       {"stn|A |", "obs 0 0 5 0 1", "end"}},
      {"no end-of-data line at all", "2=A \r\n4=1 9=5 ", {"stn|A |", "obs 0 0 5 0 1", "end"}},
      {"empty file", "", {"end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_file(c.bytes), c.events) << c.what;
}

TEST(RawRecords, LongRecordIsReadAsTwo) {
  // 255 characters end a line: the 9= item beyond them is a record of its
  // own, which takes the code of the first part.
  std::string first = "4=1 7=1 8=90 ";
  first += std::string(255 - first.size(), 'x');
  EXPECT_EQ(parse_file(raw_file({first + "9=50 "})), (Log{"obs 1 90 50 0 1", "end"}));
}

// A number is read where its value lies, up to the blank that ends it; a
// value that starts with a blank is empty, and so 0.
TEST(RawRecords, NumbersEndAtTheirBlank) {
  struct Case {
    const char* record;
    const char* event;
  };
  const Case cases[] = {
      {"4=1 7= 3 9=5 ", "obs 0 0 5 0 1"},
      {"4=1 7=\t3 9=5 ", "obs 3 0 5 0 1"},
      {"4=1 7=\t 3 9=5 ", "obs 0 0 5 0 1"},
      {"4=1 7=2.5E 3 9=5 ", "obs 2.5 0 5 0 1"},
      {"4=1 7=+ 3 9=5 ", "obs 0 0 5 0 1"},
      {"4=1 9=5 7=12", "obs 12 0 5 0 1"},
      {"4=1 9=5 21=1.5E2 ", "obs 150 0 5 0 1"},
      // Signs, exponents, second points and digits either side of seven
      // around the point, read as number_value reads them.
      {"4=1 9=5 7=-12.5 ", "obs-12.5 0 5 0 1"},
      {"4=1 9=5 7=+.5D1 ", "obs 5 0 5 0 1"},
      {"4=1 9=5 7=1.2.3 ", "obs 1.2 0 5 0 1"},
      {"4=1 9=5 7=12345678.25 ", "obs 12345678.25 0 5 0 1"},
      {"4=1 9=123.4567891", "obs 0 0 123.4567891 0 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_file(raw_file({c.record})), (Log{c.event, "end"})) << c.record;
}

// The look at a raw file before it is read: the first damaged item, and
// whether the data ends inside a line just as the text file itself says,
// also where lines follow the first end-of-data line.
TEST(RawRecords, CheckFindsTheDamageAndTheLastLineEnd) {
  struct Case {
    const char* what;
    std::string bytes;
    long long damaged_line;  // 0: none
  };
  const std::string x300(300, 'x');
  const Case cases[] = {
      {"empty file", "", 0},
      {"last line ended", "2=A \r\n9=5 \r\n", 0},
      {"last line open", "2=A \r\n9=5 ", 0},
      {"end-of-data line, open", "2=A \r\n0=99 1=0 ", 0},
      {"end-of-data line, then an ended line", "0=99 1=0 \r\n9=x \r\n", 0},
      {"end-of-data line, then an open line", "0=99 1=0 \r\n9=x ", 0},
      {"end-of-data line, then a long open line", "0=99 1=0 \r\n" + x300, 0},
      {"a long line holding the end-of-data line, open", "0=99 " + x300, 0},
      {"Ctrl-Z after an open line", "9=5 \x1a", 0},
      {"damaged on line 2", "2=A \r\n9=5,5 \r\n0=99 1=0 ", 2},
      {"! and a blank end the data before the damage", "4=1 ! \r\n9=5,5 \r\n", 0},
      {"-9 ends the data before the damage", "-9\r\n9=5,5 \r\n", 0},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_bytes(dir.path() / "RAW", c.bytes);
    TextFile raw = TextFile::open_path(dir.path() / "RAW", TextFile::Mode::input);
    const RawFileCheck check = check_raw_file(raw);
    EXPECT_EQ(check.damaged ? check.damaged->line : 0, c.damaged_line);
    if (check.damaged) continue;
    TextFile again = TextFile::open_path(dir.path() / "RAW", TextFile::Mode::input);
    EXPECT_EQ(check.ends_inside_a_line, again.data_ends_inside_a_line());
  }
}

// A record as the converters write it is read key by key, each value once,
// and a short one is looked at for damaged numbers all at once; text that
// is no item, making the record 64 characters or more, leaves it to the
// full search for its item texts. So each record here, read as it stands
// and with "x" after it up to that length (which holds no item text),
// gives the same events and the same damaged item, whichever way it is
// read.
TEST(RawRecords, UsualRecordsReadAsTheFullSearchReadsThem) {
  const char* const records[] = {
      "5=101 4=1 6=1.500 7=45.3020 8=90.0000 9=50.123 ",
      "2=S1 3=1.636 5=A1 4=10 21=335.27472 ",
      "62=B 21=10.3000 5=C 7=2 8=90 9=10 ",
      "12=X 13=2 14=7 16=1.5 17=3 18=91 19=4.5 ",
      "4=2 9=1 9=2 7=1 7=3 21=5 21=6 ",
      "10=5 4=1 7=1 8=90 9=12.5 ",
      "4=1 9=5 10=99 ",
      "4=1 9=5 0=9 ",
      "5= 4= 9=7 ",
      "4=-3 6=+1.5 7=-.5 8=12. 9=-0 ",
      "4=1 9=1234567.1234567 7=12345678 ",
      "4=1 9=5 7=1.5E2 ",
      "4=1 9=5 7=1.2.3 ",
      "4=1 9=5 121=7 ",
      "4=1 9=5,5 7=2 ",
      "4=1 9=9O.2 7=2 ",
      "4=1 9=x5 7=2 ",
      "4=1 9=+x 7=2 ",
      "4=1 9=5=3 7=2 ",
      "4=1 9=. 7=2 ",
      "4=1 9=- 7=2 ",
      "4=1 21=5,5 7=2 ",
      "4=1 7=3 9= 5 ",
      "4=1 9=5 5=A=B 7=2 ",
      "4=10 5=A!4=1 7=5 ",
      "4=10 5=B=4=1 7=5 ",
      "4=1 5=B=9=1 7=5 ",
      "4=1 9=5,4=3 ",
      "9=1.5x7=3 4=1 ",
      "4=1 9=5 5=ABCDEFGHIJKLMNOPQ 2=Z ",
      "4=1  9=5 ",
      "x4=1 9=5 ",
      "11=A 4=1 9=5 ",
      "4=1 9=5 1=x ",
      "=5 4=1 9=5 ",
      "= 4=1 ",
      "4=1 9=5 A=B ",
      "21=-5 4=1 ",
      "9=5 62=A.B 4=7 ",
      "4=1 9=.5 7=5. ",
      "4=1 9=5 7=. ",
      "4=1 9=5 7=.. ",
      "4=1 9=5 7=1..2 ",
      "4=1 9=5 7=0.5. ",
      "4=1 9=5 5=0 ",
      "4=1 9=5 5=A 0=1 ",
      "4=1 9=5 5=A!B ",
      "4=1 9=5 7=1! ",
      "4=1 7=2.x 9=5 ",
      "-9 4=1 9=5 ",
      "5=2 4=135 6=1.500 7=329.34267 8=88.58111 9=336.645 ",
      "5=2 4=135 6=1.500 7=329.34267 8=88.58111 9=336.645 5=A! ",
      "5=2 4=135 6=1.500 7=329.34267 8=88.58111 9=336.645 0=99 ",
      "5=2 4=135 6=1.500 7=329.34267 8=88.58111 9=336.6,5 ",
  };
  testing::TempDir dir;
  // The damaged item, and the line it is on: a damaged record after the
  // one looked at tells whether the look stopped at it.
  const auto damaged = [&](const std::string& record) {
    testing::write_bytes(dir.path() / "RAW", record + "\r\n4=1 9=5,5 \r\n");
    TextFile raw = TextFile::open_path(dir.path() / "RAW", TextFile::Mode::input);
    const RawFileCheck check = check_raw_file(raw);
    return check.damaged ? check.damaged->item + " on " + std::to_string(check.damaged->line)
                         : std::string("none");
  };
  const auto full_search = [](const std::string& record) {
    return record + std::string(record.size() < 63 ? 64 - record.size() : 1, 'x');
  };
  for (const std::string record : records) {
    SCOPED_TRACE(record);
    EXPECT_EQ(parse_file(raw_file({record})), parse_file(raw_file({full_search(record)})));
    // The short look reads sixteen characters at a time: each item is met
    // at every place in them, and the record's end too, by blanks before
    // the record, which hold no item.
    for (std::size_t blanks = 0; blanks <= 16 && blanks + record.size() < 64; ++blanks) {
      const std::string moved = std::string(blanks, ' ') + record;
      EXPECT_EQ(damaged(moved), damaged(full_search(moved))) << blanks << " blanks before";
    }
  }
}

TEST(RawRecords, ItemValues) {
  struct Case {
    const char* record;
    const char* item;
    int position;
    const char* value;
  };
  const Case cases[] = {
      {"2=A 3=1.5 ", "2=", 1, "A "}, {"2=A 3=1.5 ", "3=", 5, "1.5 "},
      {"62=B 21=1 ", "2=", 2, "B "}, {"62=B 21=1 ", "21=", 6, "1 "},
      {"5= 6=1 ", "5=", 1, " "},     {"7=12", "7=", 1, "12"},
      {"4=1 ", "9=", 0, ""},
  };
  for (const Case& c : cases) {
    const int position = find_item(c.record, c.item);
    EXPECT_EQ(position, c.position) << c.record << " " << c.item;
    if (position != 0) {
      EXPECT_EQ(item_value(c.record, position, c.item), c.value) << c.record << " " << c.item;
    }
  }
}

}  // namespace
}  // namespace survey
