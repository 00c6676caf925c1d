/*
 * Reads the release manifest in a fixed order: parse JSON, require an object, then the version as
 * a semantic version, the optional notes and pub_date, and finally the builds. The builds come
 * either from a "platforms" object or from top-level "url" and "signature", never both, so exactly
 * one of build or platforms is filled. select_release then takes a parsed manifest and the running
 * target. It drops releases that are not newer. Otherwise it picks the build, preferring the
 * top-level one and else looking up the platform keys.
 */
#include "lib/update/manifest.h"

#include <nlohmann/json.hpp>

#include "lib/base/json_text.h"

namespace vesk {
namespace {

using nlohmann::json;

// The `where` suffix places the field in error texts, e.g. " in `platforms.linux-x86_64`". A
// missing field and a non-string field give different messages.
Result<std::string> string_member(const json& object, std::string_view key,
                                  std::string_view where) {
  auto it = object.find(key);
  if (it == object.end())
    return make_error("missing field `" + std::string(key) + "`" + std::string(where));
  if (!it->is_string())
    return make_error("invalid type for field `" + std::string(key) + "`" + std::string(where) +
                      ", expected a string");
  return it->get<std::string>();
}

// An absent member and a JSON null both give an empty optional; only a non-null, non-string value
// is an error.
Result<std::optional<std::string>> optional_string(const json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return std::optional<std::string>();
  if (!it->is_string())
    return make_error("invalid type for field `" + std::string(key) + "`, expected a string");
  return std::optional<std::string>(it->get<std::string>());
}

// Both "url" and "signature" must be strings; the first failing one is the error returned.
Result<ReleaseBuild> read_build(const json& object, std::string_view where) {
  if (!object.is_object())
    return make_error("invalid type" + std::string(where) + ", expected an object");
  auto url = string_member(object, "url", where);
  if (!url)
    return make_error(url.error());
  auto signature = string_member(object, "signature", where);
  if (!signature)
    return make_error(signature.error());
  return ReleaseBuild{*url, *signature};
}

}  // namespace

Result<ReleaseManifest> parse_release_manifest(std::string_view body) {
  // Read with the native side's one nesting limit, like every JSON it reads.
  auto parsed = parse_json_text(body);
  if (!parsed)
    return make_error("the release manifest is not valid JSON");
  const json& doc = *parsed;
  if (!doc.is_object())
    return make_error("the release manifest is not a JSON object");
  ReleaseManifest manifest;
  auto version_text = string_member(doc, "version", "");
  if (!version_text)
    return make_error(version_text.error());
  auto version = parse_semver(*version_text);
  if (!version)
    return make_error(version.error());
  manifest.version = *version;
  auto notes = optional_string(doc, "notes");
  if (!notes)
    return make_error(notes.error());
  manifest.notes = *notes;
  auto pub_date = optional_string(doc, "pub_date");
  if (!pub_date)
    return make_error(pub_date.error());
  manifest.pub_date = *pub_date;

  // The presence of "platforms" alone decides the shape. When it is present, top-level url and
  // signature are not read at all, even if they are there.
  if (auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object())
      return make_error("invalid type for field `platforms`, expected an object");
    // One malformed entry fails the whole manifest, even an entry for another platform.
    for (const auto& [key, entry] : platforms->items()) {
      auto build = read_build(entry, " in `platforms." + key + "`");
      if (!build)
        return make_error(build.error());
      manifest.platforms.emplace(key, *build);
    }
  } else {
    auto build = read_build(doc, "");
    if (!build)
      return make_error(build.error());
    manifest.build = *build;
  }
  return manifest;
}

Result<std::optional<UpdateRelease>> select_release(const ReleaseManifest& manifest,
                                                    const UpdateTarget& target) {
  auto running = parse_semver(target.current_version);
  if (!running)
    return make_error(running.error());
  // Equal or older gives none. Build metadata counts here, so "1.2.0+2" replaces a running
  // "1.2.0+1".
  if (compare_semver(manifest.version, *running) <= 0)
    return std::optional<UpdateRelease>();
  // Both versions are re-formatted from their parsed forms, so the record carries their canonical
  // text.
  UpdateRelease release{
      format_semver(*running), format_semver(manifest.version), manifest.notes, {}};
  if (manifest.build) {
    release.build = *manifest.build;
    return std::optional<UpdateRelease>(std::move(release));
  }
  // With target "linux", arch "x86_64" and kind "appimage", the keys tried are
  // "linux-x86_64-appimage" and then "linux-x86_64".
  const std::string plain = target.target + "-" + target.arch;
  for (const std::string& key : {plain + "-" + target.installer_kind, plain}) {
    if (auto it = manifest.platforms.find(key); it != manifest.platforms.end()) {
      release.build = it->second;
      return std::optional<UpdateRelease>(std::move(release));
    }
  }
  // A newer release without a build for this platform is an error rather than none.
  return make_error("the platform `" + plain +
                    "` was not found in the response `platforms` object");
}

}  // namespace vesk
