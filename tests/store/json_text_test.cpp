#include <gtest/gtest.h>

#include "lib/base/json_text.h"
#include "lib/base/utf8_text.h"

namespace vesk {
namespace {

TEST(JsonText, reader_errors_name_line_and_column_in_the_program_form) {
  auto error = parse_json_text("{\"a\":1,\n\"b\": x}");
  ASSERT_FALSE(error.ok());
  EXPECT_TRUE(error.error().ends_with(" at line 2 column 6")) << error.error();
  EXPECT_EQ(error.error().find("[json.exception"), std::string::npos);

  EXPECT_FALSE(parse_json_text("").ok());
  EXPECT_FALSE(parse_json_text("1 2").ok());
  EXPECT_TRUE(parse_json_text(" \t\r\n null \n").ok());

  using namespace std::string_literals;
  auto nul = parse_json_text("{}\n \0{\"more\":1}"s);
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error(), "control character U+0000 is not allowed at line 2 column 2");
}

TEST(JsonText, nesting_is_limited_to_128_levels) {
  EXPECT_TRUE(parse_json_text(std::string(128, '[') + std::string(128, ']')).ok());
  auto deep = parse_json_text(R"({"a":")" + std::string(300, '[') + R"(",)" + "\n" +
                              std::string(129, '[') + std::string(129, ']') + "}");
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 2 column 128");
}

TEST(JsonText, a_caller_that_wraps_the_value_reads_it_one_level_less_deep) {
  EXPECT_TRUE(parse_json_text(std::string(127, '[') + std::string(127, ']'), 127).ok());
  auto deep = parse_json_text(std::string(128, '[') + std::string(128, ']'), 127);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonText, writers_refuse_a_value_nested_past_the_limit_instead_of_recursing_into_it) {
  auto at_limit = parse_json_text(std::string(128, '[') + std::string(128, ']'));
  ASSERT_TRUE(at_limit.ok());
  EXPECT_EQ(compact_json(*at_limit).value(), std::string(128, '[') + std::string(128, ']'));

  nlohmann::json past = nlohmann::json::array();
  past.push_back(std::move(*at_limit));
  for (const auto& written : {compact_json(past), indented_json(past)}) {
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "the JSON value nests deeper than 128 levels");
  }

  // Far past it: a writer that walked it level by level would run out of stack.
  nlohmann::json deep = nlohmann::json::object();
  for (int level = 0; level < 100000; ++level) {
    nlohmann::json outer = nlohmann::json::object();
    outer["a"] = std::move(deep);
    deep = std::move(outer);
  }
  EXPECT_FALSE(compact_json(deep).ok());
  EXPECT_FALSE(indented_json(deep).ok());
}

struct HostileCase {
  const char* name;
  std::string text;
  std::string error;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileJsonText : public ::testing::TestWithParam<HostileCase> {};

// Texts that crashed or ended the reader instead of giving an error. Each
// error ends in its place; none repeats a long input whole.
TEST_P(HostileJsonText, is_an_error_in_the_program_form) {
  auto read = parse_json_text(GetParam().text);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileJsonText,
    ::testing::Values(
        HostileCase{"out_of_range", "1e400", "number overflow parsing '1e400' at line 1 column 6"},
        HostileCase{"out_of_range_inside", "{\"config\":\n {\"offsetY\": -1e400}}",
                    "number overflow parsing '-1e400' at line 2 column 20"},
        HostileCase{"long_cut_off_string", "{\"a\":\"" + std::string(40000, 'x'),
                    "syntax error while parsing value - invalid string: missing closing quote; "
                    "last read: '..." +
                        std::string(32, 'x') + "' at line 1 column 40007"},
        HostileCase{"blanks_then_stray", std::string(30000, ' ') + "x",
                    "syntax error while parsing value - invalid literal; last read: '..." +
                        std::string(31, ' ') + "x' at line 1 column 30001"}),
    [](const ::testing::TestParamInfo<HostileCase>& param_info) { return param_info.param.name; });

TEST(JsonText, compact_form_orders_keys_by_bytes) {
  auto value = parse_json_text(R"({"b":1,"a":{"z":[],"Z":{}},"\u00e4":2,"A":3})");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(compact_json(*value).value(),
            "{\"A\":3,\"a\":{\"Z\":{},\"z\":[]},\"b\":1,\"\xC3\xA4\":2}");
}

struct Utf8Case {
  const char* bytes;
  bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.bytes)) << (c.valid ? "_valid" : "_invalid");
}

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, follows_rfc_3629) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid) << GetParam().bytes;
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Validity,
                         ::testing::Values(Utf8Case{"", true}, Utf8Case{"PC-\xC3\x84", true},
                                           Utf8Case{"\xF0\x9F\x90\xB1", true},
                                           Utf8Case{"\xFF", false}, Utf8Case{"\xC3", false},
                                           Utf8Case{"\xC0\xAF", false},
                                           Utf8Case{"\xED\xA0\x80", false},
                                           Utf8Case{"\xF4\x90\x80\x80", false}));

}  // namespace
}  // namespace vesk
