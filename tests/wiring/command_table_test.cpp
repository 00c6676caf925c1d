// The sixteen commands through `handle_invoke` with a fake shell and fake
// operating-system parts: names, argument kinds, replies and the cases where
// nothing may change.
#include <gtest/gtest.h>

#include "fake_os.h"
#include "fake_shell.h"
#include "lib/commands/command_args.h"
#include "lib/commands/command_dispatch.h"
#include "lib/overlay/monitor_list.h"
#include "lib/update/info.h"

namespace vesk {
namespace {

using nlohmann::json;
using testing::FakeCheckItem;
using testing::FakeShell;
using testing::QueueingShell;

struct TableFixture : ::testing::Test {
  FakeShell shell;
  testing::FakeOsParts parts;
  Os os = parts.os();
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  std::shared_ptr<FakeCheckItem> ghost_item =
      std::make_shared<FakeCheckItem>("toggle_ghost", CheckMark::Unchecked);
  std::shared_ptr<FakeCheckItem> autostart_item =
      std::make_shared<FakeCheckItem>("toggle_autostart", CheckMark::Unchecked);
  std::vector<Result<json>> replies;
  std::vector<Result<nlohmann::ordered_json>> ordered_replies;
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("vesk-wiring-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());

  void SetUp() override {
    std::filesystem::create_directories(folder);
    StartCells cells = make_start_cells();
    state->store_path = folder / "run_store.json";
    state->hit_rects = cells.hit_rects;
    state->dragging = cells.dragging;
    state->dpr = cells.dpr;
    state->ignore_cursor = cells.ignore_cursor;
    state->hit_log_throttle = cells.hit_log_throttle;
    state->obs_state = cells.obs_state;
    state->layout = make_cell(OverlayLayout{});
    state->switches[Switch::Ghost] = make_cell(false);
    state->switches[Switch::Sleep] = make_cell(false);
    state->switches[Switch::Walk] = make_cell(false);
    state->switches[Switch::Sound] = make_cell(false);
    state->switches[Switch::HideGuests] = make_cell(false);
    state->switch_items[Switch::Ghost] = ghost_item;
    state->switch_items[Switch::Autostart] = autostart_item;
    shell.manage_state(state);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Runs one call; answers whether it was handled.
  bool invoke(std::string name, std::optional<json> args) {
    InvokeCall call{std::move(name), std::move(args), "main",
                    [this](Result<nlohmann::ordered_json> reply) {
                      ordered_replies.push_back(reply);
                      replies.push_back(testing::sorted_reply(reply));
                    }};
    return handle_invoke(shell, call, os);
  }
  // Runs one call that must be handled and answered once; returns the reply.
  Result<json> reply(std::string name, std::optional<json> args) {
    replies.clear();
    EXPECT_TRUE(invoke(name, std::move(args))) << name;
    EXPECT_EQ(replies.size(), 1u) << name;
    if (replies.empty())
      return make_error("no reply");
    return replies.back();
  }
};

TEST_F(TableFixture, near_miss_names_are_not_handled) {
  for (const char* name : {"Set_dragging", "set_dragging ", "set_draggin", "set_Dragging",
                           "load_local_store2", "get_monitor", "quit"}) {
    EXPECT_FALSE(invoke(name, json{{"active", true}})) << name;
  }
  EXPECT_TRUE(replies.empty());
  EXPECT_EQ(state->dragging->get(), false);
}

TEST_F(TableFixture, every_name_of_the_table_is_served_within_the_length_window) {
  EXPECT_EQ(command_table().size(), 16u);
  for (const auto& entry : command_table()) {
    EXPECT_GE(entry.name.size(), kShortestCommandBytes) << entry.name;
    EXPECT_LE(entry.name.size(), kLongestCommandBytes) << entry.name;
    EXPECT_EQ(find_command(command_table(), entry.name), &entry);
  }
}

TEST_F(TableFixture, ghost_mode_refuses_numbers_and_texts_and_changes_nothing) {
  for (json enabled : {json(1), json("true"), json(nullptr)}) {
    auto r = reply("set_ghost_mode", json{{"enabled", enabled}});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("set_ghost_mode"), std::string::npos);
    EXPECT_NE(r.error().find("enabled"), std::string::npos);
  }
  EXPECT_EQ(state->switches[Switch::Ghost]->get(), false);
  EXPECT_EQ(ghost_item->checked(), CheckMark::Unchecked);
  auto r = reply("set_ghost_mode", json{{"enabled", true}, {"extra", "ignored"}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(state->switches[Switch::Ghost]->get(), true);
  EXPECT_EQ(ghost_item->checked(), CheckMark::Checked);
}

TEST_F(TableFixture, overlay_layout_offsets_must_be_32_bit_integers) {
  for (const char* offset : {"12.5", "12.0", "2147483648", "1e3"}) {
    auto r = reply("set_overlay_layout",
                   json::parse(std::string(R"({"dockEdge":"top","offsetY":)") + offset + "}"));
    ASSERT_FALSE(r) << offset;
    EXPECT_EQ(r.error(), invalid_argument_error("set_overlay_layout", "offsetY", kReasonNotI32));
  }
  EXPECT_EQ(state->layout->get(), OverlayLayout{}) << "nothing was placed";
  ASSERT_TRUE(
      reply("set_overlay_layout", json::parse(R"({"dockEdge":"top","offsetY":-2147483648})")));
  EXPECT_EQ(state->layout->get()->offset_y, -2147483648LL);
  EXPECT_EQ(state->layout->get()->dock_edge, "top");
}

TEST_F(TableFixture, overlay_layout_optional_arguments_and_first_error) {
  ASSERT_TRUE(reply(
      "set_overlay_layout",
      json{{"dockEdge", "bottom"}, {"offsetY", 3}, {"dpr", nullptr}, {"targetMonitor", nullptr}}));
  EXPECT_EQ(state->dpr->get(), 1.0);
  ASSERT_TRUE(
      reply("set_overlay_layout", json{{"dockEdge", "bottom"}, {"offsetY", 3}, {"dpr", 2}}));
  EXPECT_EQ(state->dpr->get(), 2.0);
  auto r = reply("set_overlay_layout", json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), invalid_argument_error("set_overlay_layout", "dockEdge", kReasonMissing));
}

TEST_F(TableFixture, save_auth_store_without_a_text_deletes_the_credential) {
  for (std::optional<json> args :
       {std::optional<json>(json::object()), std::optional<json>(json{{"authJson", nullptr}})}) {
    parts.credentials.blob = R"({"runId":"r1"})";
    auto r = reply("save_auth_store", args);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
    EXPECT_FALSE(parts.credentials.blob);
  }
  parts.credentials.blob = "kept";
  auto r = reply("save_auth_store", json{{"authJson", json{{"runId", "r1"}}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), invalid_argument_error("save_auth_store", "authJson", kReasonNotText));
  EXPECT_EQ(parts.credentials.blob, "kept");
  ASSERT_TRUE(reply("save_auth_store", json{{"authJson", R"({"runId":"r2"})"}}));
  EXPECT_EQ(parts.credentials.blob, R"({"runId":"r2"})");
}

TEST_F(TableFixture, hit_rects_store_an_empty_list_and_refuse_a_bad_element) {
  state->hit_rects->set({HitRect{1, 2, 3, 4}});
  auto bad = reply("set_hit_rects", json::parse(R"({"rects":[[1,2,3]]})"));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("`rects`"), std::string::npos);
  EXPECT_EQ(state->hit_rects->get(), (std::vector<HitRect>{{1, 2, 3, 4}}));
  ASSERT_TRUE(reply("set_hit_rects",
                    json::parse(R"({"rects":[[0,0,10,10],{"x":1,"y":2,"width":3,"height":4}]})")));
  EXPECT_EQ(state->hit_rects->get(), (std::vector<HitRect>{{0, 0, 10, 10}, {1, 2, 3, 4}}));
  ASSERT_TRUE(reply("set_hit_rects", json::parse(R"({"rects":[]})")));
  EXPECT_EQ(state->hit_rects->get(), std::vector<HitRect>{});
}

TEST_F(TableFixture, commands_without_named_arguments_accept_a_byte_payload) {
  parts.display.monitors = {
      make_monitor_entry("\\\\.\\DISPLAY1", true, {0, 0, 1920, 1040}, {0, 0, 1920, 1080})};
  auto monitors = reply("get_monitors", std::nullopt);
  ASSERT_TRUE(monitors);
  ASSERT_TRUE(monitors->is_array());
  EXPECT_EQ(monitors->size(), 1u);
  EXPECT_EQ((*monitors)[0]["device_name"], "\\\\.\\DISPLAY1");
  auto autostart = reply("get_autostart", std::nullopt);
  ASSERT_TRUE(autostart);
  EXPECT_EQ(*autostart, json(false));
  EXPECT_TRUE(reply("open_hub_window", std::nullopt));
  EXPECT_TRUE(shell.windows["hub"].visible);
  EXPECT_TRUE(shell.windows["hub"].focused);
  auto debug = reply("get_hit_debug", std::nullopt);
  ASSERT_TRUE(debug);
  EXPECT_TRUE(debug->is_object());
  auto store = reply("load_local_store", std::nullopt);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->is_string());
}

TEST_F(TableFixture, load_local_store_replies_the_store_as_a_json_string) {
  ASSERT_TRUE(reply("save_config_store", json{{"configJson", R"({"ghostMode":true})"}}));
  parts.credentials.blob = R"({"runId":"r1"})";
  auto r = reply("load_local_store", json::object());
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->is_string()) << "the page parses the text itself";
  json store = json::parse(r->get<std::string>());
  EXPECT_EQ(store["config"]["ghostMode"], true);
  EXPECT_EQ(store["auth"]["runId"], "r1");
  EXPECT_EQ(state->switches[Switch::Ghost]->get(), true) << "saving applies the switches";
}

TEST_F(TableFixture, set_autostart_replies_its_argument_and_marks_the_tray_item) {
  autostart_item->fail_set_checked = true;
  auto r = reply("set_autostart", json{{"enabled", true}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, json(true)) << "a tray item that cannot be marked does not fail the command";
  EXPECT_TRUE(parts.autostart.has_value("VeskLumoLumo"));
  autostart_item->fail_set_checked = false;
  ASSERT_TRUE(reply("set_autostart", json{{"enabled", true}}));
  EXPECT_EQ(autostart_item->checked(), CheckMark::Checked);
  EXPECT_EQ(*reply("get_autostart", json::object()), json(true));
}

TEST_F(TableFixture, set_autostart_write_failure_is_the_error_and_leaves_the_mark) {
  parts.autostart.set_error = "Zugriff verweigert (0x80070005)";
  auto r = reply("set_autostart", json{{"enabled", true}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Zugriff verweigert (0x80070005)");
  EXPECT_EQ(autostart_item->checked(), CheckMark::Unchecked);
}

TEST_F(TableFixture, commands_that_need_state_answer_the_state_error_before_set_up) {
  shell.manage_state(nullptr);
  for (const char* name :
       {"load_local_store", "save_config_store", "set_autostart", "set_hit_rects", "set_dragging",
        "set_ghost_mode", "get_hit_debug", "update_obs_state"}) {
    auto r = reply(name, json::object());
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), state_not_managed_error(name));
  }
  // Commands without `state` still work.
  EXPECT_TRUE(reply("open_hub_window", json::object()));
  EXPECT_TRUE(reply("save_auth_store", json::object()));
}

TEST_F(TableFixture, update_obs_state_keeps_the_text_unparsed) {
  ASSERT_TRUE(reply("update_obs_state", json{{"payload", "{\"pack_id\": 1"}}));
  EXPECT_EQ(state->obs_state->get(), "{\"pack_id\": 1");
  auto r = reply("update_obs_state", json{{"payload", json::object()}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), invalid_argument_error("update_obs_state", "payload", kReasonNotText));
  EXPECT_EQ(state->obs_state->get(), "{\"pack_id\": 1");
}

TEST_F(TableFixture, append_diag_log_needs_its_message) {
  auto r = reply("append_diag_log", json{{"msg", 5}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), invalid_argument_error("append_diag_log", "msg", kReasonNotText));
  EXPECT_TRUE(reply("append_diag_log", json{{"msg", "hallo"}}));
  // The program's log writer takes the line, as it takes every other one.
  EXPECT_EQ(parts.diag_lines, (std::vector<std::string>{"JS: hallo"}));
}

// The commands that read or write files or the credential leave the main
// thread: each is answered only when the in-order thread runs it, in the
// order they came; the others are answered at once.
TEST_F(TableFixture, file_and_credential_commands_answer_from_the_in_order_thread) {
  parts.hold_in_order = true;
  const std::vector<std::pair<std::string, json>> calls{
      {"save_config_store", json{{"configJson", R"({"ghostMode":true})"}}},
      {"save_auth_store", json{{"authJson", R"({"runId":"r1"})"}}},
      {"load_local_store", json::object()},
      {"set_autostart", json{{"enabled", true}}},
      {"get_autostart", json::object()},
  };
  for (const auto& [name, args] : calls)
    EXPECT_TRUE(invoke(name, args)) << name;
  EXPECT_TRUE(invoke("set_dragging", json{{"active", true}}));
  ASSERT_EQ(replies.size(), 1u) << "only the main-thread command is answered";
  EXPECT_FALSE(std::filesystem::exists(state->store_path));
  EXPECT_FALSE(parts.credentials.blob);

  parts.run_in_order_jobs();
  ASSERT_EQ(replies.size(), 1u + calls.size());
  for (std::size_t i = 1; i < replies.size(); ++i)
    EXPECT_TRUE(replies[i]) << calls[i - 1].first;
  EXPECT_EQ(*replies[3], json(R"({"auth":{"runId":"r1"},"config":{"ghostMode":true}})"));
  EXPECT_EQ(*replies[5], json(true)) << "get_autostart sees the entry set before it";
}

TEST(UpdateCommands, run_as_tasks_and_answer_from_them) {
  QueueingShell shell;
  testing::FakeOsParts parts;
  Os os = parts.os();
  std::vector<std::string> asked;
  os.check_update = [&](Shell&, std::string url) -> Result<nlohmann::ordered_json> {
    asked.push_back(url);
    return nlohmann::ordered_json(nullptr);
  };
  os.install_update = [&](Shell&, std::string url) -> Result<bool> {
    asked.push_back(url);
    return make_error("Signatur ungültig");
  };
  std::vector<Result<json>> replies;
  auto call = [&](std::string name, json args) {
    InvokeCall c{std::move(name), std::move(args), "hub", [&](Result<nlohmann::ordered_json> r) {
                   replies.push_back(testing::sorted_reply(r));
                 }};
    return handle_invoke(shell, c, os);
  };
  EXPECT_TRUE(call("check_app_update", json::object()));
  EXPECT_TRUE(call("check_app_update", json{{"apiBaseUrl", "https://a"}}));
  EXPECT_TRUE(call("install_app_update", json{{"apiBaseUrl", "https://b"}}));
  EXPECT_TRUE(replies.empty());
  ASSERT_EQ(shell.tasks.size(), 3u);
  for (auto& task : shell.tasks)
    task();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].error(),
            invalid_argument_error("check_app_update", "apiBaseUrl", kReasonMissing));
  EXPECT_TRUE(replies[1]->is_null());
  EXPECT_EQ(replies[2].error(), "Signatur ungültig");
  EXPECT_EQ(asked, (std::vector<std::string>{"https://a", "https://b"}));
}

// The keys of an object reply in the order they reach the page.
std::vector<std::string> keys_on_the_wire(const nlohmann::ordered_json& object) {
  const auto received = nlohmann::ordered_json::parse(object.dump());
  std::vector<std::string> keys;
  for (const auto& [key, value] : received.items())
    keys.push_back(key);
  return keys;
}

TEST_F(TableFixture, replies_keep_their_keys_in_the_documented_order) {
  parts.display.monitors = {
      make_monitor_entry("\\\\.\\DISPLAY1", true, {0, 0, 1920, 1040}, {0, 0, 1920, 1080})};
  ordered_replies.clear();
  ASSERT_TRUE(invoke("get_monitors", std::nullopt));
  ASSERT_EQ(ordered_replies.size(), 1u);
  ASSERT_TRUE(ordered_replies[0]);
  EXPECT_EQ(keys_on_the_wire((*ordered_replies[0])[0]),
            (std::vector<std::string>{"device_name", "is_primary", "width", "height", "work_rect",
                                      "monitor_rect"}));

  QueueingShell tasks;
  os.check_update = [](Shell&, std::string) -> Result<nlohmann::ordered_json> {
    return update_info_to_json(UpdateInfo{"0.1.0", "0.2.0", "Neu"});
  };
  std::vector<Result<nlohmann::ordered_json>> update_replies;
  InvokeCall check{"check_app_update", json{{"apiBaseUrl", "https://a"}}, "hub",
                   [&](Result<nlohmann::ordered_json> r) { update_replies.push_back(r); }};
  ASSERT_TRUE(handle_invoke(tasks, check, os));
  for (auto& task : tasks.tasks)
    task();
  ASSERT_EQ(update_replies.size(), 1u);
  ASSERT_TRUE(update_replies[0]);
  EXPECT_EQ(keys_on_the_wire(*update_replies[0]),
            (std::vector<std::string>{"current_version", "version", "notes"}));
}

TEST(UpdateCommands, are_left_to_the_shell_when_the_build_has_no_update_service) {
  FakeShell shell;
  testing::FakeOsParts parts;
  Os os = parts.os();
  InvokeCall c{"check_app_update", json{{"apiBaseUrl", "https://a"}}, "hub",
               [](Result<nlohmann::ordered_json>) { FAIL() << "must not answer"; }};
  EXPECT_FALSE(handle_invoke(shell, c, os));
}

}  // namespace
}  // namespace vesk
