/*
 * Checks the fixed values of an app context built without embedded files: identity and version,
 * exact-label window lookup, updater settings, bundle icons, and a parameterised table of which
 * window may run which shell command. Each test builds its own context, so no state is shared
 * between them.
 */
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
  // The identifier's exact value is left open; it only has to be non-empty and hold a dot.
  EXPECT_NE(ctx.identifier.find('.'), std::string::npos);
}

// The shell and the commands reach a window by its label, exactly as written;
// what each window is like is checked on the real windows (shell desktop
// tests) and its page against the built pages (embedded files test).
TEST(AppContext, finds_the_overlay_and_the_hub_by_their_exact_labels) {
  AppContext ctx = build_app_context(no_files());
  for (const char* label : {"main", "hub"}) {
    const WindowConfig* window = find_window(ctx, label);
    ASSERT_NE(window, nullptr) << label;
    EXPECT_EQ(window->label, label);
  }
  // A different case, a trailing space or an empty label must all miss, so the lookup matches
  // exactly, not by prefix or ignoring case.
  for (const char* label : {"other", "Main", "hub ", ""})
    EXPECT_EQ(find_window(ctx, label), nullptr) << label;
}

TEST(AppContext, updater_settings_use_https_and_a_minisign_key) {
  AppContext ctx = build_app_context(no_files());
  // Exactly one endpoint, and its braced placeholders are stored unfilled.
  ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
  const std::string& endpoint = ctx.updater.endpoints[0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/api/updates/{{target}}/{{arch}}/{{current_version}}"));
  // Only the public key's length, 152 characters, is checked, not its content.
  EXPECT_EQ(ctx.updater.pubkey.size(), 152u);
  EXPECT_EQ(ctx.updater.windows_install_mode, "passive");
}

TEST(AppContext, lists_the_four_bundle_icons) {
  AppContext ctx = build_app_context(no_files());
  EXPECT_EQ(ctx.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                        "icons/icon.ico", "icons/icon.png"}));
}

// One row of the permission table: the window label, the command and whether that window may run
// it.
struct PermissionCase {
  const char* window;
  const char* command;
  bool allowed;
  // Names the row in test output by window and command.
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

// The allowed rows take event, app and updater commands for both labels; the denied rows cover an
// updater command outside the granted sets, a filesystem read, and an unknown window label.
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
