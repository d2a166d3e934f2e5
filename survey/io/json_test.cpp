#include "survey/io/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace survey::companion {
namespace {

TEST(Json, WritesValidJsonOfAnyText) {
  std::string out;
  JsonWriter j(out);
  j.begin_object();
  j.key("name");
  j.cp437("H\x81gel \x9C");  // a code page 437 u umlaut and pound sign
  j.key("path");
  j.string("a\"b\\c\n\x01\x7f \xC3\xA9 \xFF\xC3 \xE2\x80\xA8");  // é kept, bad bytes replaced
  j.key("figures");
  j.begin_array();
  j.number(0.1);
  j.number(-2.5e-300);
  j.number(std::numeric_limits<double>::quiet_NaN());
  j.number(std::numeric_limits<double>::infinity());
  j.integer(-7);
  j.boolean(true);
  j.null();
  j.begin_object();
  j.end_object();
  j.begin_array();
  j.end_array();
  j.end_array();
  j.key("<tag>");
  j.string("&");
  j.end_object();
  EXPECT_EQ(out,
            "{\"name\":\"H\xC3\xBCgel \xC2\xA3\","
            "\"path\":\"a\\\"b\\\\c\\n\\u0001\\u007f \xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD \\u2028\","
            "\"figures\":[0.1,-2.5e-300,null,null,-7,true,null,{},[]],\"<tag>\":\"&\"}");

  // In a page the markup characters are escaped too.
  std::string page;
  JsonWriter p(page, true);
  p.begin_array();
  p.string("</script>&");
  p.end_array();
  EXPECT_EQ(page, "[\"\\u003c/script\\u003e\\u0026\"]");
}

}  // namespace
}  // namespace survey::companion
