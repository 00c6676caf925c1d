/*
 * Checks the named-argument decoders of command_args: a table parses one JSON object per case,
 * decodes key "v" with one decoder and compares a JSON form of the result, either the value,
 * "none" for an absent optional or "error" for a refusal. Further tests check that a call carrying
 * raw bytes fails every decoder, that refusals carry distinct reasons, and that the hit-rect
 * decoder hands the list to a given element decoder and returns its error unchanged.
 */
#include <gtest/gtest.h>

#include "lib/commands/command_args.h"

namespace vesk {
namespace {

using nlohmann::json;

// The parsed object becomes CallArgs by implicit conversion, giving the JSON form a call would
// carry.
CallArgs parse(const char* text) {
  return json::parse(text);
}

// One argument decoded from a JSON text: the value's JSON form, or "error".
struct ArgCase {
  const char* name;
  const char* args;
  json expected;  // "error" when the decoder must refuse
};

// Each run_* helper folds a decoder's Result into JSON, so a single table can hold cases of every
// kind.
json run_i32(const CallArgs& a) {
  auto r = decode_i32_arg(a, "v");
  return r ? json(*r) : json("error");
}
json run_bool(const CallArgs& a) {
  auto r = decode_bool_arg(a, "v");
  return r ? json(*r) : json("error");
}
json run_text(const CallArgs& a) {
  auto r = decode_text_arg(a, "v");
  return r ? json(*r) : json("error");
}
// Optional decoders have three outcomes: a refusal, a present value, or nothing for an absent or
// null key.
json run_opt_text(const CallArgs& a) {
  auto r = decode_optional_text_arg(a, "v");
  if (!r)
    return "error";
  return *r ? json(**r) : json("none");
}
json run_opt_f64(const CallArgs& a) {
  auto r = decode_optional_f64_arg(a, "v");
  if (!r)
    return "error";
  return *r ? json(**r) : json("none");
}

// run picks the decoder, args is the JSON text and expected the folded result.
struct KindCase {
  const char* name;
  json (*run)(const CallArgs&);
  const char* args;
  json expected;
};

class ArgumentKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ArgumentKinds, decode_as_tabled) {
  const auto& c = GetParam();
  json got = c.run(parse(c.args));
  EXPECT_EQ(got, c.expected) << c.args;
  // nlohmann::json compares numbers across integer and float, so 2 would equal 2.0; this checks
  // that f64 results really are floats.
  if (c.expected.is_number_float()) {
    EXPECT_TRUE(got.is_number_float()) << "integers must arrive as a 64-bit float";
  }
}

// Whole-valued floats such as 12.0 and 1e3 are refused as i32 just like 12.5, and
// 18446744073709551616, one past the 64-bit unsigned range, parses as a float and is refused too;
// rows are named after their name field.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentKinds,
    ::testing::Values(KindCase{"bool_true", run_bool, R"({"v":true})", true},
                      KindCase{"bool_false", run_bool, R"({"v":false})", false},
                      KindCase{"bool_one", run_bool, R"({"v":1})", "error"},
                      KindCase{"bool_text", run_bool, R"({"v":"true"})", "error"},
                      KindCase{"bool_null", run_bool, R"({"v":null})", "error"},
                      KindCase{"bool_absent", run_bool, R"({})", "error"},
                      KindCase{"bool_wrong_case_key", run_bool, R"({"V":true})", "error"},
                      KindCase{"text", run_text, R"({"v":"bottom","other":1})", "bottom"},
                      KindCase{"text_empty", run_text, R"({"v":""})", ""},
                      KindCase{"text_number", run_text, R"({"v":5})", "error"},
                      KindCase{"text_null", run_text, R"({"v":null})", "error"},
                      KindCase{"text_absent", run_text, R"({})", "error"},
                      KindCase{"opt_text", run_opt_text, R"({"v":"x"})", "x"},
                      KindCase{"opt_text_null", run_opt_text, R"({"v":null})", "none"},
                      KindCase{"opt_text_absent", run_opt_text, R"({})", "none"},
                      KindCase{"opt_text_object", run_opt_text, R"({"v":{}})", "error"},
                      KindCase{"opt_f64_int", run_opt_f64, R"({"v":2})", 2.0},
                      KindCase{"opt_f64_frac", run_opt_f64, R"({"v":1.25})", 1.25},
                      KindCase{"opt_f64_negative", run_opt_f64, R"({"v":-3})", -3.0},
                      KindCase{"opt_f64_null", run_opt_f64, R"({"v":null})", "none"},
                      KindCase{"opt_f64_absent", run_opt_f64, R"({})", "none"},
                      KindCase{"opt_f64_text", run_opt_f64, R"({"v":"2"})", "error"},
                      KindCase{"i32_zero", run_i32, R"({"v":0})", 0},
                      KindCase{"i32_max", run_i32, R"({"v":2147483647})", 2147483647},
                      KindCase{"i32_min", run_i32, R"({"v":-2147483648})", -2147483648LL},
                      KindCase{"i32_above", run_i32, R"({"v":2147483648})", "error"},
                      KindCase{"i32_below", run_i32, R"({"v":-2147483649})", "error"},
                      KindCase{"i32_huge", run_i32, R"({"v":18446744073709551616})", "error"},
                      KindCase{"i32_fraction", run_i32, R"({"v":12.5})", "error"},
                      KindCase{"i32_point_zero", run_i32, R"({"v":12.0})", "error"},
                      KindCase{"i32_exponent", run_i32, R"({"v":1e3})", "error"},
                      KindCase{"i32_text", run_i32, R"({"v":"12"})", "error"},
                      KindCase{"i32_bool", run_i32, R"({"v":true})", "error"},
                      KindCase{"i32_null", run_i32, R"({"v":null})", "error"},
                      KindCase{"i32_absent", run_i32, R"({})", "error"}),
    [](const auto& row) { return std::string(row.param.name); });

// Raw bytes fail even the optional decoders, which return nothing only for an absent or null key
// in a JSON object.
TEST(ArgumentKinds, byte_payload_fails_every_kind_even_the_optional_ones) {
  CallArgs bytes;  // the call carried raw bytes
  EXPECT_EQ(decode_bool_arg(bytes, "v").error(), kReasonBytePayload);
  EXPECT_EQ(decode_text_arg(bytes, "v").error(), kReasonBytePayload);
  EXPECT_EQ(decode_optional_text_arg(bytes, "v").error(), kReasonBytePayload);
  EXPECT_EQ(decode_optional_f64_arg(bytes, "v").error(), kReasonBytePayload);
  EXPECT_EQ(decode_i32_arg(bytes, "v").error(), kReasonBytePayload);
  auto never = [](const json&) -> Result<std::vector<HitRect>> { return std::vector<HitRect>{}; };
  // The element decoder here never fails, so the byte-payload error can only come from the
  // argument check.
  EXPECT_EQ(decode_hit_rects_arg(bytes, "v", never).error(), kReasonBytePayload);
}

// Missing, null and wrong-type inputs each yield their own reason; an i32 given 1.0 reports
// kReasonNotI32.
TEST(ArgumentKinds, reasons_tell_missing_null_and_wrong_type_apart) {
  EXPECT_EQ(decode_text_arg(parse("{}"), "v").error(), kReasonMissing);
  EXPECT_EQ(decode_text_arg(parse(R"({"v":null})"), "v").error(), kReasonNull);
  EXPECT_EQ(decode_text_arg(parse(R"({"v":1})"), "v").error(), kReasonNotText);
  EXPECT_EQ(decode_i32_arg(parse(R"({"v":1.0})"), "v").error(), kReasonNotI32);
}

TEST(ArgumentKinds, hit_rect_list_hands_the_value_to_its_decoder_and_passes_its_reason_on) {
  std::vector<json> seen;
  auto decode = [&](const json& value) -> Result<std::vector<HitRect>> {
    seen.push_back(value);
    // Fails only a list holding one three-number element, so the error seen from the second call
    // can only have come through this decoder.
    if (value.size() == 1 && value[0].size() == 3)
      return make_error("Element 0: erwartet vier Zahlen");
    return std::vector<HitRect>{};
  };
  // An empty list is handed to the decoder and its empty result comes back.
  EXPECT_EQ(decode_hit_rects_arg(parse(R"({"rects":[]})"), "rects", decode)->size(), 0u);
  EXPECT_EQ(decode_hit_rects_arg(parse(R"({"rects":[[1,2,3]]})"), "rects", decode).error(),
            "Element 0: erwartet vier Zahlen");
  EXPECT_EQ(decode_hit_rects_arg(parse(R"({"rects":null})"), "rects", decode).error(), kReasonNull);
  EXPECT_EQ(decode_hit_rects_arg(parse(R"({})"), "rects", decode).error(), kReasonMissing);
  EXPECT_EQ(seen.size(), 2u) << "absent and null never reach the element decoder";
}

}  // namespace
}  // namespace vesk
