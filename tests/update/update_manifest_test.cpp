/*
 * Tests reading the release manifest and choosing a release for a fixed Linux target.
 * parse_release_manifest checks the JSON and reports the first missing or mistyped field.
 * select_release then compares the manifest version with the target's current version and returns
 * an update only when the manifest version is newer. It takes url and signature from the top level
 * or from the platforms entry for the target. A further test checks that serialize_update_info
 * writes the three fields in order with JSON escapes.
 */
#include "lib/update/manifest.h"

#include <gtest/gtest.h>

#include "lib/update/info.h"

namespace vesk {
namespace {

// The target is linux on x86_64 at version 0.1.21, with installer kind "run", so platform keys are
// "linux-x86_64-run" and "linux-x86_64".
const UpdateTarget kLinux{"linux", "x86_64", "0.1.21", "run"};

// Parse errors get a "manifest: " prefix here, so a test can tell them apart from errors raised by
// select_release.
Result<std::optional<UpdateRelease>> select(std::string_view body) {
  auto manifest = parse_release_manifest(body);
  if (!manifest)
    return make_error("manifest: " + manifest.error());
  return select_release(*manifest, kLinux);
}

TEST(ReleaseManifest, a_newer_top_level_build_becomes_the_update_record) {
  // Without a platforms object, the top-level url and signature are used.
  auto release = select(
      R"({"version":"0.2.0","notes":"Neu","pub_date":"2026-01-01T00:00:00Z",
          "url":"https://dl/x","signature":"c2ln"})");
  ASSERT_TRUE(release.ok()) << release.error();
  ASSERT_TRUE(release->has_value());
  EXPECT_EQ((*release)->current_version, "0.1.21");
  EXPECT_EQ((*release)->version, "0.2.0");
  EXPECT_EQ((*release)->notes, "Neu");
  EXPECT_EQ((*release)->build.url, "https://dl/x");
  EXPECT_EQ((*release)->build.signature, "c2ln");
}

TEST(ReleaseManifest, platform_entries_prefer_the_installer_kind_key) {
  auto both = select(R"({"version":"1.0.0","platforms":{
      "linux-x86_64":{"url":"plain","signature":"s"},
      "linux-x86_64-run":{"url":"kind","signature":"s"},
      "windows-x86_64":{"url":"win","signature":"s"}}})");
  ASSERT_TRUE(both.ok()) << both.error();
  // The key with the installer kind wins over the plain target-arch key, and entries for other
  // platforms are ignored.
  EXPECT_EQ((*both)->build.url, "kind");
  auto plain = select(R"({"version":"1.0.0","platforms":{
      "linux-x86_64":{"url":"plain","signature":"s"}}})");
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ((*plain)->build.url, "plain");
  // A manifest without notes leaves the field empty rather than an empty string.
  EXPECT_FALSE((*plain)->notes.has_value());
}

TEST(ReleaseManifest, a_missing_platform_fails_only_for_a_newer_release) {
  constexpr std::string_view kWindowsOnly =
      R"({"version":"%s","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})";
  std::string newer(kWindowsOnly), same(kWindowsOnly);
  // "%s" is only a marker for std::string::replace; no formatting function reads it.
  newer.replace(newer.find("%s"), 2, "0.2.0");
  same.replace(same.find("%s"), 2, "0.1.21");
  auto missing = select(newer);
  // The platform is looked up only when the version is newer, so a missing entry is an error here
  // but not at the equal version below.
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "the platform `linux-x86_64` was not found in the response `platforms` object");
  auto equal = select(same);
  ASSERT_TRUE(equal.ok()) << equal.error();
  EXPECT_FALSE(equal->has_value());
}

TEST(ReleaseManifest, equal_or_lower_versions_are_no_update) {
  // A prerelease of the current version ranks below it, so it counts as no update, just like lower
  // or equal versions.
  for (std::string_view version : {"0.1.21", "0.1.20", "0.1.21-rc.1", "0.0.99"}) {
    std::string body = R"({"version":")" + std::string(version) + R"(","url":"u","signature":"s"})";
    auto release = select(body);
    ASSERT_TRUE(release.ok()) << release.error();
    EXPECT_FALSE(release->has_value()) << version;
  }
}

TEST(ReleaseManifest, unreadable_manifests_fail_with_the_reading_error) {
  struct Case {
    std::string_view body;
    std::string_view error;
  };
  // Each body breaks one rule, and the error names that field; a platform entry's error also names
  // its key path.
  for (auto [body, error] : {
           Case{"<html>", "the release manifest is not valid JSON"},
           Case{"[1]", "the release manifest is not a JSON object"},
           Case{R"({"url":"u","signature":"s"})", "missing field `version`"},
           Case{R"({"version":2,"url":"u","signature":"s"})",
                "invalid type for field `version`, expected a string"},
           Case{R"({"version":"0.2","url":"u","signature":"s"})",
                "unexpected version format \"0.2\", expected major.minor.patch"},
           Case{R"({"version":"0.2.0","signature":"s"})", "missing field `url`"},
           Case{R"({"version":"0.2.0","url":"u","signature":"s","notes":5})",
                "invalid type for field `notes`, expected a string"},
           Case{R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})",
                "missing field `signature` in `platforms.linux-x86_64`"},
       }) {
    auto manifest = parse_release_manifest(body);
    ASSERT_FALSE(manifest.ok()) << body;
    EXPECT_EQ(manifest.error(), error);
  }
}

TEST(UpdateInfo, is_written_field_by_field_with_json_escapes) {
  // Quotes, newlines and backslashes are escaped, and UTF-8 bytes pass through unchanged.
  UpdateInfo info{"0.1.21", "0.2.0", "Sag \"Hallo\"\nZeile 2\\ \xC3\xBC"};
  const std::string text = serialize_update_info(info);
  EXPECT_EQ(text,
            R"({"current_version":"0.1.21","version":"0.2.0","notes":"Sag \"Hallo\"\nZeile 2\\ )"
            "\xC3\xBC\"}");
  // Parsing the text back with nlohmann::json must return the original notes.
  EXPECT_EQ(nlohmann::json::parse(text)["notes"], info.notes);
  // Empty notes are still written as an empty string field.
  EXPECT_EQ(serialize_update_info({"0.1.21", "0.2.0", ""}),
            R"({"current_version":"0.1.21","version":"0.2.0","notes":""})");
}

}  // namespace
}  // namespace vesk
