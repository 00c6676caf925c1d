// Semantic versions (major.minor.patch[-pre-release][+build]) as the updater
// reads and compares them: release versions against the running version.
//
//   auto offered = parse_semver("1.2.0-beta.2");
//   if (offered && compare_semver(*offered, *running) > 0) ...
//
// Pure code, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.h"

namespace vesk {

struct Semver {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::vector<std::string> build;
};

// Strict parse; the error names what is wrong.
Result<Semver> parse_semver(std::string_view text);

// The version in its text form.
std::string format_semver(const Semver& version);

// Negative, zero or positive: major, minor, patch, then pre-release (a version
// without one ranks higher), then build metadata (none ranks lower).
// Build metadata ranks here, unlike in plain semantic-version precedence and
// unlike in the game server's own ordering (server/releases.h): the updater
// decides whether an offered release replaces the running one, and a later
// build of the same version ("1.2.0+2" over "1.2.0+1") must count as newer.
int compare_semver(const Semver& a, const Semver& b);

}  // namespace vesk
