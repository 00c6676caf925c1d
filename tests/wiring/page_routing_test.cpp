// A page's message from its text to what the shell does with it: reading the
// bridge's message forms, and the route by the page's origin and its window's
// permissions, with the errors the page gets; then the hand-over of a call to
// the command handler.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "fake_shell.h"
#include "lib/commands/bridge_message.h"
#include "lib/commands/page_routing.h"

namespace vesk {
namespace {

using nlohmann::json;

TEST(BridgeMessages, invoke_keeps_an_object_and_treats_anything_else_as_bytes) {
  auto call =
      parse_bridge_message(R"({"kind":"invoke","cmd":"set_dragging","args":{"active":true}})");
  ASSERT_TRUE(call.ok());
  const auto& invoke = std::get<BridgeInvoke>(*call);
  EXPECT_EQ(invoke.command, "set_dragging");
  EXPECT_EQ(invoke.args, nlohmann::json({{"active", true}}));

  for (const char* text :
       {R"({"kind":"invoke","cmd":"x","bytes":true})",
        R"({"kind":"invoke","cmd":"x","args":[1,2]})", R"({"kind":"invoke","cmd":"x","args":null})",
        R"({"kind":"invoke","cmd":"x","args":"{}"})"}) {
    SCOPED_TRACE(text);
    auto parsed = parse_bridge_message(text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_FALSE(std::get<BridgeInvoke>(*parsed).args.has_value());
  }
}

TEST(BridgeMessages, emit_and_version_are_read_and_malformed_messages_refused) {
  auto emitted = parse_bridge_message(R"({"kind":"emit","event":"run-changed"})");
  ASSERT_TRUE(emitted.ok());
  EXPECT_EQ(std::get<BridgeEmit>(*emitted).event, "run-changed");
  EXPECT_TRUE(std::get<BridgeEmit>(*emitted).payload.is_null());
  EXPECT_TRUE(
      std::holds_alternative<BridgeVersion>(*parse_bridge_message(R"({"kind":"version"})")));

  for (const char* text :
       {"", "[]", "not json", R"({"kind":"invoke"})", R"({"kind":"invoke","cmd":5})",
        R"({"kind":"emit"})", R"({"kind":"other"})", R"({"cmd":"x"})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_bridge_message(text).ok());
  }
}

// Any script of the top page can hand the channel a message of its own making.
struct DeepMessageCase {
  const char* name;
  std::string text;
};

void PrintTo(const DeepMessageCase& c, std::ostream* out) {
  *out << c.name;
}

class BridgeDeepMessages : public ::testing::TestWithParam<DeepMessageCase> {};

TEST_P(BridgeDeepMessages, a_message_nested_past_the_limit_is_refused_before_it_is_read) {
  auto message = parse_bridge_message(GetParam().text);
  ASSERT_FALSE(message.ok());
  EXPECT_TRUE(message.error().starts_with("invalid bridge message: recursion limit exceeded at "))
      << message.error();
}

std::string nested(size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

INSTANTIATE_TEST_SUITE_P(
    Table, BridgeDeepMessages,
    ::testing::Values(DeepMessageCase{"emit_100000_deep",
                                      R"({"kind":"emit","event":"config-updated","payload":)" +
                                          nested(100000) + "}"},
                      DeepMessageCase{"invoke_100000_deep",
                                      R"({"kind":"invoke","cmd":"set_hit_rects","args":{"rects":)" +
                                          nested(100000) + "}}"},
                      DeepMessageCase{
                          "payload_one_level_past_the_limit",
                          R"({"kind":"emit","event":"x","payload":)" + nested(128) + "}"}),
    [](const ::testing::TestParamInfo<DeepMessageCase>& param_info) {
      return param_info.param.name;
    });

// The route as one line a table can name.
std::string describe(const PageRoute& route) {
  if (const auto* refused = std::get_if<RefusePage>(&route))
    return "refuse: " + refused->error;
  if (const auto* call = std::get_if<BridgeInvoke>(&route))
    return "invoke " + call->command + " " + (call->args ? call->args->dump() : "bytes");
  if (const auto* sent = std::get_if<BridgeEmit>(&route))
    return "emit " + sent->event + " " + sent->payload.dump();
  if (const auto* version = std::get_if<ReplyVersion>(&route))
    return "version " + version->version;
  return "ready";
}

// The program's own context, and one whose only window may send events and
// nothing else of the shell's.
enum class Permissions { Program = 1, EventsInMainOnly };

AppContext context_with(Permissions permissions) {
  AppContext context = build_app_context(EmbeddedFiles{});
  if (permissions == Permissions::EventsInMainOnly)
    context.capabilities = {Capability{"narrow", {"main"}, {"core:event:default"}}};
  return context;
}

struct RouteCase {
  const char* name;
  Permissions permissions;
  const char* window;
  PageOrigin origin;
  std::optional<std::string> text;
  std::string expected;
};

void PrintTo(const RouteCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kCall = R"({"kind":"invoke","cmd":"set_dragging","args":{"active":true}})";
const std::string kEmit = R"({"kind":"emit","event":"run-changed"})";
const std::string kVersion = R"({"kind":"version"})";
const std::string kReady = R"({"kind":"ready"})";

class PageRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(PageRoutes, follow_origin_then_reading_then_the_kind_and_its_permission) {
  const RouteCase& c = GetParam();
  AppContext context = context_with(c.permissions);
  std::optional<std::string_view> text;
  if (c.text)
    text = *c.text;
  EXPECT_EQ(describe(route_page_message(context, c.window, c.origin, text)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageRoutes,
    ::testing::Values(
        RouteCase{"foreign_page_call", Permissions::Program, "main", PageOrigin::Foreign, kCall,
                  "refuse: Befehl * ist für das Fenster main nicht erlaubt"},
        RouteCase{"foreign_page_before_reading", Permissions::Program, "hub", PageOrigin::Foreign,
                  std::nullopt, "refuse: Befehl * ist für das Fenster hub nicht erlaubt"},
        RouteCase{"foreign_page_event", Permissions::Program, "main", PageOrigin::Foreign, kEmit,
                  "refuse: Befehl * ist für das Fenster main nicht erlaubt"},
        RouteCase{"not_text", Permissions::Program, "main", PageOrigin::App, std::nullopt,
                  "refuse: invalid bridge message"},
        RouteCase{"unknown_kind", Permissions::Program, "main", PageOrigin::App,
                  R"({"kind":"other"})", "refuse: invalid bridge message"},
        RouteCase{"call", Permissions::Program, "main", PageOrigin::App, kCall,
                  R"(invoke set_dragging {"active":true})"},
        RouteCase{"call_with_bytes", Permissions::Program, "hub", PageOrigin::App,
                  R"({"kind":"invoke","cmd":"echo","args":[1,2]})", "invoke echo bytes"},
        RouteCase{"call_needs_no_permission", Permissions::EventsInMainOnly, "hub", PageOrigin::App,
                  kCall, R"(invoke set_dragging {"active":true})"},
        RouteCase{"event", Permissions::EventsInMainOnly, "main", PageOrigin::App, kEmit,
                  "emit run-changed null"},
        RouteCase{"event_from_the_hub_of_the_program", Permissions::Program, "hub", PageOrigin::App,
                  R"({"kind":"emit","event":"config-updated","payload":{"a":1}})",
                  R"(emit config-updated {"a":1})"},
        RouteCase{"event_not_allowed", Permissions::EventsInMainOnly, "hub", PageOrigin::App, kEmit,
                  "refuse: Befehl event:emit ist für das Fenster hub nicht erlaubt"},
        RouteCase{"version", Permissions::Program, "main", PageOrigin::App, kVersion,
                  "version 0.1.21"},
        RouteCase{"version_in_the_hub", Permissions::Program, "hub", PageOrigin::App, kVersion,
                  "version 0.1.21"},
        RouteCase{"version_not_allowed", Permissions::EventsInMainOnly, "main", PageOrigin::App,
                  kVersion, "refuse: Befehl app:version ist für das Fenster main nicht erlaubt"},
        RouteCase{"ready_needs_no_permission", Permissions::EventsInMainOnly, "hub",
                  PageOrigin::App, kReady, "ready"}),
    [](const ::testing::TestParamInfo<RouteCase>& param_info) { return param_info.param.name; });

TEST(PageRoutes, a_message_that_is_no_json_is_refused_with_the_reason) {
  AppContext context = context_with(Permissions::Program);
  std::string route = describe(route_page_message(context, "main", PageOrigin::App, "not json"));
  EXPECT_TRUE(route.starts_with("refuse: invalid bridge message: ")) << route;
}

// How a command handler treats the call it is handed.
enum class Handler { Answers = 1, Leaves, Throws, Missing };

struct HandCase {
  const char* name;
  Handler handler;
  std::string expected;  // the page's one answer: its JSON text, or "error: ..."
};

void PrintTo(const HandCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandHandOver : public ::testing::TestWithParam<HandCase> {};

TEST_P(CommandHandOver, the_page_gets_one_answer_from_the_handler_or_the_routing) {
  const HandCase& c = GetParam();
  testing::FakeShell shell;
  CommandHandler handler;
  if (c.handler != Handler::Missing) {
    handler = [&c](Shell&, InvokeCall& call) {
      if (c.handler == Handler::Throws)
        throw std::runtime_error("body broke");
      if (c.handler == Handler::Leaves)
        return false;
      call.respond(nlohmann::ordered_json{
          {"window", call.window_label}, {"command", call.command}, {"args", *call.args}});
      return true;
    };
  }
  std::vector<std::string> answers;
  hand_to_command_handler(handler, shell, BridgeInvoke{"echo", json{{"a", 1}}}, "hub",
                          [&](Result<nlohmann::ordered_json> answer) {
                            answers.push_back(answer ? answer->dump() : "error: " + answer.error());
                          });
  EXPECT_EQ(answers, std::vector<std::string>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandHandOver,
    ::testing::Values(HandCase{"answered", Handler::Answers,
                               R"({"window":"hub","command":"echo","args":{"a":1}})"},
                      HandCase{"not_served", Handler::Leaves, "error: Befehl echo nicht gefunden"},
                      HandCase{"no_handler", Handler::Missing, "error: Befehl echo nicht gefunden"},
                      HandCase{"handler_throws", Handler::Throws,
                               "error: Befehl echo ist fehlgeschlagen"}),
    [](const ::testing::TestParamInfo<HandCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace vesk
