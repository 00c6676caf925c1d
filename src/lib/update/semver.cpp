/*
 * Parses, formats and orders semantic versions. Parsing cuts off "+build" first, then
 * "-pre-release", then splits the rest into three dot-separated numbers. It validates every
 * identifier and number on the way. format_semver joins the parts back into text. compare_semver
 * orders versions field by field and uses compare_identifiers for the pre-release and build lists.
 */
#include "lib/update/semver.h"

#include <algorithm>

namespace vesk {
namespace {

// Empty strings count as neither digits nor identifiers, so an empty part such as in "1.0.0-a..b"
// is refused.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Leading zeros are refused. Any 19-digit value is below 2^64, so the loop cannot overflow; 20 or
// more digits are refused even where the value would fit.
Result<uint64_t> parse_number(std::string_view s, std::string_view what) {
  if (!is_digits(s))
    return make_error("invalid " + std::string(what) + " version number");
  if (s.size() > 1 && s[0] == '0')
    return make_error("leading zero in " + std::string(what) + " version number");
  if (s.size() > 19)
    return make_error("value of " + std::string(what) + " version number exceeds u64::MAX");
  uint64_t value = 0;
  for (char c : s)
    value = value * 10 + static_cast<uint64_t>(c - '0');
  return value;
}

// Always yields at least one part: empty text gives one empty part and "a..b" gives "a", "", "b",
// which the identifier checks then reject.
std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (true) {
    size_t dot = s.find('.', begin);
    parts.emplace_back(s.substr(begin, dot == std::string_view::npos ? dot : dot - begin));
    if (dot == std::string_view::npos)
      return parts;
    begin = dot + 1;
  }
}

// Numeric identifiers compare by value, below alphanumeric ones, which
// compare by bytes; a shorter list that is a prefix ranks lower.
int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Build identifiers may keep leading zeros, so numeric ones are compared by value without them:
  // more significant digits rank higher, then bytes. When the values are equal, the longer text
  // ranks higher, so "01" is above "1" and only identical lists compare equal.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    bool na = is_digits(a[i]), nb = is_digits(b[i]);
    if (na && nb) {
      std::string_view x = a[i], y = b[i];
      while (x.size() > 1 && x[0] == '0')
        x.remove_prefix(1);
      while (y.size() > 1 && y[0] == '0')
        y.remove_prefix(1);
      if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y))
        return c < 0 ? -1 : 1;
      if (a[i].size() != b[i].size())
        return a[i].size() < b[i].size() ? -1 : 1;
    } else if (na != nb) {
      return na ? -1 : 1;
    } else if (int c = a[i].compare(b[i])) {
      return c < 0 ? -1 : 1;
    }
  }
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

// '+' is looked for first, so a '-' inside build metadata does not start a pre-release:
// "1.0.0+x-y" has build ["x-y"] and no pre-release.
Result<Semver> parse_semver(std::string_view text) {
  Semver v;
  std::string_view core = text;
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    v.build = split(core.substr(plus + 1));
    core = core.substr(0, plus);
    for (const auto& id : v.build)
      if (!is_identifier(id))
        return make_error("invalid build metadata in version \"" + std::string(text) + "\"");
  }
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = split(core.substr(dash + 1));
    core = core.substr(0, dash);
    // Numeric pre-release identifiers must not have leading zeros ("rc.01" fails); build
    // identifiers may.
    for (const auto& id : v.pre_release)
      if (!is_identifier(id) || (is_digits(id) && id.size() > 1 && id[0] == '0'))
        return make_error("invalid pre-release identifier in version \"" + std::string(text) +
                          "\"");
  }
  auto parts = split(core);
  if (parts.size() != 3)
    return make_error("unexpected version format \"" + std::string(text) +
                      "\", expected major.minor.patch");
  static constexpr std::string_view kNames[] = {"major", "minor", "patch"};
  uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (size_t i = 0; i < 3; ++i) {
    auto number = parse_number(parts[i], kNames[i]);
    if (!number)
      return make_error(number.error());
    *fields[i] = *number;
  }
  return v;
}

// Because parsed numbers have no leading zeros, a parsed version formats back to its own text,
// e.g. "1.2.0-beta.2+7".
std::string format_semver(const Semver& v) {
  std::string out =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  auto join = [&out](char lead, const std::vector<std::string>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
      out.push_back(i == 0 ? lead : '.');
      out += ids[i];
    }
  };
  join('-', v.pre_release);
  join('+', v.build);
  return out;
}

int compare_semver(const Semver& a, const Semver& b) {
  if (a.major != b.major)
    return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor)
    return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch)
    return a.patch < b.patch ? -1 : 1;
  // A version without a pre-release ranks higher: "1.0.0" is above "1.0.0-rc.1".
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? 1 : -1;
  if (int c = compare_identifiers(a.pre_release, b.pre_release))
    return c;
  // Build metadata decides last; no build ranks below any build, because the shorter list is a
  // prefix.
  return compare_identifiers(a.build, b.build);
}

}  // namespace vesk
