// Splitting at a separator without quoting, and trimming a set of characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/utils.h"

namespace {

using Fields = std::vector<std::string>;

// Quotes get no special meaning and nothing is trimmed, so a lone "," gives one empty field, and
// "a,b," and ",," each give two.
TEST(SplitStringTest, EmptyFieldsStayButATrailingSeparatorAddsNone) {
  const std::vector<std::pair<std::string, Fields>> cases = {
      {"", {}},
      {"a,b,", {"a", "b"}},
      {",,", {"", ""}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {",", {""}},
      {"\"x,y\"", {"\"x", "y\""}},
      {" a ,b\r\n", {" a ", "b\r\n"}},
  };
  for (const auto& [text, fields] : cases) EXPECT_EQ(U_SplitString(text, ','), fields) << text;
}

TEST(SplitStringTest, TrimRemovesTheSetAtBothEnds) {
  const std::string ws = "\t\n\v\f\r ";
  EXPECT_EQ(U_StringTrim(" \t a b \r\n", ws), "a b");
  EXPECT_EQ(U_StringTrim(" \r\n ", ws), "");
  EXPECT_EQ(U_StringTrim("", ws), "");
  // Any character of the set is removed, not the set read as a sequence, so "x" strips both runs
  // from "xxaxx".
  EXPECT_EQ(U_StringTrim("xxaxx", "x"), "a");
}

}  // namespace
