#include <gtest/gtest.h>

#include "fake_shell.h"
#include "lib/runtime/hub_window.h"

namespace vesk {
namespace {

using testing::FakeShell;

TEST(HubWindow, close_request_on_the_hub_is_vetoed_and_hides_it) {
  FakeShell shell;
  open_hub_window(shell);
  ASSERT_TRUE(shell.windows["hub"].visible);
  EXPECT_EQ(hide_hub_on_close(shell, "hub", WindowEvent::CloseRequested), CloseAction::Prevent);
  EXPECT_FALSE(shell.windows["hub"].visible);
  EXPECT_TRUE(shell.has_window("hub")) << "the window survives: its page keeps its state";
  open_hub_window(shell);
  EXPECT_TRUE(shell.windows["hub"].visible);
  EXPECT_TRUE(shell.windows["hub"].focused);
}

TEST(HubWindow, other_windows_and_other_events_pass_unchanged) {
  FakeShell shell;
  shell.windows["hub"].visible = true;
  EXPECT_EQ(hide_hub_on_close(shell, "main", WindowEvent::CloseRequested), CloseAction::Proceed);
  EXPECT_TRUE(shell.windows["main"].visible);
  for (auto event : {WindowEvent::Focused, WindowEvent::Blurred, WindowEvent::Moved,
                     WindowEvent::Resized, WindowEvent::Destroyed}) {
    EXPECT_EQ(hide_hub_on_close(shell, "hub", event), CloseAction::Proceed);
    EXPECT_TRUE(shell.windows["hub"].visible);
  }
  for (const char* label : {"Hub", "hub ", "hu", "hubs"})
    EXPECT_EQ(hide_hub_on_close(shell, label, WindowEvent::CloseRequested), CloseAction::Proceed);
  EXPECT_TRUE(shell.windows["hub"].visible);
}

TEST(HubWindow, opening_without_a_hub_window_does_nothing) {
  FakeShell shell;
  shell.windows.erase("hub");
  open_hub_window(shell);
  EXPECT_FALSE(shell.has_window("hub"));
  EXPECT_FALSE(shell.windows["main"].focused);
}

}  // namespace
}  // namespace vesk
