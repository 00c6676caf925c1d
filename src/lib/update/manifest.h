// The release manifest the update endpoint answers with, and the update
// record the check makes of it.
//
//   auto manifest = parse_release_manifest(body);
//   auto release = select_release(*manifest, current_update_target());
//
// Pure code, any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lib/base/result.h"
#include "lib/update/endpoint.h"
#include "lib/update/semver.h"

namespace vesk {

inline constexpr std::string_view kReleaseFetchError =
    "Could not fetch a valid release JSON from the remote";

// One downloadable build: where it lies and its minisign signature (the
// Base64 text of a signature file).
struct ReleaseBuild {
  std::string url;
  std::string signature;
};

struct ReleaseManifest {
  Semver version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<ReleaseBuild> build;              // top-level "url" and "signature"
  std::map<std::string, ReleaseBuild> platforms;  // "platforms" entries by key
};

// The update record of a newer release.
struct UpdateRelease {
  std::string current_version;
  std::string version;
  std::optional<std::string> notes;
  ReleaseBuild build;
};

// Reads a manifest body; the error is the reading error's text.
Result<ReleaseManifest> parse_release_manifest(std::string_view body);

// None when the manifest's version is not newer than the running one; the
// record with this platform's build otherwise ("platforms" looked up as
// target-arch-kind, then target-arch; else the top-level build).
Result<std::optional<UpdateRelease>> select_release(const ReleaseManifest& manifest,
                                                    const UpdateTarget& target);

}  // namespace vesk
