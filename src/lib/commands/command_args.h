// Decoding of a command's named arguments by kind. Each decoder looks its key
// up exactly (case-sensitive) in the call's JSON arguments object and answers
// the value or the reason it cannot be used; the caller turns the reason into
// the shell's argument error, which also names the command and the key.
//
//   auto offset_y = decode_i32_arg(call.args, "offsetY");
//   if (!offset_y) reply(invalid_argument_error(call.command, "offsetY", offset_y.error()));
//
// A call that carried a byte payload (`args` empty) fails every decoder.
// Thread rules: pure functions, any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/base/result.h"
#include "lib/runtime/overlay_records.h"

namespace vesk {

// The named arguments of one call: the JSON object, or nothing when the call
// carried a byte payload.
using CallArgs = std::optional<nlohmann::json>;

inline constexpr std::string_view kReasonBytePayload = "der Aufruf enthält keine JSON-Argumente";
inline constexpr std::string_view kReasonMissing = "fehlt";
inline constexpr std::string_view kReasonNull = "ist null";
inline constexpr std::string_view kReasonNotBool = "erwartet true oder false";
inline constexpr std::string_view kReasonNotText = "erwartet einen Text";
inline constexpr std::string_view kReasonNotNumber = "erwartet eine Zahl";
inline constexpr std::string_view kReasonNotI32 =
    "erwartet eine ganze Zahl von -2147483648 bis 2147483647";

// JSON true or false; nothing else is converted.
Result<bool> decode_bool_arg(const CallArgs& args, std::string_view key);

// A JSON string, copied.
Result<std::string> decode_text_arg(const CallArgs& args, std::string_view key);

// A JSON string gives that text; an absent key or null gives none.
Result<std::optional<std::string>> decode_optional_text_arg(const CallArgs& args,
                                                            std::string_view key);

// Any JSON number, integers converted; an absent key or null gives none.
Result<std::optional<double>> decode_optional_f64_arg(const CallArgs& args, std::string_view key);

// A number written as an integer (no fraction, no exponent) that fits 32 bits
// signed; 12.0, 1e3 and 2147483648 are refused.
Result<int32_t> decode_i32_arg(const CallArgs& args, std::string_view key);

// Decodes one JSON value (the array) into rectangles, or gives the reason.
using HitRectListDecoder = std::function<Result<std::vector<HitRect>>(const nlohmann::json&)>;

// The list of rectangles under `key`: absent and null are refused here, the
// value itself goes to `decode`, whose reason is passed on unchanged.
Result<std::vector<HitRect>> decode_hit_rects_arg(const CallArgs& args, std::string_view key,
                                                  const HitRectListDecoder& decode);

}  // namespace vesk
