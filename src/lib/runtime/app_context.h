// The application context: the fixed description of the program that the
// shell reads at start — identity, the two windows, permissions, updater
// settings, bundle icons and the embedded files it serves to the pages.
//
//   AppContext ctx = build_app_context(embedded_files());
//   const WindowConfig* overlay = find_window(ctx, "main");
//
// Built once on the context thread before the shell runs; read-only after.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/runtime/embedded_files.h"

namespace vesk {

inline constexpr std::string_view kProductName = "Vesk Lumo Lumo";
inline constexpr std::string_view kAppVersion = "0.1.21";
inline constexpr std::string_view kAppIdentifier = "com.vesklumolumo.pet";
inline constexpr std::string_view kPackageAuthors = "Vesk Lumo Lumo Team";
inline constexpr std::string_view kPackageShortName = "vesk-lumo-lumo";

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  unsigned width = 0;
  unsigned height = 0;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool resizable = true;
  bool shadow = true;
  bool focus = true;
  bool visible = true;
  bool create = true;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file, 152 characters
  std::string windows_install_mode;
};

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string package_name;
  SemanticVersion package_version;
  std::string package_authors;
  std::string package_short_name;
  std::vector<WindowConfig> windows;
  std::vector<Capability> capabilities;
  UpdaterSettings updater;
  std::vector<std::string> bundle_icons;
  EmbeddedFiles assets;
  std::vector<std::string> script_hashes;
  std::vector<std::string> page_hashes;  // none: no content-security policy is set
};

AppContext build_app_context(const EmbeddedFiles& assets);

const WindowConfig* find_window(const AppContext& context, std::string_view label);

// Whether `window` may call one of the shell's own page commands, given as
// "plugin:command" (e.g. "event:listen"). The program's own commands are not
// subject to permissions.
bool is_shell_command_allowed(const AppContext& context, std::string_view window,
                              std::string_view command);

}  // namespace vesk
