// The dispatch's own rules, over a small table of test commands: name
// matching, parameter order and its errors, tasks, availability, and the
// rows their declarations make.
#include <gtest/gtest.h>

#include "fake_os.h"
#include "fake_shell.h"
#include "lib/commands/command_args.h"
#include "lib/commands/command_dispatch.h"
#include "lib/commands/command_row.h"

namespace vesk {
namespace {

using nlohmann::json;
using testing::FakeShell;
using testing::QueueingShell;

// What a test command's body received.
struct BodyLog {
  std::vector<json> calls;
};
BodyLog g_body;

constexpr std::array kActiveArgs{ArgSpec{"active", ArgKind::Bool}};

void state_then_bool(const CommandScope& c, std::shared_ptr<const AppState>, bool active) {
  g_body.calls.push_back({{"active", active}});
  reply_nothing(c.call);
}

constexpr std::array kLayoutLikeArgs{ArgSpec{"dockEdge", ArgKind::Text},
                                     ArgSpec{"offsetY", ArgKind::I32},
                                     ArgSpec{"dpr", ArgKind::OptionalF64}};

void layout_like(const CommandScope& c, std::string dock, int32_t offset,
                 std::optional<double> dpr) {
  g_body.calls.push_back({{"dock", dock}, {"offset", offset}, {"dpr", dpr.value_or(-1)}});
  reply_nothing(c.call);
}

constexpr std::array kUrlArgs{ArgSpec{"apiBaseUrl", ArgKind::Text}};

void in_task(const CommandScope& c, std::string url) {
  g_body.calls.push_back({{"url", url}});
  c.call.respond(nlohmann::ordered_json(true));
}

bool never_available(const Os&) {
  return false;
}

constexpr std::array kTable{
    command_row<kActiveArgs, state_then_bool>("set_dragging", CommandRuns::Main),
    command_row<kLayoutLikeArgs, layout_like>("set_overlay_layout", CommandRuns::Main),
    command_row<kUrlArgs, in_task>("check_app_update", CommandRuns::Task),
    command_row<kUrlArgs, in_task>("install_app_update", CommandRuns::Task, never_available),
};

struct DispatchFixture : ::testing::Test {
  QueueingShell shell;
  testing::FakeOsParts parts;
  Os os = parts.os();
  std::vector<Result<json>> replies;

  void SetUp() override {
    g_body = {};
    shell.manage_state(std::make_shared<AppState>());
  }

  InvokeCall call(std::string name, std::optional<json> args) {
    return InvokeCall{std::move(name), std::move(args), "main",
                      [this](Result<nlohmann::ordered_json> reply) {
                        replies.push_back(testing::sorted_reply(reply));
                      }};
  }
  bool dispatch(std::string name, std::optional<json> args) {
    auto c = call(std::move(name), std::move(args));
    return dispatch_call(shell, c, os, kTable);
  }
};

TEST_F(DispatchFixture, names_match_only_exactly) {
  for (const char* name : {"Set_dragging", "set_dragging ", "set_draggin", "SET_DRAGGING",
                           "set_draggingx", "", "set_overlay_layout_", "x"}) {
    auto c = call(name, json::object({{"active", true}}));
    EXPECT_FALSE(dispatch_call(shell, c, os, kTable)) << name;
    EXPECT_TRUE(c.respond) << "an unhandled call is left untouched";
  }
  EXPECT_TRUE(replies.empty());
  EXPECT_TRUE(g_body.calls.empty());
  EXPECT_TRUE(dispatch("set_dragging", json{{"active", true}}));
  EXPECT_EQ(replies.size(), 1u);
}

TEST_F(DispatchFixture, names_outside_the_length_window_are_refused_before_comparing) {
  CommandEntry short_row = command_row<kActiveArgs, state_then_bool>("get_x", CommandRuns::Main);
  EXPECT_EQ(find_command(std::span(&short_row, 1), "get_x"), nullptr);
  EXPECT_NE(find_command(kTable, "set_overlay_layout"), nullptr);
}

TEST_F(DispatchFixture, missing_state_is_the_state_error_and_the_body_never_runs) {
  shell.manage_state(nullptr);
  EXPECT_TRUE(dispatch("set_dragging", json{{"active", true}}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].error(), state_not_managed_error("set_dragging"));
  EXPECT_TRUE(g_body.calls.empty());
}

TEST_F(DispatchFixture, first_failing_parameter_in_table_order_is_reported) {
  EXPECT_TRUE(dispatch("set_overlay_layout", json::object()));
  EXPECT_TRUE(dispatch("set_overlay_layout", json{{"dockEdge", "top"}, {"offsetY", 12.0}}));
  EXPECT_TRUE(
      dispatch("set_overlay_layout", json{{"dockEdge", "top"}, {"offsetY", 1}, {"dpr", "2"}}));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].error(),
            invalid_argument_error("set_overlay_layout", "dockEdge", kReasonMissing));
  EXPECT_EQ(replies[1].error(),
            invalid_argument_error("set_overlay_layout", "offsetY", kReasonNotI32));
  EXPECT_EQ(replies[2].error(),
            invalid_argument_error("set_overlay_layout", "dpr", kReasonNotNumber));
  EXPECT_TRUE(g_body.calls.empty());
}

TEST_F(DispatchFixture, byte_payload_fails_the_first_named_argument_after_state) {
  EXPECT_TRUE(dispatch("set_dragging", std::nullopt));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].error(),
            invalid_argument_error("set_dragging", "active", kReasonBytePayload));
}

TEST_F(DispatchFixture, body_reply_is_json_null_and_extra_keys_are_ignored) {
  EXPECT_TRUE(
      dispatch("set_overlay_layout",
               json{{"dockEdge", "top"}, {"offsetY", -2147483648LL}, {"dpr", 2}, {"zz", 1}}));
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0]);
  EXPECT_TRUE(replies[0]->is_null());
  EXPECT_EQ(g_body.calls.at(0), (json{{"dock", "top"}, {"offset", -2147483648LL}, {"dpr", 2.0}}));
}

TEST_F(DispatchFixture, task_commands_are_handled_at_once_and_decode_inside_the_task) {
  EXPECT_TRUE(dispatch("check_app_update", json::object()));
  EXPECT_TRUE(dispatch("check_app_update", json{{"apiBaseUrl", "http://127.0.0.1:8095"}}));
  EXPECT_TRUE(replies.empty()) << "nothing is answered before the task runs";
  ASSERT_EQ(shell.tasks.size(), 2u);
  // Tasks are independent: the second may finish first.
  shell.tasks[1]();
  shell.tasks[0]();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(*replies[0], json(true));
  EXPECT_EQ(replies[1].error(),
            invalid_argument_error("check_app_update", "apiBaseUrl", kReasonMissing));
}

TEST_F(DispatchFixture, a_row_carries_its_declared_arguments_in_order) {
  std::vector<std::pair<std::string_view, ArgKind>> args;
  for (const ArgSpec& arg : kTable[1].args)
    args.emplace_back(arg.key, arg.kind);
  EXPECT_EQ(
      args,
      (std::vector<std::pair<std::string_view, ArgKind>>{
          {"dockEdge", ArgKind::Text}, {"offsetY", ArgKind::I32}, {"dpr", ArgKind::OptionalF64}}));
}

TEST_F(DispatchFixture, unavailable_command_is_left_to_the_shell) {
  auto c = call("install_app_update", json{{"apiBaseUrl", "x"}});
  EXPECT_FALSE(dispatch_call(shell, c, os, kTable));
  EXPECT_TRUE(shell.tasks.empty());
  EXPECT_TRUE(replies.empty());
}

}  // namespace
}  // namespace vesk
