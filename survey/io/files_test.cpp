#include "survey/io/files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "survey/io/job.h"
#include "tests/support/memory_file_system.h"

namespace survey::companion {
namespace {

namespace fs = std::filesystem;
using testing::MemoryFileSystem;
using Call = MemoryFileSystem::Call;

// The file layer on a file system in memory, the lines it tells kept.
struct Layer {
  MemoryFileSystem files;
  std::vector<std::string> told;
  FileLayer layer{files, [this](const std::string& line) { told.push_back(line); }};
};

std::string fault_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const FileError& e) {
    return e.what();
  }
  return "";
}

// A folder, a FIFO or a device is refused at once, in the words the six
// programs use; so is a file that is not there.
TEST(InputFiles, OnlyARegularFileIsRead) {
  Layer m;
  m.files.make_directory("/c/JOBS");
  m.files.make_special("/c/PIPE.NEH");
  m.files.put("/c/SITE.NEH", "bytes");
  struct Case {
    const char* path;
    std::string message;
  };
  const Case cases[] = {
      {"/c/JOBS", "/c/JOBS is a folder, not a file"},
      {"/c/PIPE.NEH", "/c/PIPE.NEH is a device or a pipe, not a file"},
      {"/c/NONE.NEH", "/c/NONE.NEH: no such file in this folder"},
      {"/d/NONE.NEH", "/d/NONE.NEH: the folder it is in does not exist"},
      {"/c/NODIR/SITE.NEH", "/c/NODIR/SITE.NEH: the folder it is in does not exist"},
      {"SITE.TXT", "SITE.TXT: no such file in this folder (/c/SITE.TXT)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fault_of([&] { read_file(m.layer, c.path); }), c.message) << c.path;
  m.files.fail("/c/SITE.NEH", Call::read, EIO);
  EXPECT_EQ(fault_of([&] { read_file(m.layer, "/c/SITE.NEH"); }),
            "/c/SITE.NEH: the disk reported an error");
  EXPECT_EQ(read_file(m.layer, "/c/SITE.NEH"), "bytes");
}

// A file another program holds under its write lock is read only when the
// writer has let go of it, the user told once why the run waits.
TEST(InputFiles, WaitForAWriterToFinish) {
  Layer m;
  m.files.put("/c/SITE.NEH", "half");
  m.files.hold_lock("/c/SITE.NEH", 4242);
  m.files.before("/c/SITE.NEH", Call::lock, 3, [&] {
    m.files.put("/c/SITE.NEH", "whole file");
    m.files.release_lock("/c/SITE.NEH");
  });
  EXPECT_EQ(read_file(m.layer, "/c/SITE.NEH"), "whole file");
  EXPECT_EQ(m.told,
            (std::vector<std::string>{"/c/SITE.NEH is in use by process 4242: waiting for it"}));
}

TEST(OutputFiles, FaultsInTheSuitesWords) {
  Layer m;
  m.files.before("/c/OUT.CSV", Call::open, 1, [&] { m.files.fill_disk_at("/c/OUT.CSV", 6); });
  OutputFile full(m.layer, "/c/OUT.CSV");
  full.write("P,N,E\n");
  EXPECT_EQ(fault_of([&] { full.write("1,2,3\n"); }),
            "/c/OUT.CSV: the disk is full; make room and run again");
  EXPECT_EQ(m.files.bytes("/c/OUT.CSV"), "P,N,E\n");  // no part of a line left

  m.files.make_directory("/c/RO");
  m.files.refuse_writes("/c/RO");
  EXPECT_EQ(fault_of([&] { OutputFile(m.layer, "/c/RO/OUT.CSV"); }),
            "/c/RO/OUT.CSV: permission denied, the file cannot be used");
  // A staged file goes to the disk when the staging is committed: a disk
  // that fails then is named with the file's own place.
  StagedOutput staging(m.layer, "/c/SYNC.CSV");
  m.files.fail(staging.staged_destination(), Call::sync, EIO);
  OutputFile unsynced(m.layer, staging.staged_destination());
  unsynced.write("x\n");
  unsynced.close();
  EXPECT_EQ(fault_of([&] { staging.commit(); }), "/c/SYNC.CSV: the disk reported an error");
}

// The files in the folder, less `except`.
std::vector<std::string> folder_of(MemoryFileSystem& files, const fs::path& folder) {
  std::vector<std::string> names;
  files.list(folder, names);
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> kShapeSet = {"OUT.shp", "OUT.shx",       "OUT.dbf",
                                            "OUT.prj", "OUT_lines.shp", "OUT_lines.dbf"};

void put_old_set(MemoryFileSystem& files) {
  for (const char* name : {"OUT.shp", "OUT.shx", "OUT.dbf", "OUT.prj", "OUT_lines.shp"})
    files.put(fs::path("/c/GIS") / name, std::string("old ") + name);
}

// The staged files of a new set: .shp, .shx and .dbf of the points and the
// lines, no .prj.
void stage_new_set(StagedOutput& out) {
  for (const char* name : {"OUT.shp", "OUT.shx", "OUT.dbf", "OUT_lines.shp", "OUT_lines.dbf"}) {
    OutputFile file(out.layer(), out.staged(name));
    file.write(std::string("new ") + name);
    file.close();
  }
}

TEST(StagedOutputs, TheNewSetTakesTheOldOnesPlaceWhole) {
  Layer m;
  put_old_set(m.files);
  {
    StagedOutput out(m.layer, "/c/GIS/OUT.shp", kShapeSet);
    stage_new_set(out);
    EXPECT_EQ(m.files.bytes("/c/GIS/OUT.shp"), "old OUT.shp");  // until commit
    out.commit();
  }
  // The old .prj went with the old set; nothing of the staging is left.
  EXPECT_EQ(folder_of(m.files, "/c/GIS"),
            (std::vector<std::string>{"OUT.dbf", "OUT.shp", "OUT.shx", "OUT_lines.dbf",
                                      "OUT_lines.shp"}));
  for (const std::string& name : folder_of(m.files, "/c/GIS"))
    EXPECT_EQ(m.files.bytes("/c/GIS/" + name), "new " + name);
  EXPECT_GE(m.files.calls("/c/GIS/.OUT.shp.staging/OUT.dbf", Call::sync), 1);
}

// A rename refused anywhere on the way leaves the old set as it was.
TEST(StagedOutputs, ARefusedRenameLeavesTheOldSet) {
  const char* refused[] = {"/c/GIS/OUT.shx", "/c/GIS/OUT_lines.shp",
                           "/c/GIS/.OUT.shp.incoming/OUT.dbf",
                           "/c/GIS/.OUT.shp.incoming/OUT_lines.dbf"};
  for (const char* path : refused) {
    Layer m;
    put_old_set(m.files);
    m.files.fail(path, Call::rename, EACCES);
    const std::string message = fault_of([&] {
      StagedOutput out(m.layer, "/c/GIS/OUT.shp", kShapeSet);
      stage_new_set(out);
      out.commit();
    });
    EXPECT_NE(message.find("permission denied, the file cannot be used; nothing was replaced"),
              std::string::npos)
        << path << ": " << message;
    EXPECT_EQ(
        folder_of(m.files, "/c/GIS"),
        (std::vector<std::string>{"OUT.dbf", "OUT.prj", "OUT.shp", "OUT.shx", "OUT_lines.shp"}))
        << path;
    for (const std::string& name : folder_of(m.files, "/c/GIS"))
      EXPECT_EQ(m.files.bytes("/c/GIS/" + name), "old " + name) << path;
  }
  // A one-file output: the old file stays.
  Layer m;
  m.files.put("/c/OUT.csv", "old");
  m.files.fail("/c/.OUT.csv.staging/OUT.csv", Call::rename, EPERM);
  EXPECT_NE(fault_of([&] {
              StagedOutput out(m.layer, "/c/OUT.csv");
              OutputFile(m.layer, out.staged_destination()).write("new");
              out.commit();
            }).find("; nothing was replaced"),
            std::string::npos);
  EXPECT_EQ(folder_of(m.files, "/c"), (std::vector<std::string>{"OUT.csv"}));
  EXPECT_EQ(m.files.bytes("/c/OUT.csv"), "old");
}

// An input that is a file of the set, under another name (a link), is
// refused before anything is written in the folder.
TEST(StagedOutputs, AnInputInTheSetIsRefusedFirst) {
  Layer m;
  put_old_set(m.files);
  m.files.link("/c/GIS/OUT.dbf", "/c/SITE.NEH");
  const fs::path inputs[] = {"/c/PCOD.TXT", "/c/SITE.NEH"};
  EXPECT_EQ(
      fault_of([&] { StagedOutput out(m.layer, "/c/GIS/OUT.shp", kShapeSet, inputs); }),
      "cannot write /c/GIS/OUT.shp: its file /c/GIS/OUT.dbf is /c/SITE.NEH, which this run reads");
  EXPECT_EQ(m.files.calls("/c/GIS/.OUT.shp.lock", Call::open), 0);
  EXPECT_EQ(folder_of(m.files, "/c/GIS").size(), 5u);
}

// What a killed run left is cleared by the next run to the same output: a
// staging folder, and a replacement cut short, finished when the old set
// was aside already, else taken back.
TEST(StagedOutputs, WhatAnInterruptedRunLeftIsCleared) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> left;  // path in /c/GIS, bytes
    std::vector<std::pair<std::string, std::string>> then;  // the folder then
  };
  const Case cases[] = {
      {"staging",
       {{"OUT.shp", "old"},
        {".OUT.shp.staging/OUT.shp", "half"},
        {".OUT.shp.partial-1f/OUT.shp", "x"}},
       {{"OUT.shp", "old"}}},
      {"old set half aside",
       {{"OUT.shp", "old"},
        {".OUT.shp.replacing/OUT.dbf", "old"},
        {".OUT.shp.incoming/OUT.shp", "new"},
        {".OUT.shp.incoming/OUT.dbf", "new"}},
       {{"OUT.dbf", "old"}, {"OUT.shp", "old"}}},
      {"new set half in",
       {{"OUT.shp", "new"},
        {".OUT.shp.replaced/OUT.shp", "old"},
        {".OUT.shp.replaced/OUT.prj", "old"},
        {".OUT.shp.incoming/OUT.dbf", "new"}},
       {{"OUT.dbf", "new"}, {"OUT.shp", "new"}}},
  };
  for (const Case& c : cases) {
    Layer m;
    for (const auto& [name, bytes] : c.left) m.files.put("/c/GIS/" + name, bytes);
    { StagedOutput out(m.layer, "/c/GIS/OUT.shp", kShapeSet); }
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& name : folder_of(m.files, "/c/GIS"))
      found.emplace_back(name, m.files.bytes("/c/GIS/" + name));
    EXPECT_EQ(found, c.then) << c.what;
  }
}

// Two runs to one output: the second waits for the first's lock on it,
// telling the user, and takes the lock when the first lets go.
TEST(StagedOutputs, ASecondRunWaitsForTheFirst) {
  Layer m;
  m.files.hold_lock("/c/.OUT.csv.lock", 777);
  m.files.before("/c/.OUT.csv.lock", Call::lock, 2, [&] {
    m.files.release_lock("/c/.OUT.csv.lock");
    m.files.erase("/c/.OUT.csv.lock");  // as the first run removes it
  });
  {
    StagedOutput out(m.layer, "/c/OUT.csv");
    OutputFile file(m.layer, out.staged_destination());
    file.write("new");
    file.close();
    out.commit();
  }
  EXPECT_EQ(m.told,
            (std::vector<std::string>{"/c/OUT.csv is in use by process 777: waiting for it"}));
  EXPECT_EQ(folder_of(m.files, "/c"), (std::vector<std::string>{"OUT.csv"}));
  EXPECT_EQ(m.files.bytes("/c/OUT.csv"), "new");
}

TEST(JobLookup, TheJobsFilesWhateverTheirCase) {
  MemoryFileSystem files;
  for (const char* name : {"/c/J/SITE.DAT", "/c/J/site.ctl", "/c/J/Site.Frd"}) files.put(name, "");
  for (const char* job : {"/c/J/SITE", "/c/J/site", "/c/J/site.dat", "/c/J/SITE.FRD"}) {
    const JobFiles found = find_job(files, job);
    EXPECT_EQ(found.dat, "/c/J/SITE.DAT") << job;
    EXPECT_EQ(found.ctl, "/c/J/site.ctl") << job;
    EXPECT_EQ(found.frd, "/c/J/Site.Frd") << job;
  }
  EXPECT_EQ(find_job(files, "/c/J/NONE").ctl, "/c/J/NONE.CTL");
}

}  // namespace
}  // namespace survey::companion
