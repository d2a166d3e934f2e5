// Public field files of the formats, from the shared folder beside the
// project (never part of it): each imports, and its summary counts what the
// file holds, counted by hand from its records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "survey/import/importer.h"
#include "tests/support/test_tool.h"

namespace survey::companion {
namespace {

namespace fs = std::filesystem;

// The shared folder lies beside the project's clone (or beside the folder
// of its work trees).
fs::path samples_folder() {
  const fs::path project = testing::source_dir();
  for (const fs::path& up : {project / "..", project / ".." / ".."})
    if (fs::is_directory(up / "shared" / "field-samples")) return up / "shared" / "field-samples";
  return project / ".." / "shared" / "field-samples";
}

TEST(FieldSamples, EachImportsWithTheCountsItHolds) {
  const fs::path folder = samples_folder();
  if (!fs::is_directory(folder))
    GTEST_SKIP() << "no field samples at " << folder.string() << ": the shared folder is absent";
  struct Case {
    const char* file;
    FieldFormat format;
    long set_ups, ros, observations, face_pairs, angle_only;
  };
  const Case cases[] = {
      // One OC; its BK 108 and the SS to 108 that follows are one RO.
      {"rw5/tops-leica1200.rw5", FieldFormat::rw5, 1, 1, 9, 0, 0},
      // 81 OC; 119 BD (each an RO, 76 with its BR), 76 FD/FR of which two
      // are no pair (zenith angles of -62 and -242 degrees, distances of 90
      // and 269 m: the records of a calculation), 77 SS.
      {"rw5/tops-trav-19leg.rw5", FieldFormat::rw5, 81, 119, 155, 150, 0},
      // 1400 sightings of 22 set-ups (code blocks of station and height),
      // each target in both faces.
      {"gsi/geoeasy-network.gsi", FieldFormat::gsi, 22, 0, 700, 700, 0},
      // Coordinates only: the STN file, and no raw file.
      {"gsi/geoeasy-coords.gsi", FieldFormat::gsi, 0, 0, 0, 0, 0},
      {"gsi/tops-gsi16-gurob.gsi", FieldFormat::gsi, 1, 0, 343, 0, 0},
      // 694 sightings; four station blocks (STAZLIB3 and STAZLIB4 twice
      // each) after the sightings of an unnamed first set-up; one sighting
      // of the known STAZLIB4 from STAZLIB3, one without a distance.
      {"gsi/tops-gsi8-ertola.gsi", FieldFormat::gsi, 5, 1, 692, 0, 1},
      // One line without line ends: 23 blocks, 2 of them without a distance.
      {"gsi/tops-rilievo.gsi", FieldFormat::gsi, 1, 0, 21, 0, 2},
      // One set-up each; the backsight record 07 to KRYSHA and the 09F1
      // of KRYSHA after it are one RO; 14, 21 and 10 09F1 records.
      {"sdr33/geoeasy-20151125.sdr", FieldFormat::sdr33, 1, 1, 13, 0, 0},
      {"sdr33/geoeasy-20151130.sdr", FieldFormat::sdr33, 1, 1, 20, 0, 0},
      {"sdr33/geoeasy-20151204.sdr", FieldFormat::sdr33, 1, 1, 9, 0, 0},
      // A station and twelve coordinate records, no observation.
      {"sdr33/tops-sdr33.sdr", FieldFormat::sdr33, 1, 0, 0, 0, 0},
      // ST with an F1 read on no point (orientation by azimuth), 82 SS.
      {"nikon/tops-raw-v200.raw", FieldFormat::nikon, 1, 0, 82, 0, 1},
      // Four ST, three with backsight 1 or 4 (read on no face record);
      // five SS, two *SS replaced in the field.
      {"nikon/tops-dtm.raw", FieldFormat::nikon, 4, 3, 5, 0, 0},
      {"nikon/tops-npl350.raw", FieldFormat::nikon, 2, 0, 12, 0, 0},
      // ST 1, its F1 without a distance, three SS and one SO.
      {"nikon/geoeasy-sample.raw", FieldFormat::nikon, 1, 0, 4, 0, 1},
      // Two set-ups, one sighting from the first and two from the second.
      {"landxml/tops-landxml.xml", FieldFormat::landxml, 2, 0, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing::TempDir dir;
    ImportSettings s;
    s.field = folder / c.file;
    s.raw = dir.path() / "OUT.RAW";
    s.unmapped = 0;
    s.code_tables = dir.path();
    s.stations = dir.path() / "OUT.STN";
    std::ostringstream listing;
    const ImportSummary summary = import_field_file(s, listing, [](const std::string&) {});
    EXPECT_EQ(summary.format, c.format);
    EXPECT_EQ(summary.set_ups, c.set_ups);
    EXPECT_EQ(summary.ros, c.ros);
    EXPECT_EQ(summary.observations, c.observations);
    EXPECT_EQ(summary.face_pairs, c.face_pairs);
    EXPECT_EQ(summary.angle_only, c.angle_only);
    EXPECT_EQ(fs::exists(s.raw), c.set_ups != 0);
    EXPECT_TRUE(fs::exists(*s.stations));
  }
}

}  // namespace
}  // namespace survey::companion
