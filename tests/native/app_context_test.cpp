#include <gtest/gtest.h>

#include "lib/runtime/app_context.h"

namespace vesk {
namespace {

EmbeddedFiles no_files() {
  return EmbeddedFiles{};
}

TEST(AppContext, carries_identity_and_version) {
  AppContext ctx = build_app_context(no_files());
  EXPECT_EQ(ctx.product_name, "Vesk Lumo Lumo");
  EXPECT_EQ(ctx.version, "0.1.21");
  EXPECT_EQ(ctx.package_version, (SemanticVersion{0, 1, 21}));
  EXPECT_EQ(ctx.package_authors, "Vesk Lumo Lumo Team");
  EXPECT_EQ(ctx.package_short_name, "vesk-lumo-lumo");
  EXPECT_FALSE(ctx.identifier.empty());
  EXPECT_NE(ctx.identifier.find('.'), std::string::npos);
}

TEST(AppContext, defines_the_overlay_and_the_hub_in_order) {
  AppContext ctx = build_app_context(no_files());
  ASSERT_EQ(ctx.windows.size(), 2u);
  const WindowConfig& main = ctx.windows[0];
  const WindowConfig& hub = ctx.windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Vesk Lumo Lumo");
  EXPECT_EQ(main.width, 760u);
  EXPECT_EQ(main.height, 440u);
  EXPECT_TRUE(main.transparent);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.always_on_top);
  EXPECT_TRUE(main.skip_taskbar);
  EXPECT_FALSE(main.resizable);
  EXPECT_FALSE(main.shadow);
  EXPECT_FALSE(main.focus);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.create);

  EXPECT_EQ(hub.label, "hub");
  EXPECT_EQ(hub.url, "hub.html");
  EXPECT_EQ(hub.title, "Vesk Lumo Lumo · Hub");
  EXPECT_EQ(hub.width, 960u);
  EXPECT_EQ(hub.height, 700u);
  EXPECT_FALSE(hub.transparent);
  EXPECT_TRUE(hub.decorations);
  EXPECT_FALSE(hub.always_on_top);
  EXPECT_FALSE(hub.skip_taskbar);
  EXPECT_TRUE(hub.resizable);
  EXPECT_TRUE(hub.shadow);
  EXPECT_TRUE(hub.focus);
  EXPECT_FALSE(hub.visible);
  EXPECT_TRUE(hub.create);

  EXPECT_EQ(find_window(ctx, "hub"), &ctx.windows[1]);
  EXPECT_EQ(find_window(ctx, "other"), nullptr);
}

TEST(AppContext, updater_settings_use_https_and_a_minisign_key) {
  AppContext ctx = build_app_context(no_files());
  ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
  const std::string& endpoint = ctx.updater.endpoints[0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/api/updates/{{target}}/{{arch}}/{{current_version}}"));
  EXPECT_EQ(ctx.updater.pubkey.size(), 152u);
  EXPECT_EQ(ctx.updater.windows_install_mode, "passive");
}

TEST(AppContext, lists_the_four_bundle_icons) {
  AppContext ctx = build_app_context(no_files());
  EXPECT_EQ(ctx.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                        "icons/icon.ico", "icons/icon.png"}));
}

struct PermissionCase {
  const char* window;
  const char* command;
  bool allowed;
  friend void PrintTo(const PermissionCase& c, std::ostream* os) {
    *os << c.window << " " << c.command;
  }
};

class ShellPermissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(ShellPermissions, grant_the_default_sets_to_both_windows_only) {
  AppContext ctx = build_app_context(no_files());
  const PermissionCase& c = GetParam();
  EXPECT_EQ(is_shell_command_allowed(ctx, c.window, c.command), c.allowed)
      << c.window << " " << c.command;
}

INSTANTIATE_TEST_SUITE_P(Table, ShellPermissions,
                         ::testing::Values(PermissionCase{"main", "event:listen", true},
                                           PermissionCase{"hub", "event:emit", true},
                                           PermissionCase{"hub", "event:unlisten", true},
                                           PermissionCase{"main", "app:version", true},
                                           PermissionCase{"hub", "updater:check", true},
                                           PermissionCase{"hub", "updater:download_and_install",
                                                          true},
                                           PermissionCase{"hub", "updater:delete", false},
                                           PermissionCase{"main", "fs:read_file", false},
                                           PermissionCase{"other", "event:listen", false}));

}  // namespace
}  // namespace vesk
