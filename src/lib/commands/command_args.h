// A command's named arguments: their kinds, and the decoding of each kind.
// Each decoder looks its key up exactly (case-sensitive) in the call's JSON
// arguments object and answers the value or the reason it cannot be used; the
// dispatch turns the reason into the shell's argument error, which also names
// the command and the key (command_row.h).
//
//   constexpr std::array kLayoutArgs{ArgSpec{"offsetY", ArgKind::I32}};
//   Result<int32_t> offset_y = decode_arg<ArgKind::I32>(call.args, "offsetY");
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

// The kinds of a named argument, each decoded as its function below says.
enum class ArgKind { Bool = 1, Text, OptionalText, OptionalF64, I32, HitRects };

// One named argument as a command declares it: the key the page sends and the
// kind it is decoded as.
struct ArgSpec {
  std::string_view key;
  ArgKind kind = ArgKind::Text;
};

// The value a kind is decoded into.
template <ArgKind K>
struct ArgValue;
template <>
struct ArgValue<ArgKind::Bool> {
  using type = bool;
};
template <>
struct ArgValue<ArgKind::Text> {
  using type = std::string;
};
template <>
struct ArgValue<ArgKind::OptionalText> {
  using type = std::optional<std::string>;
};
template <>
struct ArgValue<ArgKind::OptionalF64> {
  using type = std::optional<double>;
};
template <>
struct ArgValue<ArgKind::I32> {
  using type = int32_t;
};
template <>
struct ArgValue<ArgKind::HitRects> {
  using type = std::vector<HitRect>;
};
template <ArgKind K>
using ArgValueT = typename ArgValue<K>::type;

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

// The list of rectangles under `key`, each element decoded as the overlay
// reads one (an array of four numbers or an object with x, y, width, height).
Result<std::vector<HitRect>> decode_hit_rect_list_arg(const CallArgs& args, std::string_view key);

// The argument under `key` decoded as kind `K`: the one place where a kind
// picks its decoder.
template <ArgKind K>
Result<ArgValueT<K>> decode_arg(const CallArgs& args, std::string_view key) {
  if constexpr (K == ArgKind::Bool)
    return decode_bool_arg(args, key);
  else if constexpr (K == ArgKind::Text)
    return decode_text_arg(args, key);
  else if constexpr (K == ArgKind::OptionalText)
    return decode_optional_text_arg(args, key);
  else if constexpr (K == ArgKind::OptionalF64)
    return decode_optional_f64_arg(args, key);
  else if constexpr (K == ArgKind::I32)
    return decode_i32_arg(args, key);
  else
    return decode_hit_rect_list_arg(args, key);
}

}  // namespace vesk
