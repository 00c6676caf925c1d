// ShellHarness: runs the real GTK shell with the probe page in both windows
// and a test command handler, and drives it from a worker thread.
//
//   ShellHarness h;
//   h.run([&] {
//     auto value = h.probe("main", "return 1 + 1;");
//     EXPECT_EQ(*value, 2);
//   });
//
// Thread rules: `run` on the test's main thread (it becomes the GTK main
// thread and returns when the script is done). The script runs on a worker
// thread once both pages have loaded; everything else is for the script.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/runtime/app_context.h"
#include "lib/runtime/shell.h"
#include "test_pages.h"

namespace vesk::testing {

using namespace std::chrono_literals;

class ShellHarness {
 public:
  // A fresh private data folder, or `data_home` kept by the caller (a second
  // run over the same website data).
  ShellHarness();
  explicit ShellHarness(std::filesystem::path data_home);
  ~ShellHarness();

  // Extra handlers tried before the test commands.
  CommandHandler extra_commands;
  WindowEventHandler window_events;
  SetupHook extra_setup;

  // Runs the shell; returns the builder's exit code.
  int run(std::function<void()> script);

  Shell& app() { return *m_app; }

  // How long the script waits for both pages at the start, and the default
  // deadline of a probe and of `wait_for`: generous, as each ends as soon as
  // what it waits for happened, and a busy machine is slow to start web
  // processes, load pages and map windows.
  static constexpr std::chrono::milliseconds kPagesLoadWithin = 180s;
  static constexpr std::chrono::milliseconds kDeadline = 60s;

  // Runs `body` (an async function body) in the page of `label`; the value it
  // returns, or the text of what it threw.
  Result<nlohmann::json> probe(const std::string& label, const std::string& body,
                               std::chrono::milliseconds timeout = kDeadline);

  // Waits until `condition` holds, checking every 20 ms.
  static bool wait_for(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = kDeadline);

  // Runs `work` on the GTK main thread and waits for it.
  static void on_gtk_thread(const std::function<void()>& work);

  int ready_count(const std::string& label) const;
  std::vector<std::string> clicks() const;  // labels of pages that saw a press
  std::filesystem::path data_home() const { return m_data_home; }

 private:
  bool handle(Shell& app, InvokeCall& call);

  std::filesystem::path m_data_home;
  bool m_owns_data_home = true;
  TestFiles m_files;
  AppContext m_context;
  Shell* m_app = nullptr;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::string, int> m_ready;
  std::vector<std::string> m_clicks;
  std::map<int, nlohmann::json> m_probe_results;
  int m_next_probe = 1;
};

// Output of a shell command (stdout), trimmed.
std::string command_output(const std::string& command);

}  // namespace vesk::testing
