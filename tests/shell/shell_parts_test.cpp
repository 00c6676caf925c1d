// The shell's pure parts: content types, user folders, page addresses, what
// the bridge writes back to the pages, the page scale and the changed area
// between two frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/commands/bridge_message.h"
#include "shell/app_scheme.h"
#include "shell/changed_area.h"
#include "shell/content_type.h"
#include "shell/engine_environment.h"
#include "shell/gtk_tray.h"
#include "shell/main_loop_queue.h"
#include "shell/page_bridge.h"
#include "shell/page_scale.h"
#include "shell/user_folders.h"

namespace vesk {

void PrintTo(const PixelRect& r, std::ostream* out) {
  *out << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}

namespace {

struct TypeCase {
  const char* path;
  const char* type;
};

class ContentTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeTest, is_chosen_by_extension) {
  EXPECT_EQ(content_type_for_path(GetParam().path), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Paths, ContentTypeTest,
                         ::testing::Values(TypeCase{"/index.html", "text/html"},
                                           TypeCase{"/assets/main-BrxBm20o.js", "text/javascript"},
                                           TypeCase{"/assets/sound-DO9Lkr40.css", "text/css"},
                                           TypeCase{"/packs/alpha-chibi/manifest.json",
                                                    "application/json"},
                                           TypeCase{"/packs/alpha-chibi/EGG.PNG", "image/png"},
                                           TypeCase{"/items/santa_hat.svg", "image/svg+xml"},
                                           TypeCase{"/icons/icon.ico", "image/x-icon"},
                                           TypeCase{"/a.b/README", "application/octet-stream"},
                                           TypeCase{"/file.", "application/octet-stream"},
                                           TypeCase{"/archive.xyz", "application/octet-stream"}));

struct FolderCase {
  const char* name;
  const char* xdg;
  const char* home;
  std::optional<std::filesystem::path> expected;
};

class UserDataDirTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserDataDirTest, follows_xdg_data_home_then_home) {
  EXPECT_EQ(user_data_dir(GetParam().xdg, GetParam().home, "com.vesklumolumo.pet"),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, UserDataDirTest,
    ::testing::Values(
        FolderCase{"xdg", "/x/data", "/home/ana", "/x/data/com.vesklumolumo.pet"},
        FolderCase{"home", nullptr, "/home/ana", "/home/ana/.local/share/com.vesklumolumo.pet"},
        FolderCase{"empty_xdg", "", "/home/ana", "/home/ana/.local/share/com.vesklumolumo.pet"},
        FolderCase{"relative_xdg_ignored", "data", "/home/ana",
                   "/home/ana/.local/share/com.vesklumolumo.pet"},
        FolderCase{"xdg_without_home", "/x/data", nullptr, "/x/data/com.vesklumolumo.pet"},
        FolderCase{"neither", nullptr, nullptr, std::nullopt},
        FolderCase{"empty_home", nullptr, "", std::nullopt},
        FolderCase{"relative_home", nullptr, "home", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(UserFolders, cache_defaults_to_dot_cache_and_executable_dir_is_readable) {
  EXPECT_EQ(user_cache_dir(nullptr, "/home/ana", "id"), "/home/ana/.cache/id");
  EXPECT_EQ(user_cache_dir("/c", "/home/ana", "id"), "/c/id");
  auto exe = executable_dir();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(std::filesystem::exists(*exe / "shell_parts_tests"));
}

// Each engine switch gets the shell's value unless the user set one first.
TEST(EngineEnvironment, sets_each_switch_and_keeps_a_value_the_user_set) {
  struct Case {
    const char* user_threads;
    const char* user_cpu_painting;
    const char* threads;
    const char* cpu_painting;
  };
  for (const Case& c : {Case{nullptr, nullptr, "0", "1"}, Case{"3", nullptr, "3", "1"},
                        Case{nullptr, "0", "0", "0"}}) {
    SCOPED_TRACE(std::string(c.threads) + "/" + c.cpu_painting);
    for (auto [name, value] :
         {std::pair{"LP_NUM_THREADS", c.user_threads},
          std::pair{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", c.user_cpu_painting}}) {
      if (value)
        g_setenv(name, value, TRUE);
      else
        g_unsetenv(name);
    }
    set_engine_environment();
    EXPECT_STREQ(g_getenv("LP_NUM_THREADS"), c.threads);
    EXPECT_STREQ(g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), c.cpu_painting);
  }
}

TEST(PageAddresses, pages_of_the_table_live_under_app_localhost) {
  EXPECT_EQ(page_uri("index.html"), "app://localhost/index.html");
  EXPECT_EQ(page_uri("/hub.html"), "app://localhost/hub.html");
  EXPECT_EQ(page_uri("https://example.org/x"), "https://example.org/x");
  EXPECT_TRUE(is_app_origin_uri("app://localhost/hub.html"));
  EXPECT_FALSE(is_app_origin_uri("app://localhost.evil/hub.html"));
  EXPECT_FALSE(is_app_origin_uri("https://localhost/hub.html"));
  EXPECT_FALSE(is_app_origin_uri("about:blank"));
}

TEST(BridgeMessages, event_script_carries_the_payload_as_a_json_string_literal) {
  nlohmann::json payload = {{"text", "</script>\"\\\u2028ü"}};
  std::string script = event_dispatch_script("config-updated", payload).value();
  const std::string head = "window.__veskDispatch && window.__veskDispatch(\"config-updated\", ";
  ASSERT_TRUE(script.starts_with(head)) << script;
  ASSERT_TRUE(script.ends_with(");")) << script;
  std::string literal = script.substr(head.size(), script.size() - head.size() - 2);
  // Plain ASCII: no line separators or other characters that break a script.
  for (unsigned char c : literal)
    EXPECT_LT(c, 0x80);
  EXPECT_EQ(nlohmann::json::parse(nlohmann::json::parse(literal).get<std::string>()), payload);
}

TEST(BridgeMessages, reply_text_keeps_the_keys_in_the_order_they_were_written) {
  nlohmann::ordered_json reply = {
      {"version", "0.2.0"}, {"notes", "x"}, {"current_version", "0.1.0"}};
  EXPECT_EQ(bridge_json_text(reply).value(),
            R"({"version":"0.2.0","notes":"x","current_version":"0.1.0"})");
}

TEST(BridgeMessages, json_text_replaces_invalid_utf8_instead_of_failing) {
  nlohmann::json value = std::string("a\xff");
  EXPECT_EQ(bridge_json_text(value).value(), "\"a\\ufffd\"");
}

std::string nested(size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(BridgeMessages, the_deepest_message_read_is_written_back_and_a_deeper_value_never_is) {
  auto message =
      parse_bridge_message(R"({"kind":"emit","event":"x","payload":)" + nested(127) + "}");
  ASSERT_TRUE(message.ok()) << message.error();
  const auto& payload = std::get<BridgeEmit>(*message).payload;
  EXPECT_TRUE(event_dispatch_script("x", payload).ok());

  // A value built in code, far deeper than any page may send: refused, not
  // written level by level on the stack.
  nlohmann::json deep = nlohmann::json::array();
  for (int level = 0; level < 100000; ++level) {
    nlohmann::json outer = nlohmann::json::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  auto script = event_dispatch_script("x", deep);
  ASSERT_FALSE(script.ok());
  EXPECT_EQ(script.error(), "the JSON value nests deeper than 128 levels");
  EXPECT_FALSE(bridge_json_text(deep).ok());
}

struct ScaleCase {
  int gdk_scale;
  double font_dpi;
  double page_scale;
  double zoom_level;
};

class PageScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// WebKit draws a CSS pixel at GDK scale x zoom level x font DPI / 96 physical
// pixels; the zoom level makes that the page scale, never the product of both.
TEST_P(PageScaleTest, css_pixels_come_out_at_the_desktop_scale) {
  const auto& c = GetParam();
  EXPECT_DOUBLE_EQ(page_scale(c.gdk_scale, c.font_dpi), c.page_scale);
  EXPECT_DOUBLE_EQ(page_zoom_level(c.gdk_scale, c.font_dpi), c.zoom_level);
  EXPECT_DOUBLE_EQ(c.gdk_scale * page_zoom_level(c.gdk_scale, c.font_dpi) *
                       (c.font_dpi > 0 ? c.font_dpi : 96.0) / 96.0,
                   c.page_scale);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PageScaleTest,
                         ::testing::Values(ScaleCase{1, 96, 1.0, 1.0}, ScaleCase{1, 144, 1.5, 1.0},
                                           ScaleCase{1, 192, 2.0, 1.0}, ScaleCase{2, 96, 2.0, 1.0},
                                           ScaleCase{2, 144, 2.0, 2.0 / 3.0},
                                           ScaleCase{2, 192, 2.0, 0.5},
                                           ScaleCase{1, 72, 1.0, 96.0 / 72.0},
                                           ScaleCase{1, -1, 1.0, 1.0}));

TEST(MenuLabel, a_doubled_ampersand_shows_as_one) {
  EXPECT_EQ(menu_label_text("Hub && Einstellungen öffnen"), "Hub & Einstellungen öffnen");
  EXPECT_EQ(menu_label_text("a &&&& b"), "a && b");
  EXPECT_EQ(menu_label_text("Beenden"), "Beenden");
  EXPECT_EQ(menu_label_text("x &"), "x &");
}

struct Pixel {
  int x;
  int y;
};

struct ChangedAreaCase {
  const char* name;
  int width;
  int height;
  std::vector<Pixel> changed;  // pixels the view draws anew
  std::vector<PixelRect> expected;
};

class ChangedAreaTest : public ::testing::TestWithParam<ChangedAreaCase> {};

TEST_P(ChangedAreaTest, covers_every_changed_pixel_by_tile_columns_and_row_runs) {
  const ChangedAreaCase& c = GetParam();
  // Rows carry 3 pixels of padding, drawn in and different on the screen,
  // that must neither count nor be touched.
  constexpr uint32_t kPet = 0xff806040u;
  constexpr uint32_t kPadding = 0xdeadbeefu;
  const int stride_px = c.width + 3;
  const std::size_t size = static_cast<std::size_t>(stride_px) * c.height;
  std::vector<uint32_t> shown(size, kPet);
  std::vector<uint32_t> drawn(size, 0u);
  for (int y = 0; y < c.height; ++y) {
    for (int x = c.width; x < stride_px; ++x)
      drawn[static_cast<std::size_t>(y) * stride_px + x] = kPadding;
  }
  // The view draws the pixels that change, and some that stay as they are.
  for (const Pixel& p : c.changed)
    drawn[static_cast<std::size_t>(p.y) * stride_px + p.x] = kBackdropPixel;
  drawn[0] = kPet;
  drawn[static_cast<std::size_t>(c.height - 1) * stride_px] = kPet;
  std::vector<uint32_t> expected_shown = shown;
  for (const Pixel& p : c.changed)
    expected_shown[static_cast<std::size_t>(p.y) * stride_px + p.x] = 0u;
  auto frame = [&](std::vector<uint32_t>& pixels) {
    return MutablePixelFrame{reinterpret_cast<uint8_t*>(pixels.data()), c.width, c.height,
                             static_cast<std::size_t>(stride_px) * 4};
  };
  EXPECT_EQ(take_drawn(frame(drawn), frame(shown)), c.expected);
  EXPECT_EQ(shown, expected_shown);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < stride_px; ++x)
      ASSERT_EQ(drawn[static_cast<std::size_t>(y) * stride_px + x], x < c.width ? 0u : kPadding)
          << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ChangedAreaTest,
    ::testing::Values(
        ChangedAreaCase{"equal", 100, 20, {}, {}},
        ChangedAreaCase{"one_pixel", 100, 20, {{40, 7}}, {{32, 7, 32, 1}}},
        ChangedAreaCase{
            "far_apart", 200, 20, {{3, 2}, {190, 15}}, {{0, 2, 32, 1}, {160, 15, 32, 1}}},
        ChangedAreaCase{"two_runs_in_one_column",
                        100,
                        30,
                        {{5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {7, 20}, {31, 21}},
                        {{0, 5, 32, 5}, {0, 20, 32, 2}}},
        ChangedAreaCase{"block_over_two_columns",
                        100,
                        20,
                        {{30, 3}, {33, 3}, {30, 4}, {33, 4}},
                        {{0, 3, 32, 2}, {32, 3, 32, 2}}},
        ChangedAreaCase{"narrow_last_column_to_the_last_row", 70, 10, {{69, 9}}, {{64, 9, 6, 1}}}),
    [](const ::testing::TestParamInfo<ChangedAreaCase>& param_info) {
      return std::string(param_info.param.name);
    });

struct TakeDrawnCase {
  const char* name;
  uint32_t drawn;   // the pixel in the frame the view drew
  uint32_t before;  // the same pixel on the screen before
  uint32_t after;   // the pixel on the screen after
};

class TakeDrawnTest : public ::testing::TestWithParam<TakeDrawnCase> {};

TEST_P(TakeDrawnTest, takes_what_was_drawn_and_keeps_the_rest_of_the_screen) {
  const TakeDrawnCase& c = GetParam();
  // 3x2 pixels in rows of 4: the padding must stay as it is.
  constexpr uint32_t kPadding = 0xdeadbeefu;
  std::vector<uint32_t> drawn = {c.drawn, c.drawn, c.drawn, kPadding,
                                 c.drawn, c.drawn, c.drawn, kPadding};
  std::vector<uint32_t> shown = {c.before, c.before, c.before, kPadding,
                                 c.before, c.before, c.before, kPadding};
  std::vector<PixelRect> changed = take_drawn({reinterpret_cast<uint8_t*>(drawn.data()), 3, 2, 16},
                                              {reinterpret_cast<uint8_t*>(shown.data()), 3, 2, 16});
  EXPECT_EQ(shown, (std::vector<uint32_t>{c.after, c.after, c.after, kPadding, c.after, c.after,
                                          c.after, kPadding}));
  EXPECT_EQ(drawn, (std::vector<uint32_t>{0, 0, 0, kPadding, 0, 0, 0, kPadding}));
  const std::vector<PixelRect> expected =
      c.after == c.before ? std::vector<PixelRect>{} : std::vector<PixelRect>{{0, 0, 3, 2}};
  EXPECT_EQ(changed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, TakeDrawnTest,
    ::testing::Values(
        TakeDrawnCase{"undrawn_keeps_the_pet", 0x00000000u, 0xff806040u, 0xff806040u},
        TakeDrawnCase{"undrawn_keeps_see_through", 0x00000000u, 0x00000000u, 0x00000000u},
        TakeDrawnCase{"backdrop_becomes_see_through", kBackdropPixel, 0xff806040u, 0u},
        TakeDrawnCase{"faded_pet_is_kept", 0x59402010u, 0xff806040u, 0x59402010u},
        TakeDrawnCase{"darkest_drawn_pixel_is_kept", 0x01010101u, 0u, 0x01010101u},
        TakeDrawnCase{"opaque_black_is_kept", 0xff000000u, 0u, 0xff000000u},
        TakeDrawnCase{"the_same_pixel_again_changes_nothing", 0xff806040u, 0xff806040u,
                      0xff806040u}),
    [](const ::testing::TestParamInfo<TakeDrawnCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(MainThreadRuleDeathTest, work_for_the_main_loop_ends_the_process_on_another_thread) {
  MainLoopQueue queue;
  require_main_thread(queue, "add_window");  // no main thread named yet: nothing to check
  queue.open();
  require_main_thread(queue, "add_window");
  EXPECT_DEATH(std::thread([&] { require_main_thread(queue, "add_window"); }).join(),
               "add_window must run on the main thread");
  queue.close();
  EXPECT_DEATH(std::thread([&] { require_main_thread(queue, "teardown"); }).join(),
               "teardown must run on the main thread");
}

}  // namespace
}  // namespace vesk
