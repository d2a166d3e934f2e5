/*
 * Runs the converter end to end on scripted keyboard input and compares what it leaves behind: the
 * raw file, the input grown by its end-of-data line, the screen text and the returned error
 * number. The table-driven conversion tests build a fresh TestTool for each case, because a run
 * uses up its keys and changes its input file. The two text predicates are also checked directly,
 * without files. The error tests at the end either put a memory file system under the tool to
 * provoke faults, or call convert_gst_file itself to catch the error before run_sulvane turns it
 * into a number.
 */
#include "convert/sulvane.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "tests/support/memory_file_system.h"
#include "tests/support/test_tool.h"

namespace survey {
namespace {

using testing::TestTool;

// Passes the gate, picks a job file JOB1.job and the raw file OUT.RAW.
constexpr const char* kJobDialogue = "xY\nJOB1\nOUT.RAW\n";
// The same for an observation file OBS1.obs.
constexpr const char* kObsDialogue = "xN\nOBS1\nOUT.RAW\n";
// Spelled out rather than built from kGstEndOfDataLine, so a change to that constant shows up as a
// failing comparison of the grown input.
constexpr const char* kSentinel = "0=99 1=0\r\n";

TEST(Sulvane, TerminatorOfEachKind) {
  struct Case {
    const char* joined;
    GstFileKind kind;
    bool complete;
  };
  // The terminator is looked for as plain text, not as a whole key: "19=x " completes a job record
  // through its "9=", and "161=x " an observation record through its "61=". Each kind ignores the
  // other's terminators.
  const Case cases[] = {
      {"", GstFileKind::job, false},
      {"5=101 6=1.5 ", GstFileKind::job, false},
      {"5=101 9=12.5 ", GstFileKind::job, true},
      {"7=45.3020 21=10 ", GstFileKind::job, true},
      {"19=x ", GstFileKind::job, true},
      {"61=1 ", GstFileKind::job, false},
      {"21=10 9=12.5 ", GstFileKind::observation, false},
      {"161=x ", GstFileKind::observation, true},
      {"5=7 61= ", GstFileKind::observation, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gst_record_complete(c.joined, c.kind), c.complete)
        << '"' << c.joined << "\" kind " << static_cast<int>(c.kind);
  }
}

// The search for the terminators and the end-of-data text looks only at a
// line's '=' signs, eight bytes at a time: held against a plain search on
// texts of every length up to 40 made of pieces of those words, so that a
// word lies across the eight-byte steps, in the last overlapping step and
// at both ends of the text.
TEST(Sulvane, WordSearchAgreesWithAPlainSearch) {
  // Besides the whole words there are fragments that make them only when they meet, such as "0=9"
  // followed by "9 1=0", or "2" followed by "1=". Near misses come about the same way.
  const std::string_view pieces[] = {
      "0=99 1=0", "0=9", "9 1=0", "21=", "9=", "61=", "1=", "=", " ", "x", "0", "1", "2", "9"};
  const auto holds = [](std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
  };
  // The fixed seed makes a build try the same texts on every run, so a failing text can be met
  // again.
  std::mt19937 random(1989);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    while (text.size() < 48) text += pieces[random() % std::size(pieces)];
    // The text has at least 48 characters here, so an offset of up to 7 and a length of up to 40
    // stay inside it and the length drawn is the length obtained, 0 included. The offset may cut a
    // piece in two, which leaves texts starting with a fragment such as "1=" from "21=".
    text = text.substr(random() % 8, random() % 41);
    SCOPED_TRACE('"' + text + '"');
    EXPECT_EQ(gst_record_complete(text, GstFileKind::job), holds(text, "21=") || holds(text, "9="));
    EXPECT_EQ(gst_record_complete(text, GstFileKind::observation), holds(text, "61="));
    EXPECT_EQ(gst_line_ends_data(text), holds(text, kGstEndOfDataLine));
  }
}

TEST(Sulvane, JoinsPhysicalLinesIntoRawRecords) {
  struct Case {
    const char* what;
    const char* dialogue;
    std::string input;
    std::string output;
  };
  // Used for a line of 255 + 2 + 43 = 300 characters. The expected record has a blank after the
  // 255th, so the rest of a long line is joined as if it were a line of its own; "9=" starts just
  // past that cut, so the first piece cannot complete the record.
  const std::string a255(255, 'A');
  const Case cases[] = {
      {"three lines, the third with 9=", kJobDialogue, "5=101\r\n6=1.500\r\n9=50.123\r\n",
       "5=101 6=1.500 9=50.123 \r\n"},
      {"21= on each line", kJobDialogue, "21=1.0000\r\n21=2.0000 7=3\r\n21=4\r\n",
       "21=1.0000 \r\n21=2.0000 7=3 \r\n21=4 \r\n"},
      {"observation file ends only at 61=", kObsDialogue,
       "21=1.0000\r\n9=50.1\r\n61=A\r\n9=2\r\n61=B\r\n", "21=1.0000 9=50.1 61=A \r\n9=2 61=B \r\n"},
      {"61= does not end a job record", kJobDialogue, "61=A\r\n9=2\r\n", "61=A 9=2 \r\n"},
      {"unfinished lines before the end are dropped", kJobDialogue, "9=1\r\n5=101\r\n6=1\r\n",
       "9=1 \r\n"},
      {"empty lines are joined too", kJobDialogue, "\r\n5=1\r\n\r\n9=2\r\n", " 5=1  9=2 \r\n"},
      {"CR alone ends a line, LF after it is skipped", kJobDialogue, "5=1\r9=2\r\n\n21=3\r\n",
       "5=1 9=2 \r\n21=3 \r\n"},
      {"300 characters are joined as two pieces", kJobDialogue,
       a255 + "9=" + std::string(43, '1') + "\r\n", a255 + " 9=" + std::string(43, '1') + " \r\n"},
      {"empty file", kJobDialogue, "", ""},
      {"sentinel already inside the data stops there", kJobDialogue, "9=1\r\n0=99 1=0\r\n9=2\r\n",
       "9=1 \r\n"},
      {"line holding the sentinel text among others", kJobDialogue, "9=1\r\n9=2 0=99 1=0 x\r\n",
       "9=1 \r\n"},
  };
  for (const Case& c : cases) {
    TestTool t(c.dialogue);
    // This compares pointers, not text, so each row of the table must name one of the two dialogue
    // constants; the same keys written out as a literal could pick the wrong input name.
    const char* input_name = c.dialogue == kJobDialogue ? "JOB1.JOB" : "OBS1.OBS";
    t.put_file(input_name, c.input);
    // An ASSERT leaves the whole test at the first failed run, since the files of such a run say
    // nothing useful; the screen text is printed to show where it stopped.
    ASSERT_EQ(run_sulvane(t.tool()), 0) << c.what << "\n" << t.stream();
    EXPECT_EQ(t.file("OUT.RAW"), c.output) << c.what;
    // One sentinel is added whatever the input held: an empty file ends up as the sentinel alone,
    // and a file that already has one inside still gets another at its end.
    EXPECT_EQ(t.file(input_name), c.input + kSentinel) << c.what;
  }
}

// An unfinished last line must get its CR LF before the sentinel. Without it "9=2" would grow into
// "9=20=99 1=0", a line that holds the end-of-data text, and the conversion would stop there and
// lose the 9=2.
TEST(Sulvane, LastLineWithoutLineEndIsConvertedNotSwallowed) {
  struct Case {
    std::string input;
    std::string grown;
    std::string output;
  };
  const Case cases[] = {
      {"5=1\r\n9=2", "5=1\r\n9=2\r\n0=99 1=0\r\n", "5=1 9=2 \r\n"},
      {"21=3", "21=3\r\n0=99 1=0\r\n", "21=3 \r\n"},
      // A line ended by CR alone is ended already.
      {"21=3\r", "21=3\r0=99 1=0\r\n", "21=3 \r\n"},
      // LF alone ends a line as CR LF does.
      {"21=3\n", "21=3\n0=99 1=0\r\n", "21=3 \r\n"},
      {"5=1\n9=2\n21=3\r\n", "5=1\n9=2\n21=3\r\n0=99 1=0\r\n", "5=1 9=2 \r\n21=3 \r\n"},
  };
  for (const Case& c : cases) {
    TestTool t(kJobDialogue);
    t.put_file("JOB1.JOB", c.input);
    ASSERT_EQ(run_sulvane(t.tool()), 0) << c.input;
    EXPECT_EQ(t.file("JOB1.JOB"), c.grown) << c.input;
    EXPECT_EQ(t.file("OUT.RAW"), c.output) << c.input;
  }
}

// Lines that never bring the terminator make one record at most 32,767
// characters long; one character more ends the conversion with error 5,
// the records completed before it written.
TEST(Sulvane, JoinedRecordLongerThan32767CharactersIsError5) {
  struct Case {
    std::size_t last_line;  // characters of the line that ends the long record
    int error;
  };
  // 327 lines of 99 characters and their blanks: 32,700 characters.
  std::string long_lines;
  for (int i = 0; i < 327; ++i) long_lines += std::string(99, 'x') + "\r\n";
  // The blank after the last line counts too: 32,700 + 66 + 1 = 32,767 just fits, and 67 makes
  // 32,768.
  const Case cases[] = {{66, 0}, {67, 5}};
  for (const Case& c : cases) {
    TestTool t(kJobDialogue);
    // The terminator takes two of the line's characters, and the lines of x before it hold none,
    // so the record can be completed only by this line.
    const std::string last = "9=" + std::string(c.last_line - 2, 'y');
    t.put_file("JOB1.JOB", "21=1\r\n" + long_lines + last + "\r\n21=2\r\n");
    EXPECT_EQ(run_sulvane(t.tool()), c.error) << c.last_line;
    const std::string output = t.file("OUT.RAW");
    EXPECT_EQ(output.substr(0, 7), "21=1 \r\n") << c.last_line;
    if (c.error == 0) {
      // The first record with its line end (7), the long record with its closing blank, its CR LF
      // (2), and the record "21=2 " with its line end (7).
      EXPECT_EQ(output.size(), 7 + 32767 + 2 + 7) << c.last_line;
    } else {
      EXPECT_EQ(output, "21=1 \r\n") << c.last_line;
      EXPECT_NE(t.stream().find("Error 5  at pgm-ctr:"), std::string::npos) << t.stream();
    }
  }
}

TEST(Sulvane, EndOfDataBeforeTheSentinelEndsNormally) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
  };
  // The literals are split after \x1a because a hex escape takes in every hex digit that follows,
  // and the 9 would become part of it. Where Ctrl-Z is the last character of the input, the
  // sentinel follows it directly, with no CR LF put between.
  const Case cases[] = {
      {"Ctrl-Z after a complete record", "9=1\r\n\x1a", "9=1 \r\n"},
      {"Ctrl-Z inside a record being joined", "9=1\r\n5=2\r\n\x1a", "9=1 \r\n"},
      {"Ctrl-Z first",
       "\x1a"
       "9=1\r\n",
       ""},
      {"Ctrl-Z in the middle of a line",
       "9=1\r\n5=2\x1a"
       "9=3\r\n",
       "9=1 \r\n"},
  };
  for (const Case& c : cases) {
    TestTool t(kJobDialogue);
    t.put_file("JOB1.JOB", c.input);
    ASSERT_EQ(run_sulvane(t.tool()), 0) << c.what << "\n" << t.stream();
    EXPECT_EQ(t.file("OUT.RAW"), c.output) << c.what;
    // The sentinel is still appended, after the Ctrl-Z where it is never read.
    EXPECT_EQ(t.file("JOB1.JOB"), c.input + kSentinel) << c.what;
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(t.row(row), "") << c.what << " row " << row;
  }
}

TEST(Sulvane, SecondRunOnTheSameInputGivesTheSameOutput) {
  const std::string input = "5=101\r\n9=50.123\r\n21=2\r\n";
  TestTool first(kJobDialogue);
  first.put_file("JOB1.JOB", input);
  ASSERT_EQ(run_sulvane(first.tool()), 0);
  const std::string output = first.file("OUT.RAW");
  EXPECT_EQ(output, "5=101 9=50.123 \r\n21=2 \r\n");

  // The second run starts from the input as the first one left it, with one sentinel, and stops at
  // that one although another is appended behind it. The output file already exists, so its old
  // contents must be replaced, not added to.
  TestTool second(kJobDialogue);
  second.put_file("JOB1.JOB", first.file("JOB1.JOB"));
  second.put_file("OUT.RAW", "old contents\r\n");
  ASSERT_EQ(run_sulvane(second.tool()), 0);
  EXPECT_EQ(second.file("OUT.RAW"), output);
  EXPECT_EQ(second.file("JOB1.JOB"), input + kSentinel + kSentinel);
}

TEST(Sulvane, DialogueAsksUntilYOrNAndShowsEachRecord) {
  // After the key for the gate come an empty answer, "YES" and "Y " with a blank, all refused; a
  // lone letter is accepted, in lower case too. The lower-case file names must reach OBS1.OBS and
  // OUT.RAW.
  TestTool t("x\nYES\nY \nn\nobs1\nout.raw\n");
  t.put_file("OBS1.OBS", "5=1\r\n61=A\r\n9=2 61=B\r\n");
  ASSERT_EQ(run_sulvane(t.tool()), 0);
  const std::string gate = "  Press a key to Continue..........( Q ) to Exit\n";
  const std::size_t at = t.stream().find(gate);
  // This must stop the test: npos plus the gate's length wraps round to a small number, and the
  // comparison below would start at a meaningless place.
  ASSERT_NE(at, std::string::npos) << t.stream();
  EXPECT_EQ(t.stream().substr(at + gate.size()),
            "Job file (Y/N)=? \n"
            "Job file (Y/N)=? YES\n"
            "Job file (Y/N)=? Y \n"
            "Job file (Y/N)=? n\n"
            "Obs Filename =? obs1\n"
            "New Filename =? out.raw\n"
            "5=1 61=A \n"
            "9=2 61=B \n");
  // The note block on the start screen, and the screen cleared at the end.
  EXPECT_NE(t.stream().find("\nNote:\n     After Obs file transfer complete.......!!!!!!!!!!!!\n"
                            "     Edit new file first line 5= to 2= for auto-reduction\n\n" +
                            gate),
            std::string::npos)
      << t.stream();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(t.row(row), "") << "row " << row;
  EXPECT_EQ(t.file("OUT.RAW"), "5=1 61=A \r\n9=2 61=B \r\n");
}

// A mistyped input name must not empty the output of the same name.
TEST(Sulvane, MissingInputStopsBeforeAnyFileIsTouched) {
  TestTool t(kJobDialogue);
  t.put_file("OUT.RAW", "5=1 9=2 \r\n");
  EXPECT_EQ(run_sulvane(t.tool()), err::kFileNotFound);
  // The end-of-data line is appended to the input, so a mistyped name must not bring a new file
  // into being that holds nothing else.
  EXPECT_FALSE(t.has_file("JOB1.JOB"));
  EXPECT_EQ(t.file("OUT.RAW"), "5=1 9=2 \r\n");
}

TEST(Sulvane, OutputInAMissingDirectoryIsAnErrorStop) {
  TestTool t("xY\nJOB1\nNOWHERE\\OUT.RAW\n");
  t.put_file("JOB1.JOB", "9=1\r\n");
  // The input is marked before the output is opened, which is why a run that fails here has
  // already grown it.
  EXPECT_EQ(run_sulvane(t.tool()), 76);
  EXPECT_NE(t.stream().find("\nError 76  at pgm-ctr: "), std::string::npos) << t.stream();
  // The input has its sentinel already; nothing else was written.
  EXPECT_EQ(t.file("JOB1.JOB"), std::string("9=1\r\n") + kSentinel);
  EXPECT_FALSE(std::filesystem::exists(t.dir() / "NOWHERE"));
}

}  // namespace
}  // namespace survey

namespace survey {
namespace {

// The lines the stream shows after the error stop, joined (a long line
// wraps at column 80).
std::string words_after_error_stop(const std::string& stream) {
  const std::size_t stop = stream.find("Error ");
  if (stop == std::string::npos) return "<no error stop>";
  std::string words;
  // Starts behind the line of the error stop itself, so the number and location are left out. Line
  // ends are dropped with nothing in their place, which puts a wrapped path back together.
  for (std::size_t at = stream.find('\n', stop) + 1; at < stream.size(); ++at) {
    if (stream[at] != '\n') words += stream[at];
  }
  return words;
}

// Under the error stop, what failed in words an office can act on: the
// name as typed and the host path it stands for.
TEST(ErrorStop, SaysWhatFailedInPlainWords) {
  using Call = testing::MemoryFileSystem::Call;
  struct Case {
    const char* what;
    std::string keys;
    std::function<void(testing::MemoryFileSystem&)> fault;
    int error;
    std::string words;
  };
  // Does nothing, but keeps the field callable: calling an empty std::function would throw.
  const auto none = [](testing::MemoryFileSystem&) {};
  const Case cases[] = {
      {"missing input", "xY\nJOB9\nOUT.RAW\n", none, err::kFileNotFound,
       "JOB9.JOB: no such file in this folder (/home/ann/jobs/JOB9.JOB)"},
      {"missing elsewhere", "xY\n\\OLD\\JOB9\nOUT.RAW\n", none, err::kFileNotFound,
       "\\OLD\\JOB9.JOB: no such file (/home/ann/jobs/OLD/JOB9.JOB)"},
      {"drive not set", "xY\nA:JOB1\nOUT.RAW\n", none, err::kBadFileName,
       "Drive A: is not set: set SURVEY_DRIVE_A to the folder it stands for"},
      {"folder missing", "xY\nJOB1\nNONE\\OUT.RAW\n", none, err::kPathNotFound,
       "NONE\\OUT.RAW: there is no folder /home/ann/jobs/NONE"},
      {"a folder as a file", "xY\nJOB1\nOLD\n", none, err::kPathFileAccessError,
       "OLD is a folder, not a file (/home/ann/jobs/OLD)"},
      {"a device as a file", "xY\nJOB1\nLPT\n",
       [](testing::MemoryFileSystem& files) { files.make_special("/home/ann/jobs/LPT"); },
       err::kPathFileAccessError, "LPT is a device or a pipe, not a file (/home/ann/jobs/LPT)"},
      {"permission refused", "xY\nJOB1\nOUT.RAW\n",
       [](testing::MemoryFileSystem& files) { files.refuse_writes("/home/ann/jobs"); },
       err::kPathFileAccessError,
       "OUT.RAW: permission denied, the file cannot be used (/home/ann/jobs/OUT.RAW)"},
      {"input that may not be written", "xY\nJOB1\nOUT.RAW\n",
       [](testing::MemoryFileSystem& files) { files.refuse_writes("/home/ann/jobs/JOB1.JOB"); },
       err::kPathFileAccessError,
       "JOB1.JOB cannot be written, and the converter marks the end of every GST file it reads: "
       "copy it to a folder you can write"},
      {"disk full", "xY\nJOB1\nOUT.RAW\n",
       [](testing::MemoryFileSystem& files) { files.fill_disk_at("/home/ann/jobs/OUT.RAW", 3); },
       err::kDiskFull,
       "OUT.RAW: the disk is full; make room and run again (/home/ann/jobs/OUT.RAW)"},
      {"read error", "xY\nJOB1\nOUT.RAW\n",
       [](testing::MemoryFileSystem& files) {
         // EIO is the host's error number for a failed device; the tool has to turn it into its
         // own number and words.
         files.fail("/home/ann/jobs/JOB1.JOB", Call::read, EIO);
       },
       err::kDeviceIoError, "JOB1.JOB: the disk reported an error (/home/ann/jobs/JOB1.JOB)"},
      {"input and output one file", "xY\nJOB1\njob1.job\n", none, err::kFileAlreadyOpen,
       "JOB1.JOB is both the input and the output"},
  };
  for (const Case& c : cases) {
    TestTool t(c.keys);
    testing::MemoryFileSystem files("/home/ann/jobs");
    files.put("/home/ann/jobs/JOB1.JOB", "21=3\r\n");
    files.make_directory("/home/ann/jobs/OLD");
    // The fault is set after the input and the folder are in place, so it strikes files that
    // exist.
    c.fault(files);
    const DosNames names(testing::drive_c_at("/home/ann/jobs"), files);
    // Put together by hand so that the keys and the screen still belong to the TestTool while file
    // names lead into the memory file system.
    Tool tool{t.console(), t.printer(), names, t.clock()};
    EXPECT_EQ(run_sulvane(tool), c.error) << c.what;
    EXPECT_EQ(words_after_error_stop(t.stream()), c.words) << c.what;
  }
}

// The number after "pgm-ctr:" names the step of the tool's own dialogue.
TEST(ErrorStop, LocationIsTheStepOfTheTool) {
  const auto stop_of = [](const char* keys) {
    TestTool t(keys);
    t.put_file("JOB1.JOB", "21=3\r\n");
    // The job answer gets the extension added and the output name is used as typed, so a folder of
    // each name is needed for "SUB" to hit one at either question.
    std::filesystem::create_directory(t.dir() / "SUB.JOB");
    std::filesystem::create_directory(t.dir() / "SUB");
    try {
      // Called directly because run_sulvane returns just the error number, and the location has to
      // be read from the exception.
      convert_gst_file(t.tool());
    } catch (const ToolError& e) {
      EXPECT_EQ(e.number(), err::kPathFileAccessError) << keys;
      // The error must point at the converter's own source, not at a layer below it. Only the end
      // of the path is compared, since what stands before it depends on the build.
      EXPECT_TRUE(std::string_view(e.where().file_name()).ends_with("convert/sulvane.cpp"))
          << keys << ": " << e.where().file_name();
      return e.location();
    }
    ADD_FAILURE() << keys << ": no error stop";
    return 0;
  };
  const int input_step = stop_of("xY\nSUB\nOUT.RAW\n");  // the input is a folder
  const int output_step = stop_of("xY\nJOB1\nSUB\n");    // the output is a folder
  // Both stops carry the same error number, so the location alone tells them apart. The values
  // themselves are left open, and steps may be renumbered.
  EXPECT_NE(input_step, output_step);
}

}  // namespace
}  // namespace survey
