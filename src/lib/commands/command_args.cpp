#include "lib/commands/command_args.h"

#include <limits>

#include "lib/overlay/hit_rects.h"

namespace vesk {
namespace {

// The value under `key`: nullptr for an absent key, the reason for a byte
// payload.
Result<const nlohmann::json*> find_arg(const CallArgs& args, std::string_view key) {
  if (!args)
    return make_error(std::string(kReasonBytePayload));
  if (!args->is_object())
    return static_cast<const nlohmann::json*>(nullptr);
  auto it = args->find(key);
  if (it == args->end())
    return static_cast<const nlohmann::json*>(nullptr);
  return &*it;
}

// The value under a key that must be present and not null.
Result<const nlohmann::json*> find_required_arg(const CallArgs& args, std::string_view key) {
  auto found = find_arg(args, key);
  if (!found)
    return found;
  if (*found == nullptr)
    return make_error(std::string(kReasonMissing));
  if ((*found)->is_null())
    return make_error(std::string(kReasonNull));
  return found;
}

}  // namespace

Result<bool> decode_bool_arg(const CallArgs& args, std::string_view key) {
  auto found = find_required_arg(args, key);
  if (!found)
    return make_error(found.error());
  if (!(*found)->is_boolean())
    return make_error(std::string(kReasonNotBool));
  return (*found)->get<bool>();
}

Result<std::string> decode_text_arg(const CallArgs& args, std::string_view key) {
  auto found = find_required_arg(args, key);
  if (!found)
    return make_error(found.error());
  if (!(*found)->is_string())
    return make_error(std::string(kReasonNotText));
  return (*found)->get<std::string>();
}

Result<std::optional<std::string>> decode_optional_text_arg(const CallArgs& args,
                                                            std::string_view key) {
  auto found = find_arg(args, key);
  if (!found)
    return make_error(found.error());
  if (*found == nullptr || (*found)->is_null())
    return std::optional<std::string>{};
  if (!(*found)->is_string())
    return make_error(std::string(kReasonNotText));
  return std::optional<std::string>((*found)->get<std::string>());
}

Result<std::optional<double>> decode_optional_f64_arg(const CallArgs& args, std::string_view key) {
  auto found = find_arg(args, key);
  if (!found)
    return make_error(found.error());
  if (*found == nullptr || (*found)->is_null())
    return std::optional<double>{};
  if (!(*found)->is_number())
    return make_error(std::string(kReasonNotNumber));
  return std::optional<double>((*found)->get<double>());
}

Result<int32_t> decode_i32_arg(const CallArgs& args, std::string_view key) {
  auto found = find_required_arg(args, key);
  if (!found)
    return make_error(found.error());
  const nlohmann::json& value = **found;
  // Only numbers the parser read as integers qualify: 12.0 and 1e3 are floats.
  if (value.is_number_unsigned()) {
    auto number = value.get<uint64_t>();
    if (number <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      return static_cast<int32_t>(number);
  } else if (value.is_number_integer()) {
    auto number = value.get<int64_t>();
    if (number >= std::numeric_limits<int32_t>::min() &&
        number <= std::numeric_limits<int32_t>::max())
      return static_cast<int32_t>(number);
  }
  return make_error(std::string(kReasonNotI32));
}

Result<std::vector<HitRect>> decode_hit_rects_arg(const CallArgs& args, std::string_view key,
                                                  const HitRectListDecoder& decode) {
  auto found = find_required_arg(args, key);
  if (!found)
    return make_error(found.error());
  return decode(**found);
}

Result<std::vector<HitRect>> decode_hit_rect_list_arg(const CallArgs& args, std::string_view key) {
  return decode_hit_rects_arg(args, key, decode_hit_rects);
}

}  // namespace vesk
