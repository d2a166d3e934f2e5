// Faults met by the programs: the disk full, a write cut short or failing
// while DAT, NEH, XYZ or raw lines are written, a directory that cannot be
// written, input files removed or cut short between two runs or between two
// calls of one run, and a printer destination that fails. Every run must
// end with the error stop or a clear message, leave the records written
// before the fault whole and unchanged (the start of what an undisturbed
// run writes), and leave files that the next program reads without an
// error stop.
//
// The programs run in-process on a file system in memory that injects the
// faults; a few runs of the built programs show that the real file layer
// maps the host's own failures (a file size limit, a directory the user
// may not write, a printer device) the same way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "convert/pirloth.h"
#include "convert/sulvane.h"
#include "export/dorvanti.h"
#include "rawread/forlundi.h"
#include "reduce/quenzia.h"
#include "tests/support/child_program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/pty_session.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using testing::ChildOptions;
using testing::ChildResult;
using testing::GeneratedJob;
using testing::kDorvantiKeys;
using testing::kForlundiKeys;
using testing::kQuenziaKeys;
using testing::MemoryFileSystem;
using testing::read_bytes;
using testing::whole_prefix;
using testing::write_bytes;
using Call = MemoryFileSystem::Call;

constexpr std::size_t kDat = 40, kCtl = 80, kNeh = 24, kLines = 0;
constexpr std::size_t kXyzLine = 71;

GeneratedJob small_job() { return testing::generate_job(2, 30, 7); }

// The raw file of a later run into the same job: one more station.
constexpr const char* kSecondRaw =
    "2=S1 3=1.5 \r\n5=A1 4=10 21=0.0000 \r\n"
    "5=1 4=2 6=1.3 7=10.0000 8=90.0000 9=20.000 \r\n"
    "5=2 4=2 6=1.3 7=20.0000 8=90.0000 9=21.000 \r\n"
    "5=3 4=2 6=1.3 7=30.0000 8=90.0000 9=22.000 \r\n"
    "5=4 4=2 6=1.3 7=40.0000 8=90.0000 9=23.000 \r\n"
    "5=5 4=2 6=1.3 7=50.0000 8=90.0000 9=24.000 \r\n"
    "5=6 4=2 6=1.3 7=60.0000 8=90.0000 9=25.000 \r\n";
constexpr std::string_view kSecondRunKeys = "xN\nJOB2.RAW\nJOB\nCTRL\n";
// The job's raw file read in once more: the raw reader asks whether to read
// it into the job again, and Y goes on.
constexpr std::string_view kForlundiAgainKeys = "xN\nJOB.RAW\nJOB\nCTRL\nY\n";

// The part of a file that holds whole records (or whole lines).
std::string whole_part(const std::string& bytes, std::size_t length) {
  if (length > 0) return bytes.substr(0, bytes.size() / length * length);
  const std::size_t end = bytes.rfind("\r\n");
  return end == std::string::npos ? std::string() : bytes.substr(0, end + 2);
}

// ---------------------------------------------------------------------------
// In-process: a job in a file system in memory, the programs run on it one
// after another.

struct RunResult {
  int error = 0;       // of the error stop, 0 after a normal end
  std::string screen;  // everything the run showed
};

int (*program(std::string_view name))(Tool&) {
  if (name == "forlundi") return run_forlundi;
  if (name == "quenzia") return run_quenzia;
  if (name == "dorvanti") return run_dorvanti;
  if (name == "pirloth") return run_pirloth;
  if (name == "sulvane") return run_sulvane;
  ADD_FAILURE() << "no program " << name;
  return nullptr;
}

class MemoryJob {
 public:
  explicit MemoryJob(const GeneratedJob& job) {
    for (const auto& [name, bytes] : testing::job_files(job)) files.put(name, bytes);
  }
  std::string file(const std::string& name) const { return files.bytes(name); }
  RunResult run(std::string_view name, std::string_view keys) {
    testing::TestTool t{std::string(keys), files};
    const int error = program(name)(t.tool());
    return {error, t.stream()};
  }
  // Runs a program that must end normally.
  void run_ok(std::string_view name, std::string_view keys) {
    const RunResult run = this->run(name, keys);
    ASSERT_EQ(run.error, 0) << name << "\n" << run.screen;
  }

  MemoryFileSystem files;
};

// A fault while a file is written: the disk fills (a record or line cut
// short there), a write fails with an I/O error, or every write takes a few
// bytes only (which the layer completes: the run ends as usual).
enum class Fault { full_disk, io_error, short_writes };

struct WriteFaultCase {
  const char* what;
  const char* program;
  std::string_view keys;
  const char* file;        // the file being written when the fault comes
  std::size_t length;      // its record length, or kLines
  std::size_t kept_units;  // whole records or lines written before it
  Fault fault;
  int error;         // of the run's error stop
  const char* next;  // the program that reads the file next
  std::string_view next_keys;
};

// Brings a job to the point where `c` runs: the earlier programs of the road.
void prepare(MemoryJob& job, const WriteFaultCase& c) {
  const std::string name = c.program;
  job.run_ok("forlundi", kForlundiKeys);
  if (name == "forlundi") job.files.put("JOB2.RAW", kSecondRaw);
  if (name == "dorvanti") job.run_ok("quenzia", kQuenziaKeys);
}

void inject(MemoryJob& job, const WriteFaultCase& c) {
  const std::size_t unit = c.length > 0 ? c.length : kXyzLine;
  const std::uint64_t before = job.file(c.file).size();
  switch (c.fault) {
    case Fault::full_disk:
      job.files.fill_disk_at(c.file, before + c.kept_units * unit + 5);
      break;
    case Fault::io_error:
      // One write per record or line: the first kept_units go.
      job.files.fail(c.file, Call::write, EIO,
                     job.files.calls(c.file, Call::write) + static_cast<int>(c.kept_units) + 1);
      break;
    case Fault::short_writes:
      job.files.short_writes(c.file, 7);
      break;
  }
}

class WriteFault : public ::testing::TestWithParam<WriteFaultCase> {};

TEST_P(WriteFault, StopsWithItsErrorAndKeepsWholeRecordsTheNextProgramReads) {
  const WriteFaultCase& c = GetParam();
  const GeneratedJob generated = small_job();
  MemoryJob faulty(generated), undisturbed(generated);
  prepare(faulty, c);
  prepare(undisturbed, c);
  undisturbed.run_ok(c.program, c.keys);
  const std::string before = faulty.file(c.file);

  inject(faulty, c);
  const RunResult run = faulty.run(c.program, c.keys);
  EXPECT_EQ(run.error, c.error) << run.screen;
  if (c.error != 0) {
    EXPECT_NE(run.screen.find("Error " + std::to_string(c.error) + "  at pgm-ctr:"),
              std::string::npos)
        << run.screen;
  }

  const std::string after = faulty.file(c.file);
  const std::string expected = undisturbed.file(c.file);
  EXPECT_TRUE(whole_prefix(after, expected, c.length));
  const std::size_t unit = c.length > 0 ? c.length : kXyzLine;
  if (c.error != 0) {
    EXPECT_EQ(after.size(), before.size() + c.kept_units * unit);
  } else {
    EXPECT_EQ(after, expected);
  }

  // The next program reads what the fault left, without an error stop.
  if (c.next != nullptr) faulty.run_ok(c.next, c.next_keys);
}

const WriteFaultCase kWriteFaultCases[] = {
    {"DAT records of a second run, disk full", "forlundi", kSecondRunKeys, "JOB.DAT", kDat, 3,
     Fault::full_disk, 61, "quenzia", kQuenziaKeys},
    {"NEH points, disk full", "quenzia", kQuenziaKeys, "JOB.NEH", kNeh, 10, Fault::full_disk, 61,
     "dorvanti", kDorvantiKeys},
    {"XYZ lines, disk full", "dorvanti", kDorvantiKeys, "JOB.XYZ", kLines, 5, Fault::full_disk, 61,
     nullptr, ""},
    {"DAT records, I/O error", "forlundi", kSecondRunKeys, "JOB.DAT", kDat, 2, Fault::io_error, 57,
     "quenzia", kQuenziaKeys},
    {"NEH points, I/O error", "quenzia", kQuenziaKeys, "JOB.NEH", kNeh, 7, Fault::io_error, 57,
     "dorvanti", kDorvantiKeys},
    {"XYZ lines, I/O error", "dorvanti", kDorvantiKeys, "JOB.XYZ", kLines, 4, Fault::io_error, 57,
     nullptr, ""},
    {"DAT records, short writes", "forlundi", kSecondRunKeys, "JOB.DAT", kDat, 0,
     Fault::short_writes, 0, "quenzia", kQuenziaKeys},
    {"NEH points, short writes", "quenzia", kQuenziaKeys, "JOB.NEH", kNeh, 0, Fault::short_writes,
     0, "dorvanti", kDorvantiKeys},
    {"XYZ lines, short writes", "dorvanti", kDorvantiKeys, "JOB.XYZ", kLines, 0,
     Fault::short_writes, 0, nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(Faults, WriteFault, ::testing::ValuesIn(kWriteFaultCases),
                         [](const auto& info) { return std::to_string(info.index); });

// After the fault and a rerun with room enough, the reduction's NEH file
// holds the points of the cut run and then every point of the job: no
// point is made of the part-record the fault may have left.
TEST(Faults, ReductionRerunAfterAFullDiskAppendsWholePoints) {
  const GeneratedJob generated = small_job();
  MemoryJob faulty(generated), undisturbed(generated);
  faulty.run_ok("forlundi", kForlundiKeys);
  undisturbed.run_ok("forlundi", kForlundiKeys);
  undisturbed.run_ok("quenzia", kQuenziaKeys);
  const std::string points = undisturbed.file("JOB.NEH");

  faulty.files.fill_disk_at("JOB.NEH", 7 * kNeh + 13);
  ASSERT_EQ(faulty.run("quenzia", kQuenziaKeys).error, 61);
  const std::string cut = whole_part(faulty.file("JOB.NEH"), kNeh);
  faulty.files.fill_disk_at("JOB.NEH", UINT64_MAX);
  faulty.run_ok("quenzia", kQuenziaKeys);
  EXPECT_EQ(faulty.file("JOB.NEH"), cut + points);
}

// The MOS converter's raw file cut by a full disk holds whole lines, and
// the raw reader stores the observations of those lines only, never one of
// a line cut short.
TEST(Faults, RawFileCutByAFullDiskHoldsWholeLinesOnly) {
  const GeneratedJob generated = small_job();
  MemoryJob faulty(generated);
  std::string mos = generated.raw;  // the raw records without their last blank
  for (std::size_t at; (at = mos.find(" \r\n")) != std::string::npos;) mos.erase(at, 1);
  faulty.files.put("FIELD.MOS", mos);
  faulty.files.erase("JOB.RAW");
  faulty.files.fill_disk_at("JOB.RAW", 1000);
  ASSERT_EQ(faulty.run("pirloth", "xFIELD\nJOB.RAW\n").error, 61);
  const std::string raw = faulty.file("JOB.RAW");
  EXPECT_TRUE(whole_prefix(raw, generated.raw, kLines));
  faulty.files.fill_disk_at("JOB.RAW", UINT64_MAX);
  faulty.run_ok("forlundi", kForlundiKeys);

  // Every whole line after the three station lines is one observation.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = raw.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  ASSERT_GT(lines, 3u);
  EXPECT_EQ(faulty.file("JOB.DAT").size(), (lines - 3) * kDat) << raw;
}

// ---------------------------------------------------------------------------
// A directory the user may not write, with its files (but the raw file,
// which is the user's own: the raw reader appends its end-of-data line to
// it before it opens the job).

struct UnwritableCase {
  const char* what;
  const char* program;
  std::string_view keys;
  const char* created;  // the file the program cannot create
};

const UnwritableCase kUnwritableCases[] = {
    {"raw reader: a new job", "forlundi", kForlundiKeys, "JOB.DAT"},
    {"reduction: a new NEH file", "quenzia", kQuenziaKeys, "JOB.NEH"},
    {"export: the XYZ file", "dorvanti", kDorvantiKeys, "JOB.XYZ"},
};

class UnwritableDirectory : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableDirectory, StopsWithError75AndChangesNothing) {
  const UnwritableCase& c = GetParam();
  MemoryJob job(small_job());
  const std::string name = c.program;
  if (name != "forlundi") job.run_ok("forlundi", kForlundiKeys);
  if (name == "dorvanti") job.run_ok("quenzia", kQuenziaKeys);
  std::vector<std::string> names;
  ASSERT_EQ(job.files.list(".", names), 0);
  std::vector<std::pair<std::string, std::string>> files;
  job.files.refuse_writes(".");
  for (const std::string& file : names) {
    if (file == "JOB.RAW") continue;
    job.files.refuse_writes(file);
    files.emplace_back(file, job.file(file));
  }

  const RunResult run = job.run(c.program, c.keys);
  EXPECT_EQ(run.error, 75) << run.screen;
  EXPECT_FALSE(job.files.exists(c.created));
  for (const auto& [file, bytes] : files) EXPECT_EQ(job.file(file), bytes) << file;
}

INSTANTIATE_TEST_SUITE_P(Faults, UnwritableDirectory, ::testing::ValuesIn(kUnwritableCases),
                         [](const auto& info) { return std::string(info.param.program); });

// ---------------------------------------------------------------------------
// Input removed or cut short between two runs, or between two calls of a
// run.

TEST(Faults, DatFileCutInARecordBetweenRunsIsReducedAsFarAsItGoes) {
  MemoryJob job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  const std::string dat = job.file("JOB.DAT");
  job.files.put("JOB.DAT", dat.substr(0, 45 * kDat + 17));
  job.run_ok("quenzia", kQuenziaKeys);
  // Station 1 has its 30 points, station 2 the 15 of its whole records.
  EXPECT_EQ(job.file("JOB.NEH").size(), 45 * kNeh);
  job.run_ok("dorvanti", kDorvantiKeys);
  EXPECT_EQ(job.file("JOB.XYZ").size(), 45 * kXyzLine);

  // A later run of the raw reader continues the job over the part-record.
  job.run_ok("forlundi", kForlundiAgainKeys);
  EXPECT_EQ(job.file("JOB.DAT").substr(0, 45 * kDat), dat.substr(0, 45 * kDat));
  EXPECT_EQ(job.file("JOB.DAT").size(), (45 + 60) * kDat);
}

// The DAT file cut by another hand while the reduction has it open: the
// reduction reads what is there when it looks, and stores no point made
// of the bytes that went.
TEST(Faults, DatFileCutWhileTheReductionReadsItGivesWholePointsOnly) {
  MemoryJob job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  const std::string dat = job.file("JOB.DAT");
  job.files.before("JOB.DAT", Call::read, 1,
                   [&] { job.files.put("JOB.DAT", dat.substr(0, 45 * kDat + 17)); });
  job.run_ok("quenzia", kQuenziaKeys);
  EXPECT_EQ(job.file("JOB.NEH").size() % kNeh, 0u);
  EXPECT_LE(job.file("JOB.NEH").size(), 60 * kNeh);
}

TEST(Faults, MissingFrdFileEndsTheReductionWithItsMessage) {
  MemoryJob job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  job.files.erase("JOB.FRD");
  const RunResult run = job.run("quenzia", kQuenziaKeys);
  EXPECT_EQ(run.error, 0);
  EXPECT_NE(run.screen.find("FRD and DAT Files must in same Path"), std::string::npos)
      << run.screen;
  EXPECT_EQ(job.file("JOB.NEH"), "");
}

TEST(Faults, MissingDatFileIsAskedForAgain) {
  MemoryJob job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  ASSERT_EQ(job.files.rename("JOB.DAT", "MOVED.DAT"), 0);
  ASSERT_EQ(job.files.rename("JOB.FRD", "MOVED.FRD"), 0);
  const RunResult run = job.run("quenzia", "xN\nJOB\nJOB\nJOB\nMOVED\n");
  EXPECT_EQ(run.error, 0) << run.screen;
  EXPECT_NE(run.screen.find(" File not found.....Check then rerun !!!"), std::string::npos);
  EXPECT_EQ(job.file("JOB.NEH").size(), 60 * kNeh);
}

TEST(Faults, NehFileCutInARecordIsExportedAndContinuedWithWholePoints) {
  MemoryJob job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  job.run_ok("quenzia", kQuenziaKeys);
  const std::string points = job.file("JOB.NEH");
  job.files.put("JOB.NEH", points.substr(0, 20 * kNeh + 11));
  job.run_ok("dorvanti", kDorvantiKeys);
  EXPECT_EQ(job.file("JOB.XYZ").size(), 20 * kXyzLine);
  job.run_ok("quenzia", kQuenziaKeys);
  EXPECT_EQ(job.file("JOB.NEH"), points.substr(0, 20 * kNeh) + points);
}

TEST(Faults, ShortCodeTableStopsTheReductionBeforeAnyFileIsOpened) {
  MemoryJob job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  job.files.put("PCOD.TXT", testing::code_table('P').substr(0, 100));
  EXPECT_EQ(job.run("quenzia", kQuenziaKeys).error, 62);
  EXPECT_FALSE(job.files.exists("JOB.NEH"));
}

TEST(Faults, RawFileRemovedBeforeTheRawReaderStopsAndLeavesTheJob) {
  MemoryJob job(small_job());
  job.run_ok("forlundi", kForlundiKeys);
  const std::string dat = job.file("JOB.DAT"), ctl = job.file("JOB.CTL");
  job.files.erase("JOB.RAW");
  EXPECT_EQ(job.run("forlundi", kForlundiKeys).error, 53);
  EXPECT_FALSE(job.files.exists("JOB.RAW"));
  EXPECT_EQ(job.file("JOB.DAT"), dat);
  EXPECT_EQ(job.file("JOB.CTL"), ctl);
}

// The raw file removed after the raw reader appended its end-of-data line
// to it, before it opens it to read: the error stop of a missing file, and
// no job file made.
TEST(Faults, RawFileRemovedAfterTheEndOfDataLineStopsTheRawReaderWith53) {
  MemoryJob job(small_job());
  // The opens: the look at its numbers and its last line, the append, the
  // reading.
  job.files.before("JOB.RAW", Call::open, 3, [&] { job.files.erase("JOB.RAW"); });
  const RunResult run = job.run("forlundi", kForlundiKeys);
  EXPECT_EQ(run.error, 53) << run.screen;
  EXPECT_FALSE(job.files.exists("JOB.DAT"));
}

// ---------------------------------------------------------------------------
// Another run holds the lock on the job's DAT or CTL file, or on the NEH
// file: the run says so in one line and waits; once the other run lets go,
// it takes the first record free then (the other run's records stay).

struct LockCase {
  const char* program;
  std::string_view keys;
  const char* locked;
  void (*meanwhile)(MemoryJob&);  // what the other run writes while it holds the lock
  const char* written;            // the file that holds both runs' records
};

const LockCase kLockCases[] = {
    {"forlundi", kForlundiAgainKeys, "JOB.DAT",
     [](MemoryJob& j) { j.run_ok("forlundi", kForlundiKeys); }, "JOB.DAT"},
    {"forlundi", kForlundiAgainKeys, "JOB.CTL",
     [](MemoryJob& j) { j.run_ok("forlundi", kForlundiKeys); }, "JOB.CTL"},
    {"quenzia", kQuenziaKeys, "JOB.NEH", [](MemoryJob& j) { j.run_ok("quenzia", kQuenziaKeys); },
     "JOB.NEH"},
};

class HeldLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(HeldLock, WaitsWithOneLineThenAppendsAfterTheOtherRun) {
  const LockCase& c = GetParam();
  const GeneratedJob generated = small_job();
  MemoryJob job(generated), lone(generated);
  if (std::string(c.program) == "quenzia") {
    job.run_ok("forlundi", kForlundiKeys);
    lone.run_ok("forlundi", kForlundiKeys);
  }
  lone.run_ok(c.program, c.keys);
  const std::string records = lone.file(c.written);

  job.files.hold_lock(c.locked, 4242);
  const int tries = job.files.calls(c.locked, Call::lock);
  // On the third try the other run has written its records and lets go.
  job.files.before(c.locked, Call::lock, tries + 3, [&] {
    job.files.release_lock(c.locked);
    c.meanwhile(job);
  });
  const RunResult run = job.run(c.program, c.keys);
  ASSERT_EQ(run.error, 0) << run.screen;
  const std::string line = std::string(c.locked) + " is in use by process 4242: waiting for it\n";
  EXPECT_NE(run.screen.find(line), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find(line), run.screen.rfind(line)) << "one line only";
  if (std::string(c.written) == "JOB.CTL") {
    EXPECT_EQ(job.file(c.written).size(), 2 * records.size());
  } else {
    EXPECT_EQ(job.file(c.written), records + records);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, HeldLock, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::to_string(info.index); });

// In a terminal Esc gives up the wait, with nothing written; in stream
// mode the keys are the answers and none is read while the run waits.
TEST(Faults, EscGivesUpTheWaitInATerminalOnly) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "stream");
    MemoryJob job(small_job());
    job.run_ok("forlundi", kForlundiKeys);
    job.files.put("JOB.NEH", "");
    job.files.hold_lock("JOB.NEH", 4242);
    const int tries = job.files.calls("JOB.NEH", Call::lock);
    job.files.before("JOB.NEH", Call::lock, tries + 5, [&] { job.files.release_lock("JOB.NEH"); });
    testing::TestTool t{std::string(kQuenziaKeys) + "\x1b", job.files};
    t.tool().keys_from_terminal = terminal;
    const int error = run_quenzia(t.tool());
    if (terminal) {
      EXPECT_EQ(error, 55) << t.stream();
      EXPECT_NE(t.stream().find("JOB.NEH is in use by process 4242: waiting for it (Esc gives up)"),
                std::string::npos)
          << t.stream();
      EXPECT_EQ(job.file("JOB.NEH"), "");
    } else {
      EXPECT_EQ(error, 0) << t.stream();
      EXPECT_EQ(job.file("JOB.NEH").size(), 60 * kNeh);
    }
  }
}

// ---------------------------------------------------------------------------
// An output that is the same host file as an input of the run, under
// another name (case, "..", a second link): error 55 before the output is
// created, emptied or written, so the input keeps its bytes (the raw file
// its end-of-data line, which the raw reader appends before it is asked
// for the job).

struct SameFileCase {
  const char* what;
  void (*setup)(MemoryJob&);
  const char* program;
  std::string_view keys;
  const char* input;     // the input that must stay as it was
  const char* appended;  // but for this
  const char* absent;    // a file the run must not make, or nothing
};

const SameFileCase kSameFileCases[] = {
    {"GST converter: the output by another case",
     [](MemoryJob& j) { j.files.put("SITE.JOB", "A,1\r\n"); }, "sulvane", "xY\nSITE\nsite.job\n",
     "SITE.JOB", "", nullptr},
    {"MOS converter: the output by another case",
     [](MemoryJob& j) { j.files.put("SITE.MOS", "2=S1 3=1.5\r\n"); }, "pirloth",
     "xSITE\nsite.mos\n", "SITE.MOS", "", nullptr},
    {"MOS converter: the output through \"..\"",
     [](MemoryJob& j) {
       j.files.put("SITE.MOS", "2=S1 3=1.5\r\n");
       j.files.make_directory("SUB");
     },
     "pirloth", "xSITE\nSUB\\..\\SITE.MOS\n", "SITE.MOS", "", nullptr},
    {"export: the XYZ file a link to the NEH file",
     [](MemoryJob& j) {
       j.run_ok("forlundi", kForlundiKeys);
       j.run_ok("quenzia", kQuenziaKeys);
       j.files.link("JOB.NEH", "JOB.XYZ");
     },
     "dorvanti", kDorvantiKeys, "JOB.NEH", "", nullptr},
    {"raw reader: the DAT file a link to the raw file",
     [](MemoryJob& j) { j.files.link("JOB.RAW", "J.DAT"); }, "forlundi", "xN\nJOB.RAW\nJ\nCTRL\n",
     "JOB.RAW", "0=99 1=0 \r\n", "J.CTL"},
    {"raw reader: the STN file a link to the raw file",
     [](MemoryJob& j) { j.files.link("JOB.RAW", "RAW.STN"); }, "forlundi",
     "xN\nJOB.RAW\nJOB\nRAW\n", "JOB.RAW", "0=99 1=0 \r\n", "JOB.CTL"},
    {"raw reader: the FRD file a link to the STN file",
     [](MemoryJob& j) { j.files.link("CTRL.STN", "JOB.FRD"); }, "forlundi", kForlundiKeys,
     "CTRL.STN", "", "JOB.CTL"},
};

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, IsError55AndTheInputKeepsItsBytes) {
  const SameFileCase& c = GetParam();
  MemoryJob job(small_job());
  c.setup(job);
  const std::string before = job.file(c.input);
  const RunResult run = job.run(c.program, c.keys);
  EXPECT_EQ(run.error, 55) << run.screen;
  EXPECT_EQ(job.file(c.input), before + c.appended);
  if (c.absent != nullptr) {
    EXPECT_FALSE(job.files.exists(c.absent));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SameFile, ::testing::ValuesIn(kSameFileCases),
                         [](const auto& info) { return std::to_string(info.index); });

// ---------------------------------------------------------------------------
// The built programs on the host's own file system: the real layer maps a
// file size limit to a full disk and a directory the user may not write
// to 75, as the faults in memory do.

// A job in a directory of its own, the programs run on it one after another.
class Job {
 public:
  explicit Job(const GeneratedJob& job) { testing::write_job(dir(), job); }
  const fs::path& dir() const { return dir_.path(); }
  std::string file(const std::string& name) const {
    return fs::exists(dir() / name) ? read_bytes(dir() / name) : std::string();
  }
  ChildResult run(std::string_view program, std::string_view keys,
                  ChildOptions options = {}) const {
    options.directory = dir();
    options.keys = keys;
    return testing::run_child(program, options);
  }
  // Runs a program that must end normally.
  void run_ok(std::string_view program, std::string_view keys) const {
    ASSERT_TRUE(testing::ended_cleanly(run(program, keys))) << program;
  }

 private:
  testing::TempDir dir_;
};


TEST(HostFaults, FileSizeLimitStopsTheReductionWithError61AndWholePoints) {
  const GeneratedJob generated = small_job();
  Job faulty(generated), undisturbed(generated);
  faulty.run_ok("forlundi", kForlundiKeys);
  undisturbed.run_ok("forlundi", kForlundiKeys);
  undisturbed.run_ok("quenzia", kQuenziaKeys);
  ChildOptions limited;
  limited.file_size_limit = 10 * kNeh + 5;
  EXPECT_TRUE(error_stop(faulty.run("quenzia", kQuenziaKeys, limited), 61));
  EXPECT_EQ(faulty.file("JOB.NEH"), undisturbed.file("JOB.NEH").substr(0, 10 * kNeh));
  faulty.run_ok("dorvanti", kDorvantiKeys);
}

// The job's directory is root's, and the program runs as nobody (or as the
// test's own user, for whom the permissions count already).
TEST(HostFaults, UnwritableDirectoryStopsTheRawReaderWithError75) {
  Job job(small_job());
  testing::give_to_nobody(job.dir() / "JOB.RAW");
  const fs::perms open_to_all = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
  fs::permissions(job.dir(), open_to_all & ~fs::perms::owner_write);
  ChildOptions nobody;
  nobody.as_nobody = true;
  EXPECT_TRUE(error_stop(job.run("forlundi", kForlundiKeys, nobody), 75));
  EXPECT_FALSE(fs::exists(job.dir() / "JOB.DAT"));
  fs::permissions(job.dir(), open_to_all);  // for the clean-up
}

// A FIFO or a device given as a data file is error 75 at once: a FIFO
// nobody writes would hold the open or the first read up for ever, and
// /dev/zero would be read for ever. The job's files stay as they were (but
// an input's end-of-data line, which the raw reader and the GST converter
// append before they open the next file).
struct SpecialFileCase {
  const char* what;
  const char* program;
  std::string_view keys;
  const char* fifo;  // the job's file made a FIFO, or nothing
};

const SpecialFileCase kSpecialFileCases[] = {
    {"raw file a FIFO", "forlundi", kForlundiKeys, "JOB.RAW"},
    {"raw file /dev/zero", "forlundi", "xN\nD:\\ZERO\nJOB\nCTRL\n", nullptr},
    {"STN file a FIFO", "forlundi", kForlundiKeys, "CTRL.STN"},
    {"MOS file a FIFO", "pirloth", "xFIELD\nOUT.RAW\n", "FIELD.MOS"},
    {"GST job file a FIFO", "sulvane", "xY\nFIELD\nOUT.RAW\n", "FIELD.JOB"},
    {"converter output a FIFO", "sulvane", "xY\nFIELD\nOUT.RAW\n", "OUT.RAW"},
    {"code table a FIFO", "quenzia", kQuenziaKeys, "PCOD.TXT"},
};

class SpecialFile : public ::testing::TestWithParam<SpecialFileCase> {};

TEST_P(SpecialFile, IsError75AtOnce) {
  const SpecialFileCase& c = GetParam();
  Job job(small_job());
  if (std::string(c.program) == "quenzia") job.run_ok("forlundi", kForlundiKeys);
  write_bytes(job.dir() / "FIELD.JOB", "");
  write_bytes(job.dir() / "FIELD.MOS", "");
  if (c.fifo != nullptr) {
    fs::remove(job.dir() / c.fifo);
    ASSERT_EQ(::mkfifo((job.dir() / c.fifo).c_str(), 0666), 0);
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(job.dir()))
    if (entry.is_regular_file() && entry.path().filename() != "JOB.RAW" &&
        entry.path().filename() != "FIELD.JOB")
      files.emplace_back(entry.path().filename(), read_bytes(entry.path()));
  ChildOptions options;
  options.environment = {{"SURVEY_DRIVE_D", "/dev"}};
  const ChildResult result = job.run(c.program, c.keys, options);
  EXPECT_TRUE(error_stop(result, 75)) << c.what;
  for (const auto& [name, bytes] : files)
    EXPECT_EQ(job.file(name), bytes) << c.what << ": " << name;
}

INSTANTIATE_TEST_SUITE_P(HostFaults, SpecialFile, ::testing::ValuesIn(kSpecialFileCases),
                         [](const auto& info) { return std::to_string(info.index); });

// A printer that cannot take a listing when the user says it is on line: a
// queue the print system does not have, a folder that does not exist, a
// directory, a port that takes nothing (a FIFO nobody reads, given the
// time a printer may take to answer). The run stops at the question with
// the printer's error: the next question is not asked and no file is made,
// emptied or changed (no .PRN file of a listing not yet begun, no NEH file).
struct RefusedPrinterCase {
  const char* program;
  std::string_view keys;     // up to the printer answer
  const char* destination;   // SURVEY_LPT1; "DIR/" and "FIFO" are made in the job
  int error;
  const char* words;          // what the line under the stop says of it
  const char* next_question;  // the one that must not come
};

class PrinterRefusedAtTheQuestion : public ::testing::TestWithParam<RefusedPrinterCase> {};

std::map<std::string, std::string> folder_files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] =
        entry.is_regular_file() ? read_bytes(entry.path()) : std::string("(not a file)");
  return files;
}

TEST_P(PrinterRefusedAtTheQuestion, StopsThereAndMakesNoFile) {
  const RefusedPrinterCase& c = GetParam();
  Job job(small_job());
  if (std::string_view(c.program) == "quenzia") job.run_ok("forlundi", kForlundiKeys);
  std::string destination = c.destination;
  if (destination == "DIR/") {
    destination = (job.dir() / "PRINTER").string();
    fs::create_directory(destination);
  } else if (destination == "FIFO") {
    destination = (job.dir() / "LPT").string();
    ASSERT_EQ(::mkfifo(destination.c_str(), 0666), 0);
  }
  const auto before = folder_files(job.dir());
  ChildOptions printer;
  printer.environment = {{"SURVEY_LPT1", destination}};
  const ChildResult result = job.run(c.program, c.keys, printer);
  EXPECT_TRUE(error_stop(result, c.error)) << c.destination;
  // The words under the stop, as one line (the screen breaks it at 80).
  const std::size_t stop = result.screen.find("at pgm-ctr:");
  std::string words = stop == std::string::npos ? "" : result.screen.substr(stop);
  std::erase(words, '\n');
  EXPECT_NE(words.find(c.words), std::string::npos) << result.screen;
  EXPECT_NE(words.find("answer N to go on without printing, or set SURVEY_LPT1"), std::string::npos)
      << result.screen;
  EXPECT_EQ(result.screen.find(c.next_question), std::string::npos) << result.screen;
  EXPECT_EQ(folder_files(job.dir()), before) << c.program << " " << c.destination;
}

const RefusedPrinterCase kRefusedPrinterCases[] = {
    {"forlundi", "xY\n", "cups:no-such-queue", 57, "print queue no-such-queue cannot take the listing", "Raw Data File name="},
    {"forlundi", "xy\n", "/nonexistent/dir/lpt1", 57, "the printer /nonexistent/dir/lpt1 cannot", "Raw Data File name="},
    {"forlundi", "xY\n", "DIR/", 57, "PRINTER cannot take the listing", "Raw Data File name="},
    {"forlundi", "xY\n", "FIFO", 24, "LPT does not answer", "Raw Data File name="},
    {"quenzia", "xY\n", "cups:no-such-queue", 57, "print queue no-such-queue cannot", "FILE INFORMATION"},
    {"quenzia", "xY\n", "/nonexistent/dir/lpt1", 57, "the printer /nonexistent/dir/lpt1 cannot", "FILE INFORMATION"},
    {"quenzia", "xy\n", "DIR/", 57, "PRINTER cannot take the listing", "FILE INFORMATION"},
};

INSTANTIATE_TEST_SUITE_P(HostFaults, PrinterRefusedAtTheQuestion,
                         ::testing::ValuesIn(kRefusedPrinterCases));

// ---------------------------------------------------------------------------
// A printer destination that fails: the listing cannot be printed. The run
// ends with the error stop of the fault, keeps what was listed in the .PRN
// file and says where it went, and the job's records are whole and
// unchanged.

struct PrinterCase {
  const char* what;
  const char* destination;  // SURVEY_LPT1; a directory when it ends in "/"
  int error;                // the error stop
  const char* listing;      // what FORLUNDI.PRN holds; nullptr: no such file
};

class FailingPrinter : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(FailingPrinter, EndsClearlyAndKeepsTheJob) {
  const PrinterCase& c = GetParam();
  const GeneratedJob generated = small_job();
  Job job(generated), undisturbed(generated);
  undisturbed.run_ok("forlundi", kForlundiKeys);
  std::string destination = c.destination;
  if (destination.ends_with("/")) {
    destination = (job.dir() / "PRINTER").string();
    fs::create_directory(destination);
  }
  ChildOptions printer;
  printer.environment = {{"SURVEY_LPT1", destination}};
  const ChildResult result = job.run("forlundi", "xY\nJOB.RAW\nJOB\nCTRL\n", printer);
  ASSERT_TRUE(result.status) << c.what;
  EXPECT_TRUE(WIFEXITED(*result.status)) << c.what;
  EXPECT_TRUE(error_stop(result, c.error)) << c.what;
  // The listing as far as it got is kept in the .PRN file, and the screen
  // says so; a printer refused before the first line leaves no file.
  const bool kept = fs::exists(job.dir() / "FORLUNDI.PRN");
  EXPECT_EQ(kept, c.listing != nullptr) << c.what;
  if (c.listing != nullptr) {
    EXPECT_EQ(job.file("FORLUNDI.PRN"), c.listing) << c.what;
    EXPECT_NE(result.screen.find("Printer listing kept in FORLUNDI.PRN\n"), std::string::npos)
        << result.screen;
  }
  EXPECT_TRUE(whole_prefix(job.file("JOB.DAT"), undisturbed.file("JOB.DAT"), kDat)) << c.what;
  EXPECT_TRUE(whole_prefix(job.file("JOB.CTL"), undisturbed.file("JOB.CTL"), kCtl)) << c.what;
}

const PrinterCase kPrinterCases[] = {
    // Refused when the user answers that the printer is on: nothing listed.
    {"a directory", "/", err::kDeviceIoError, nullptr},
    {"a path that does not exist", "/nonexistent/dir/lpt1", err::kDeviceIoError, nullptr},
    // Full at the first line: that line is kept.
    {"a device that is always full", "/dev/full", err::kDiskFull, "Raw Data File Name=JOB.RAW\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Faults, FailingPrinter, ::testing::ValuesIn(kPrinterCases));

// ---------------------------------------------------------------------------
// An error stop in a real terminal leaves the terminal as it found it.

TEST(Faults, ErrorStopInATerminalRestoresIt) {
  Job job(small_job());
  testing::PtySession::Options options;
  options.directory = job.dir();
  options.environment = {{"SURVEY_DRIVE_C", job.dir().string()},
                         {"SURVEY_LPT1", (job.dir() / "LPT1.PRN").string()}};
  testing::PtySession pty({testing::program_path("forlundi").string()}, options);
  const termios before = pty.initial_tty_modes();
  ASSERT_TRUE(pty.wait_for_screen_text("( Q ) to Exit")) << pty.screen_dump();
  pty.send("xN\rJOB.RAW\rNO\\SUCH\\DIR\\JOB\r");
  EXPECT_TRUE(pty.wait_for_screen_text("Error 76  at pgm-ctr:")) << pty.screen_dump();
  ASSERT_TRUE(pty.wait_exit()) << pty.screen_dump();
  EXPECT_TRUE(testing::same_tty_modes(before, pty.tty_modes()))
      << testing::describe_tty_modes(before) << "\n"
      << testing::describe_tty_modes(pty.tty_modes());
}

}  // namespace
}  // namespace survey
