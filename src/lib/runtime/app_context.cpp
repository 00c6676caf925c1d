#include "lib/runtime/app_context.h"

#include <algorithm>

#include "lib/runtime/update_signing_key.h"

namespace vesk {
namespace {

WindowConfig overlay_window() {
  WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Vesk Lumo Lumo";
  w.width = 760;
  w.height = 440;
  w.transparent = true;
  w.decorations = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.resizable = false;
  w.shadow = false;
  w.focus = false;
  w.visible = true;
  return w;
}

WindowConfig hub_window() {
  WindowConfig w;
  w.label = "hub";
  w.url = "hub.html";
  w.title = "Vesk Lumo Lumo · Hub";
  w.width = 960;
  w.height = 700;
  w.transparent = false;
  w.decorations = true;
  w.always_on_top = false;
  w.skip_taskbar = false;
  w.resizable = true;
  w.shadow = true;
  w.focus = true;
  w.visible = false;
  return w;
}

Capability default_capability() {
  return Capability{
      "default",
      {"main", "hub"},
      {"core:app:default", "core:event:default", "core:image:default", "core:menu:default",
       "core:path:default", "core:resources:default", "core:tray:default", "core:webview:default",
       "core:window:default", "updater:default"},
  };
}

// What each granted default set allows, as "plugin:command".
bool permission_covers(std::string_view permission, std::string_view command) {
  auto plugin_of = [](std::string_view s) { return s.substr(0, s.find(':')); };
  if (permission == "updater:default") {
    static constexpr std::string_view kUpdater[] = {
        "updater:check", "updater:download", "updater:install", "updater:download_and_install"};
    return std::find(std::begin(kUpdater), std::end(kUpdater), command) != std::end(kUpdater);
  }
  if (permission.starts_with("core:") && permission.ends_with(":default")) {
    std::string_view area = permission.substr(5, permission.size() - 5 - 8);
    return plugin_of(command) == area;
  }
  return false;
}

}  // namespace

AppContext build_app_context(const EmbeddedFiles& assets) {
  AppContext ctx;
  ctx.identifier = std::string(kAppIdentifier);
  ctx.product_name = std::string(kProductName);
  ctx.version = std::string(kAppVersion);
  ctx.package_name = std::string(kProductName);
  ctx.package_version = SemanticVersion{0, 1, 21};
  ctx.package_authors = std::string(kPackageAuthors);
  ctx.package_short_name = std::string(kPackageShortName);
  ctx.windows = {overlay_window(), hub_window()};
  ctx.capabilities = {default_capability()};
  ctx.updater.endpoints = {std::string(kUpdateHost) +
                           "/api/updates/{{target}}/{{arch}}/{{current_version}}"};
  ctx.updater.pubkey = std::string(kUpdatePublicKey);
  ctx.updater.windows_install_mode = "passive";
  ctx.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.ico", "icons/icon.png"};
  ctx.assets = assets;
  for (std::string_view hash : assets.script_hashes)
    ctx.script_hashes.emplace_back(hash);
  return ctx;
}

const WindowConfig* find_window(const AppContext& context, std::string_view label) {
  for (const WindowConfig& w : context.windows) {
    if (w.label == label)
      return &w;
  }
  return nullptr;
}

bool is_shell_command_allowed(const AppContext& context, std::string_view window,
                              std::string_view command) {
  for (const Capability& cap : context.capabilities) {
    if (std::find(cap.windows.begin(), cap.windows.end(), window) == cap.windows.end())
      continue;
    for (const std::string& permission : cap.permissions) {
      if (permission_covers(permission, command))
        return true;
    }
  }
  return false;
}

}  // namespace vesk
