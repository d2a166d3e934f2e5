// survey import end to end: a writer of each format makes the field file of
// one designed site (known stations, set-ups with two ROs, coded detail
// points forming lines, a face pair, gon, feet and vertical-angle variants);
// imported, read by the raw reader with the STN file the import wrote and
// reduced, every point lands within 1 mm of its design and every line is as
// designed. Damaged files stop the import with the exact message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "rawread/forlundi.h"
#include "reduce/quenzia.h"
#include "survey/import/importer.h"
#include "survey/import/raw_writer.h"
#include "survey/io/linework.h"
#include "survey/testdata/sample_listing.h"
#include "tests/support/test_tool.h"

namespace survey::companion {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::TestTool;
using testing::write_bytes;
using sample_job::sample_dir;

// ---- The designed site -------------------------------------------------

struct Point {
  std::string name;
  double northing, easting, height;
  std::string code;  // the field code the writers record
  long suite_code;   // what it must become
};

const Point kControl[] = {{"CP1", 1000.000, 2000.000, 50.000, "", 0},
                          {"CP2", 1120.500, 2040.250, 51.200, "", 0},
                          {"CP3", 980.250, 2160.750, 49.300, "", 0},
                          {"CP4", 1060.000, 1890.000, 52.100, "", 0}};

struct SetUpDesign {
  const char* station;
  double instrument_height;
  double circle_offset;  // degrees: the circle reading is the azimuth less this
  const char* ro1;
  const char* ro2;
  std::vector<Point> details;  // the last one is observed in both faces
};

const SetUpDesign kSetUps[] = {
    {"CP1",
     1.545,
     23.4567,
     "CP2",
     "CP3",
     {{"101", 1040.112, 2020.345, 50.812, "KERB", 21},
      {"102", 1060.223, 2035.456, 51.034, "KERB", 21},
      {"103", 1075.334, 2060.567, 51.245, "KERB END", 20},
      {"104", 990.445, 2070.678, 49.956, "spot", 1},
      {"105", 1010.556, 1950.789, 50.367, "MH", 40}}},
    {"CP3",
     1.602,
     301.25,
     "CP1",
     "CP4",
     {{"201", 1000.667, 2120.890, 49.478, "TREE", 30},
      {"202", 950.778, 2130.901, 48.689, "KERB", 21},
      {"203", 930.889, 2190.012, 48.590, "KERB END", 20},
      {"204", 1020.990, 2200.123, 49.801, "TREE", 30},
      {"205", 960.101, 2100.234, 49.112, "MH", 40}}},
};

const char* const kCodeMap = "field code,suite code\nKERB,21\nKERB END,20\nTREE,30\nMH,40\n";
constexpr double kTargetHeight = 1.300;

const Point& control(const std::string& name) {
  for (const Point& p : kControl)
    if (p.name == name) return p;
  throw std::logic_error(name);
}

long double degrees(long double radians) { return radians * 180 / std::acos(-1.0L); }
long double turned(long double degrees) {
  degrees = std::fmod(degrees, 360.0L);
  return degrees < 0 ? degrees + 360 : degrees;
}

// One sighting as an instrument records it.
struct Shot {
  std::string point;
  std::string code;
  double target_height;
  long double azimuth;    // degrees
  long double direction;  // the circle reading, degrees
  long double zenith;     // degrees
  long double slope;
  long double horizontal;  // horizontal distance
  long double rise;        // height difference of the line of sight
  int face;
  bool ro;
};

Shot shot(const SetUpDesign& s, const Point& p, double target_height, bool ro, int face) {
  const Point& station = control(s.station);
  const long double dn = p.northing - station.northing;
  const long double de = p.easting - station.easting;
  const long double dh = (p.height + target_height) - (station.height + s.instrument_height);
  Shot sh;
  sh.point = p.name;
  sh.code = p.code;
  sh.target_height = target_height;
  sh.horizontal = std::sqrt(dn * dn + de * de);
  sh.rise = dh;
  sh.slope = std::sqrt(sh.horizontal * sh.horizontal + dh * dh);
  sh.azimuth = turned(degrees(std::atan2(de, dn)));
  sh.direction = turned(sh.azimuth - s.circle_offset);
  sh.zenith = degrees(std::atan2(sh.horizontal, dh));
  sh.face = face;
  sh.ro = ro;
  // The face pair carries a collimation error of 1" and an index error of
  // 2"; their mean is the design.
  if (face == 1 && !ro) {
    sh.direction = turned(sh.direction + 1.0L / 3600);
    sh.zenith += 2.0L / 3600;
  }
  if (face == 2) {
    sh.direction = turned(sh.direction + 180 - 1.0L / 3600);
    sh.zenith = 360 - sh.zenith + 2.0L / 3600;
  }
  return sh;
}

// The shots of a set-up in the order observed: both ROs, the details, the
// second face of the last detail.
std::vector<Shot> shots(const SetUpDesign& s) {
  std::vector<Shot> list;
  list.push_back(shot(s, control(s.ro1), 0, true, 1));
  list.push_back(shot(s, control(s.ro2), 0, true, 1));
  for (std::size_t i = 0; i < s.details.size(); ++i)
    list.push_back(shot(s, s.details[i], kTargetHeight, false, i + 1 == s.details.size() ? 1 : 0));
  list.push_back(shot(s, s.details.back(), kTargetHeight, false, 2));
  return list;
}

// ---- Units of a variant ------------------------------------------------

struct Variant {
  AngleUnit angles = AngleUnit::dms;
  bool feet = false;
  bool vertical_angles = false;  // elevation angles, or distances and rises
  bool us_feet = false;          // US survey feet, where the format can say so
};

double length_in(const Variant& v, long double metres) {
  if (v.us_feet) return static_cast<double>(metres * 3937 / 1200);
  return static_cast<double>(v.feet ? metres / 0.3048L : metres);
}

long double angle_in(AngleUnit unit, long double deg) {
  switch (unit) {
    case AngleUnit::gon:
      return deg / 0.9L;
    case AngleUnit::mil:
      return deg * 6400 / 360;
    case AngleUnit::degrees:
      return deg;
    case AngleUnit::dms: {
      const std::string packed = packed_dms(deg);
      return std::stold(packed);
    }
  }
  return deg;
}

std::string fixed(long double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
  return text;
}

// ---- Writers -----------------------------------------------------------

std::string gsi_word(const std::string& index, char unit, long double value, int decimals,
                     bool sixteen) {
  const long long digits = std::llround(std::fabs(value) * std::pow(10.0L, decimals));
  char data[32];
  std::snprintf(data, sizeof data, "%0*lld", sixteen ? 16 : 8, digits);
  return index + ".." + "0" + std::string(1, unit) + (value < 0 ? "-" : "+") + data + " ";
}

std::string gsi_name_word(const std::string& index, int block, const std::string& name,
                          bool sixteen) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", block % 10000);
  std::string data = name;
  data.insert(0, (sixteen ? 16 : 8) - name.size(), '0');
  return (sixteen ? "*" : "") + index + number + "+" + data + " ";
}

std::string write_gsi(const Variant& v, bool sixteen) {
  const char length_unit = v.feet ? '1' : '0';
  const char angle_unit = v.angles == AngleUnit::gon       ? '2'
                          : v.angles == AngleUnit::degrees ? '3'
                                                           : '4';
  const int angle_decimals = 5;
  std::string text;
  int block = 0;
  auto length = [&](const char* wi, long double metres) {
    return gsi_word(wi, length_unit, length_in(v, metres), 3, sixteen);
  };
  auto angle = [&](const char* wi, long double deg) {
    long double value = angle_in(v.angles, deg);
    if (v.angles == AngleUnit::dms) {
      // DDD.MMSSs: tenths of a second.
      const std::string packed = packed_dms(std::round(deg * 36000) / 36000);
      value = std::stold(packed.substr(0, packed.size() - 3));
    }
    return gsi_word(wi, angle_unit, value, angle_decimals, sixteen);
  };
  for (const Point& p : kControl)
    text += gsi_name_word("11", ++block, p.name, sixteen) + length("81", p.easting) +
            length("82", p.northing) + length("83", p.height) + "\r\n";
  for (const SetUpDesign& s : kSetUps) {
    const Point& st = control(s.station);
    text += gsi_name_word("11", ++block, s.station, sixteen) + length("84", st.easting) +
            length("85", st.northing) + length("86", st.height) +
            length("88", s.instrument_height) + "\r\n";
    for (const Shot& sh : shots(s)) {
      text += gsi_name_word("11", ++block, sh.point, sixteen) + angle("21", sh.direction) +
              angle("22", sh.zenith);
      if (v.vertical_angles)
        text += length("32", sh.horizontal) + length("33", sh.rise);
      else
        text += length("31", sh.slope);
      text += length("87", sh.target_height);
      for (const Point& p : s.details)
        if (p.name == sh.point)
          text +=
              gsi_name_word("71", 0, std::to_string(p.suite_code), sixteen).substr(sixteen ? 1 : 0);
      text += "\r\n";
    }
  }
  return text;
}

std::string write_rw5(const Variant& v) {
  const int decimals = 4;
  auto angle = [&](long double deg) {
    return v.angles == AngleUnit::gon ? fixed(deg / 0.9L, 6) : packed_dms(deg);
  };
  auto length = [&](long double metres) { return fixed(length_in(v, metres), decimals); };
  std::string text = "JB,NMDESIGN,DT12-25-2026,TM10:00:00\n";
  text += std::string("MO,AD0,UN") +
          (v.us_feet ? "2"
           : v.feet  ? "0"
                     : "1") +
          ",SF1.00000000,EC0,EO0.0,AU" + (v.angles == AngleUnit::gon ? "1" : "0") + "\n";
  text += "--designed site\n";
  for (const Point& p : kControl)
    text += "SP,PN" + p.name + ",N " + length(p.northing) + ",E " + length(p.easting) + ",EL" +
            length(p.height) + ",--CONTROL\n";
  for (const SetUpDesign& s : kSetUps) {
    const Point& st = control(s.station);
    const std::vector<Shot> list = shots(s);
    const long double back_circle = list[0].direction;
    text += "OC,OP" + std::string(s.station) + ",N " + length(st.northing) + ",E " +
            length(st.easting) + ",EL" + length(st.height) + "\n";
    text += "BK,OP" + std::string(s.station) + ",BP" + s.ro1 + ",BS" + angle(list[0].azimuth) +
            ",BC" + angle(back_circle) + "\n";
    for (const Shot& sh : list) {
      text += "LS,HI" + length(s.instrument_height) + ",HR" + length(sh.target_height) + "\n";
      std::string type = sh.ro ? "BD" : sh.face == 1 ? "FD" : sh.face == 2 ? "FR" : "SS";
      text += type + ",OP" + s.station + ",FP" + sh.point + ",AR" +
              angle(turned(sh.direction - back_circle));
      if (v.vertical_angles)
        text += ",VA" + angle(90 - sh.zenith) + ",SD" + length(sh.slope);
      else
        text += ",ZE" + angle(sh.zenith) + ",SD" + length(sh.slope);
      text += ",--" + sh.code + "\n";
    }
  }
  return text;
}

std::string write_nikon(const Variant& v) {
  auto angle = [&](long double deg) {
    return v.angles == AngleUnit::gon ? fixed(deg / 0.9L, 5) : packed_dms(deg);
  };
  auto length = [&](long double metres) { return fixed(length_in(v, metres), 4); };
  std::string text = "CO,Nikon RAW data format V2.00\r\nCO,DESIGN\r\n";
  text += std::string("CO,Dist Units: ") + (v.feet ? "Feet" : "Metres") + "\r\n";
  text +=
      std::string("CO,Angle Units: ") + (v.angles == AngleUnit::gon ? "Gons" : "DDDMMSS") + "\r\n";
  text += std::string("CO,Zero VA: ") + (v.vertical_angles ? "Horizon" : "Zenith") + "\r\n";
  text += "CO,Coord Order: NEZ\r\n";
  for (const Point& p : kControl)
    text += "MP," + p.name + ",," + length(p.northing) + "," + length(p.easting) + "," +
            length(p.height) + ",CP\r\n";
  for (const SetUpDesign& s : kSetUps) {
    const std::vector<Shot> list = shots(s);
    text += "ST," + std::string(s.station) + ",," + s.ro1 + ",," + length(s.instrument_height) +
            "," + angle(list[0].azimuth) + "," + angle(list[0].direction) + "\r\n";
    for (const Shot& sh : list) {
      const long double vertical = v.vertical_angles ? 90 - sh.zenith : sh.zenith;
      text += (sh.ro ? "F1," : "SS,") + sh.point + "," + length(sh.target_height) + "," +
              length(sh.slope) + "," + angle(sh.direction) + "," +
              (vertical < 0 ? "-" + angle(-vertical) : angle(vertical)) + ",10:00:00" +
              (sh.ro ? "" : "," + sh.code) + "\r\n";
    }
  }
  return text;
}

std::string sdr_field(const std::string& text, bool right) {
  std::string field = text.substr(0, 16);
  if (right)
    field.insert(0, 16 - field.size(), ' ');
  else
    field.append(16 - field.size(), ' ');
  return field;
}

std::string write_sdr33(const Variant& v) {
  auto angle = [&](long double deg) {
    return sdr_field(fixed(v.angles == AngleUnit::gon ? deg / 0.9L : deg, 8), false);
  };
  auto length = [&](long double metres) {
    return sdr_field(fixed(length_in(v, metres), 8), false);
  };
  auto id = [&](const std::string& name) { return sdr_field(name, true); };
  std::string header = "00NMSDR33 V04-04.02     25-Dec-26 10:00 ";
  header += std::string(v.angles == AngleUnit::gon ? "2" : "1") + (v.feet ? "2" : "1") + "1111";
  std::string text = header + "\r\n10NMDESIGN          121111\r\n";
  std::string instrument = "01KI1SET5F V01-00    020078";
  instrument.resize(50, ' ');
  text += instrument + (v.vertical_angles ? "2" : "1") + "\r\n";
  for (const Point& p : kControl)
    text +=
        "08KI" + id(p.name) + length(p.northing) + length(p.easting) + length(p.height) + "CP\r\n";
  for (const SetUpDesign& s : kSetUps) {
    const Point& st = control(s.station);
    const std::vector<Shot> list = shots(s);
    text += "02KI" + id(s.station) + length(st.northing) + length(st.easting) + length(st.height) +
            length(s.instrument_height) + "STN\r\n";
    for (const Shot& sh : list) {
      if (sh.ro)
        text += "07KI" + id(s.station) + id(sh.point) + angle(sh.azimuth) + angle(sh.direction) +
                "\r\n";
      text += "03NM" + length(sh.target_height) + "\r\n";
      const long double vertical = v.vertical_angles ? 90 - sh.zenith : sh.zenith;
      text += std::string("09") + (sh.face == 2 ? "F2" : "F1") + id(s.station) + id(sh.point) +
              length(sh.slope) +
              sdr_field(fixed(v.angles == AngleUnit::gon ? vertical / 0.9L : vertical, 8), false) +
              angle(sh.direction) + sh.code + "\r\n";
    }
  }
  return text;
}

std::string write_landxml(const Variant& v) {
  auto angle = [&](long double deg) {
    return v.angles == AngleUnit::gon ? fixed(deg / 0.9L, 7) : packed_dms(deg);
  };
  auto length = [&](long double metres) { return fixed(length_in(v, metres), 4); };
  std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n";
  text += std::string("<Units><") +
          (v.us_feet ? "Imperial linearUnit=\"USSurveyFoot\""
           : v.feet  ? "Imperial linearUnit=\"foot\""
                     : "Metric linearUnit=\"meter\"") +
          " angularUnit=\"" + (v.angles == AngleUnit::gon ? "grads" : "decimal dd.mm.ss") +
          "\"/></Units>\n";
  text += "<CgPoints>\n";
  for (const Point& p : kControl)
    text += "  <CgPoint name=\"" + p.name + "\">" + length(p.northing) + " " + length(p.easting) +
            " " + length(p.height) + "</CgPoint>\n";
  text += "</CgPoints>\n<Survey>\n";
  int id = 0;
  for (const SetUpDesign& s : kSetUps) {
    const std::vector<Shot> list = shots(s);
    const std::string setup = "setup" + std::to_string(++id);
    text += "<InstrumentSetup id=\"" + setup + "\" stationName=\"" + s.station +
            "\" instrumentHeight=\"" + length(s.instrument_height) +
            "\">\n  <InstrumentPoint pntRef=\"" + s.station + "\"/>\n  <Backsight circle=\"" +
            angle(list[0].direction) + "\"><BacksightPoint name=\"" + s.ro1 +
            "\"/></Backsight>\n</InstrumentSetup>\n";
    text += "<ObservationGroup id=\"g" + std::to_string(id) + "\" setupID=\"" + setup + "\">\n";
    for (const Shot& sh : list) {
      text += "  <RawObservation";
      if (sh.ro) text += " purpose=\"backsight\"";
      if (sh.face != 0)
        text += std::string(" directFace=\"") + (sh.face == 1 ? "true" : "false") + "\"";
      text += " horizAngle=\"" + angle(sh.direction) + "\"";
      if (v.vertical_angles)
        text += " horizDistance=\"" + length(sh.horizontal) + "\" vertDistance=\"" +
                length(sh.rise) + "\"";
      else
        text +=
            " zenithAngle=\"" + angle(sh.zenith) + "\" slopeDistance=\"" + length(sh.slope) + "\"";
      text += " targetHeight=\"" + length(sh.target_height) + "\">";
      text += "<TargetPoint name=\"" + sh.point + "\"" +
              (sh.code.empty() ? "" : " code=\"" + sh.code + "\"") + "/></RawObservation>\n";
    }
    text += "</ObservationGroup>\n";
  }
  text += "</Survey>\n</LandXML>\n";
  return text;
}

// ---- The road: import, raw reader, reduction ----------------------------

class Site {
 public:
  fs::path path(const std::string& name) const { return dir_.path() / name; }

  ImportSummary import(const std::string& field_name, const std::string& field, bool keep_faces,
                       bool to_metres) {
    write_bytes(path(field_name), field);
    write_bytes(path("MAP.csv"), kCodeMap);
    fs::copy_file(sample_dir() / "PCOD.TXT", path("PCOD.TXT"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(sample_dir() / "ACBK.TXT", path("ACBK.TXT"),
                  fs::copy_options::overwrite_existing);
    ImportSettings s;
    s.field = path(field_name);
    s.raw = path("SITE.RAW");
    s.codes = path("MAP.csv");
    s.stations = path("SITE.STN");
    s.code_tables = dir_.path();
    s.keep_faces = keep_faces;
    s.to_metres = to_metres;
    std::ostringstream listing;
    const ImportSummary summary = import_field_file(s, listing, [](const std::string&) {});
    listing_ = listing.str();
    return summary;
  }

  void read_and_reduce() {
    run("xn\nSITE.RAW\nSITE\nSITE\n", run_forlundi);
    run("xn\nSITE\nSITE\n", run_quenzia);
  }

  Linework linework() const {
    LineworkSource source;
    source.neh = path("SITE.NEH");
    source.codes = dir_.path();
    source.job = path("SITE.FRD");
    return read_linework(source);
  }
  const std::string& listing() const { return listing_; }

 private:
  void run(const std::string& keys, int (*program)(Tool&)) {
    TestTool t(keys);
    for (const auto& f : fs::directory_iterator(dir_.path()))
      fs::copy_file(f.path(), t.dir() / f.path().filename());
    ASSERT_EQ(program(t.tool()), 0) << t.stream();
    for (const auto& f : fs::directory_iterator(t.dir()))
      fs::copy_file(f.path(), path(f.path().filename().string()),
                    fs::copy_options::overwrite_existing);
  }

  TempDir dir_;
  std::string listing_;
};

struct RoadCase {
  const char* name;
  const char* file;
  std::function<std::string()> write;
  bool keep_faces = false;
  // The face pair's line of the listing: 2" of collimation and 4" of index
  // (none where the file has no zenith angles).
  const char* pair = "105                  2.0       4.0";
};

TEST(ImportRoad, EveryFormatsSiteLandsWhereDesigned) {
  const Variant dms, gon{AngleUnit::gon}, feet{AngleUnit::dms, true};
  const Variant gon_feet_vertical{AngleUnit::gon, true, true};
  const RoadCase cases[] = {
      {"GSI-16 gon", "SITE.GSI", [&] { return write_gsi(gon, true); }},
      {"GSI-8 sexagesimal, feet", "SITE.GSI", [&] { return write_gsi(feet, false); }},
      {"GSI-16 decimal degrees, distance and rise", "SITE.GSI",
       [&] {
         return write_gsi({AngleUnit::degrees, false, true}, true);
       }},
      {"GSI-16 both faces kept", "SITE.GSI", [&] { return write_gsi(gon, true); }, true},
      {"RW5 DMS", "SITE.RW5", [&] { return write_rw5(dms); }},
      {"RW5 gon, feet, vertical angles", "SITE.RW5", [&] { return write_rw5(gon_feet_vertical); }},
      {"RW5 US survey feet", "SITE.RW5",
       [&] {
         return write_rw5({AngleUnit::dms, true, false, true});
       }},
      {"LandXML US survey feet", "SITE.XML",
       [&] {
         return write_landxml({AngleUnit::dms, true, false, true});
       }},
      {"SDR33 degrees", "SITE.SDR", [&] { return write_sdr33({AngleUnit::degrees}); }},
      {"SDR33 gon, feet, vertical angles", "SITE.SDR",
       [&] { return write_sdr33(gon_feet_vertical); }},
      {"Nikon DDDMMSS", "SITE.RAW.TXT", [&] { return write_nikon(dms); }},
      {"Nikon gon, feet, vertical angles", "SITE.RAW.TXT",
       [&] { return write_nikon(gon_feet_vertical); }},
      {"LandXML dd.mm.ss", "SITE.XML", [&] { return write_landxml(dms); }},
      {"LandXML grads, feet, distance and rise", "SITE.XML",
       [&] { return write_landxml(gon_feet_vertical); }, false,
       "105                  2.0       0.0"},
  };
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Site site;
    const ImportSummary summary = site.import(c.file, c.write(), c.keep_faces, true);
    EXPECT_EQ(summary.set_ups, 2);
    EXPECT_EQ(summary.ros, 4);
    EXPECT_EQ(summary.face_pairs, 2);
    EXPECT_EQ(summary.observations, c.keep_faces ? 12 : 10);
    site.read_and_reduce();
    if (::testing::Test::HasFatalFailure()) return;
    const Linework work = site.linework();
    std::vector<Point> expected;
    for (const SetUpDesign& s : kSetUps)
      for (const Point& p : s.details) {
        expected.push_back(p);
        if (c.keep_faces && &p == &s.details.back()) expected.push_back(p);
      }
    ASSERT_EQ(work.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const NehPoint& got = work.points[i];
      SCOPED_TRACE(expected[i].name);
      EXPECT_NEAR(got.northing, expected[i].northing, 0.001);
      EXPECT_NEAR(got.easting, expected[i].easting, 0.001);
      EXPECT_NEAR(got.height, expected[i].height, 0.001);
    }
    // The codes as the raw file carries them to the DAT file.
    std::istringstream raw(read_bytes(site.path("SITE.RAW")));
    std::size_t detail = 0;
    for (std::string record; std::getline(raw, record);) {
      if (!record.starts_with("5=") || record.find(" 4=10 ") != std::string::npos) continue;
      ASSERT_LT(detail, expected.size()) << record;
      EXPECT_TRUE(record.starts_with("5=" + expected[detail].name +
                                     " 4=" + std::to_string(expected[detail].suite_code) + " "))
          << record;
      ++detail;
    }
    EXPECT_EQ(detail, expected.size());
    // KERB, KERB, KERB END at CP1; spot (code 1) starts a line that the
    // manhole (40) ends; KERB, KERB END at CP3.
    std::vector<std::vector<long long>> lines;
    for (const Polyline& line : work.lines) {
      lines.emplace_back();
      for (const NehPoint& p : line.points) lines.back().push_back(p.number);
    }
    if (c.keep_faces)
      EXPECT_EQ(lines, (std::vector<std::vector<long long>>{{1, 2, 3}, {4, 5}, {8, 9}}));
    else
      EXPECT_EQ(lines, (std::vector<std::vector<long long>>{{1, 2, 3}, {4, 5}, {7, 8}}));
    EXPECT_NE(site.listing().find(c.pair), std::string::npos) << site.listing();
  }
}

}  // namespace
}  // namespace survey::companion

namespace survey::companion {
namespace {

// A damaged copy of a good file: `find` (its first occurrence) replaced by
// `damage`, to the line's end when `to_line_end`.
struct Damage {
  const char* name;
  const char* file;
  std::function<std::string()> write;
  const char* find;
  const char* damage;
  bool to_line_end;
  const char* message;  // after "<file> line <n>: "
};

TEST(ImportFaults, ADamagedRecordStopsTheImportNamingItsLine) {
  const Variant v;
  const auto gsi = [&] { return write_gsi({AngleUnit::gon}, true); };
  const auto rw5 = [&] { return write_rw5(v); };
  const auto nikon = [&] { return write_nikon(v); };
  const auto sdr = [&] { return write_sdr33({AngleUnit::degrees}); };
  const auto xml = [&] { return write_landxml(v); };
  const Damage cases[] = {
      {"GSI letter", "F.GSI", gsi, "31..00+", "31..00+0000000000120O45", true,
       "word 31 +0000000000120O45 is not a number"},
      {"GSI cut", "F.GSI", gsi, "22..02+", "22..02+000", true, "word 22 is cut short"},
      {"GSI unit", "F.GSI", gsi, "21..02+", "21..09+", false, "unknown unit 9 in word 21"},
      {"RW5 letter", "F.RW5", rw5, "SD", "SD12O.5,", true, "SD 12O.5 is not a number"},
      {"RW5 cut", "F.RW5", rw5, "BD,OPCP1,FPCP2", "BD,OPCP1,FPCP2", true,
       "BD record without AR, AL, DR, DL or AZ (a horizontal angle)"},
      {"RW5 unit", "F.RW5", rw5, "UN1", "UN7", false, "unknown distance unit UN7"},
      {"RW5 distance out of reach", "F.RW5", rw5, "SD", "SD1e12,", true,
       "slope distance 1000000000000.000000 is beyond what a raw record carries"},
      {"Nikon letter", "F.RAW", nikon, "F1,CP2,0.0000", "F1,CP2,0.O000", false,
       "HT 0.O000 is not a number"},
      {"Nikon cut", "F.RAW", nikon, "F1,CP2,0.0000", "F1,CP2,0.0000", true,
       "F1 record cut short: 3 of its 6 fields"},
      {"Nikon unit", "F.RAW", nikon, "Dist Units: Metres", "Dist Units: Yards", false,
       "unknown distance unit Yards"},
      {"SDR33 letter", "F.SDR", sdr, "1000.00000000", "1000.0O000000", false,
       "northing 1000.0O000000 is not a number"},
      {"SDR33 cut", "F.SDR", sdr, "09F1             CP1             CP2",
       "09F1             CP1             CP2120.5", true,
       "record 09F1 cut short: no vertical angle"},
      {"SDR33 unit", "F.SDR", sdr, "10:00 11", "10:00 17", false,
       "unknown distance unit 7 at character 42"},
      {"LandXML letter", "F.XML", xml, "slopeDistance=\"", "slopeDistance=\"1O", false,
       "slopeDistance 1O"},
      {"LandXML unit", "F.XML", xml, "linearUnit=\"meter\"", "linearUnit=\"yard\"", false,
       "unknown linear unit yard"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.write();
    const std::size_t at = text.find(c.find);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end =
        c.to_line_end ? text.find_first_of("\r\n", at) : at + std::strlen(c.find);
    text.replace(at, end - at, c.damage);
    const long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
    TempDir dir;
    const fs::path field = dir.path() / c.file;
    write_bytes(field, text);
    ImportSettings s;
    s.field = field;
    s.raw = dir.path() / "OUT.RAW";
    s.unmapped = 0;
    s.code_tables = dir.path();
    std::ostringstream listing;
    try {
      import_field_file(s, listing, [](const std::string&) {});
      ADD_FAILURE() << "imported";
    } catch (const ImportFault& e) {
      const std::string expected =
          field.string() + " line " + std::to_string(line) + ": " + c.message;
      EXPECT_TRUE(std::string(e.what()).starts_with(expected)) << e.what() << "\n" << expected;
    }
    EXPECT_FALSE(fs::exists(s.raw));
  }
}

// A GSI code word written with dashes, as for a value not measured, is a
// code not given: point code 0, not a text code that needs a mapping.
// The settings of an import of `gsi`, written as NET.GSI in `dir`.
ImportSettings gsi_import(const TempDir& dir, const std::string& gsi) {
  ImportSettings s;
  s.field = dir.path() / "NET.GSI";
  write_bytes(s.field, gsi);
  s.raw = dir.path() / "OUT.RAW";
  s.code_tables = dir.path();
  return s;
}

TEST(ImportCodes, AGsiCodeWordOfDashesIsNoCode) {
  TempDir dir;
  const ImportSettings s =
      gsi_import(dir,
                 "*410001+0000000000000021 42....+000000000000BP04 43....+0000000000001538\r\n"
                 "*110002+000000000000BP03 21.322+0000000016901313 22.322+0000000009955914 "
                 "31..00+0000000000029462 87..10+0000000000001565 71....+00000000000-----\r\n");
  std::ostringstream listing;
  import_field_file(s, listing, [](const std::string&) {});
  const std::string raw = read_bytes(s.raw);
  EXPECT_NE(raw.find("5=BP03 4=0 "), std::string::npos) << raw;
}

// A whole-number field code beyond the suite's 0 to 199 is no suite code:
// it stops the import as a text nothing maps does.
TEST(ImportCodes, AWholeNumberBeyondTheSuiteCodesIsUnmapped) {
  TempDir dir;
  const ImportSettings s = gsi_import(
      dir,
      "110001+00000CP1 84..10+02000000 85..10+01000000 86..10+00050000 88..10+00001500 \r\n"
      "110003+00000101 21.104+04530200 22.104+09000000 31..00+00050123 "
      "87..10+00001300 71....+00000250 \r\n");
  std::ostringstream listing;
  try {
    import_field_file(s, listing, [](const std::string&) {});
    ADD_FAILURE() << "code 250 passed";
  } catch (const ImportFault& e) {
    EXPECT_NE(std::string(e.what()).find("\n  250  1 time"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(s.raw));
}

}  // namespace
}  // namespace survey::companion
