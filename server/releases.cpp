#include "releases.h"

#include <charconv>
#include <fstream>

namespace vesk::game {

namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<int64_t> parse_number(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0') || text.size() > 15) {
    return std::nullopt;
  }
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return parts;
    }
    start = end + 1;
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    text = text.substr(0, plus);
  }
  std::string_view pre;
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    if (pre.empty()) {
      return std::nullopt;
    }
  }
  const auto core = split(text, '.');
  if (core.size() != 3) {
    return std::nullopt;
  }
  SemVer version;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  if (!pre.empty()) {
    for (auto part : split(pre, '.')) {
      if (part.empty() || part.find_first_not_of(
                              "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                              std::string_view::npos) {
        return std::nullopt;
      }
      version.pre_release.emplace_back(part);
    }
  }
  return version;
}

int compare_semver(const SemVer& left, const SemVer& right) {
  for (auto [a, b] : {std::pair{left.major, right.major}, std::pair{left.minor, right.minor},
                      std::pair{left.patch, right.patch}}) {
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
  if (left.pre_release.empty() || right.pre_release.empty()) {
    if (left.pre_release.empty() == right.pre_release.empty()) {
      return 0;
    }
    return left.pre_release.empty() ? 1 : -1;
  }
  const size_t common = std::min(left.pre_release.size(), right.pre_release.size());
  for (size_t i = 0; i < common; ++i) {
    const auto& a = left.pre_release[i];
    const auto& b = right.pre_release[i];
    const bool a_num = is_digits(a);
    const bool b_num = is_digits(b);
    if (a_num && b_num) {
      if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
      }
    } else if (a_num != b_num) {
      return a_num ? -1 : 1;
    }
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
  if (left.pre_release.size() == right.pre_release.size()) {
    return 0;
  }
  return left.pre_release.size() < right.pre_release.size() ? -1 : 1;
}

bool is_safe_release_name(std::string_view name) {
  return !name.empty() && name.size() <= 32 &&
         name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
             std::string_view::npos;
}

std::optional<Release> newest_release(const std::filesystem::path& releases_dir,
                                      std::string_view target, std::string_view arch) {
  if (releases_dir.empty() || !is_safe_release_name(target) || !is_safe_release_name(arch)) {
    return std::nullopt;
  }
  const auto folder = releases_dir / std::string(target) / std::string(arch);
  std::error_code error;
  std::optional<Release> newest;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error) || entry.path().extension() != ".json") {
      continue;
    }
    std::ifstream file(entry.path());
    auto manifest = nlohmann::ordered_json::parse(file, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("version") ||
        !manifest["version"].is_string()) {
      continue;
    }
    auto version = parse_semver(manifest["version"].get<std::string>());
    if (!version) {
      continue;
    }
    if (!newest || compare_semver(*version, newest->version) > 0) {
      newest = Release{*version, std::move(manifest)};
    }
  }
  return newest;
}

}  // namespace vesk::game
