// Release manifests for the update endpoint. The releases folder holds one
// folder per target and architecture, each with one JSON manifest per
// release (any file name ending in ".json"):
//
//   releases/windows/x86_64/0.1.22.json   {"version": "0.1.22", "notes": ..., "platforms": {...}}
//
//   auto newest = newest_release(dir, "windows", "x86_64");
//   if (newest && is_newer(newest->version, current)) -> 200 with newest->manifest
//
// Files are read at every call, so a release dropped into the folder is
// offered at once. Any thread.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::game {

struct SemVer {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
  std::vector<std::string> pre_release;  // empty: a release
};

std::optional<SemVer> parse_semver(std::string_view text);

// <0, 0, >0 in semantic-version precedence (build metadata ignored). Plain
// precedence is enough here: the server only picks its newest release file.
// The desktop updater ranks build metadata too (src/lib/update/semver.h),
// because it decides whether a build replaces the running one.
int compare_semver(const SemVer& left, const SemVer& right);

struct Release {
  SemVer version;
  nlohmann::ordered_json manifest;
};

// A target or architecture name: 1 to 32 of [A-Za-z0-9_-].
bool is_safe_release_name(std::string_view name);

// The newest readable manifest with a valid "version" in releases/target/arch.
std::optional<Release> newest_release(const std::filesystem::path& releases_dir,
                                      std::string_view target, std::string_view arch);

}  // namespace vesk::game
