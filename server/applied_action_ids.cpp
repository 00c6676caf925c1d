#include "applied_action_ids.h"

namespace vesk::game {

namespace {

constexpr char kSeparator = ' ';

}  // namespace

bool holds_action_id(std::string_view ids, std::string_view id) {
  if (id.empty()) {
    return false;
  }
  for (size_t start = 0; start <= ids.size();) {
    size_t end = ids.find(kSeparator, start);
    if (end == std::string_view::npos) {
      end = ids.size();
    }
    if (ids.substr(start, end - start) == id) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

std::string with_action_id(std::string_view ids, std::string_view id, size_t kept) {
  if (kept == 0) {
    return {};
  }
  // Drops the oldest while, with the new one, there would be more than kept.
  size_t count = ids.empty() ? 0 : 1;
  for (const char c : ids) {
    count += c == kSeparator ? 1 : 0;
  }
  size_t start = 0;
  for (; count + 1 > kept && start < ids.size(); --count) {
    const size_t end = ids.find(kSeparator, start);
    start = end == std::string_view::npos ? ids.size() : end + 1;
  }
  std::string list(ids.substr(start));
  if (!list.empty()) {
    list += kSeparator;
  }
  list += id;
  return list;
}

}  // namespace vesk::game
