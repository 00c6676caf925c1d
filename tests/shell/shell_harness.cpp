#include "shell_harness.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "shell/gtk_shell.h"

namespace vesk::testing {
namespace {

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-shell-XXXXXX").string();
  if (!g_mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

}  // namespace

ShellHarness::ShellHarness() : ShellHarness(make_temp_dir()) {
  m_owns_data_home = true;
}

ShellHarness::ShellHarness(std::filesystem::path data_home)
    : m_data_home(std::move(data_home)),
      m_files({{"/index.html", probe_page_html()},
               {"/hub.html", probe_page_html()},
               {"/data.json", "{\"a\":1}"},
               {"/style.css", "body{}"}}),
      m_context(build_app_context(m_files.table())) {
  m_owns_data_home = false;
  // Each run keeps its website data apart from every other run.
  setenv("XDG_DATA_HOME", m_data_home.c_str(), 1);
  setenv("XDG_CACHE_HOME", (m_data_home / "cache").c_str(), 1);
}

ShellHarness::~ShellHarness() {
  if (!m_owns_data_home)
    return;
  std::error_code ignored;
  std::filesystem::remove_all(m_data_home, ignored);
}

int ShellHarness::run(std::function<void()> script) {
  auto builder = make_gtk_app_builder();
  std::thread worker;
  builder->set_command_handler([this](Shell& app, InvokeCall& call) { return handle(app, call); });
  builder->set_window_event_handler([this](Shell& app, std::string_view label, WindowEvent event) {
    return window_events ? window_events(app, label, event) : CloseAction::Proceed;
  });
  builder->set_setup_hook([&](Shell& app) -> Result<void> {
    m_app = &app;
    if (extra_setup) {
      if (auto r = extra_setup(app); !r)
        return r;
    }
    worker = std::thread([&] {
      bool loaded = wait_for([&] { return ready_count("main") > 0 && ready_count("hub") > 0; },
                             kPagesLoadWithin);
      EXPECT_TRUE(loaded) << "both pages should load";
      if (loaded)
        script();
      app.exit(0);
    });
    return success();
  });
  auto outcome = builder->run(m_context);
  EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error());
  if (worker.joinable())
    worker.join();
  return builder->exit_code();
}

bool ShellHarness::handle(Shell&, InvokeCall& call) {
  if (extra_commands && extra_commands(*m_app, call))
    return true;
  const std::string& cmd = call.command;
  if (cmd == "page_ready" || cmd == "page_clicked" || cmd == "probe_result") {
    {
      std::lock_guard lock(m_mutex);
      if (cmd == "page_ready")
        ++m_ready[call.window_label];
      else if (cmd == "page_clicked")
        m_clicks.push_back(call.window_label);
      else if (call.args && call.args->contains("id"))
        m_probe_results[(*call.args)["id"].get<int>()] = *call.args;
    }
    m_changed.notify_all();
    call.respond(nlohmann::ordered_json(nullptr));
    return true;
  }
  return false;
}

Result<nlohmann::json> ShellHarness::probe(const std::string& label, const std::string& body,
                                           std::chrono::milliseconds timeout) {
  int id = 0;
  {
    std::lock_guard lock(m_mutex);
    id = m_next_probe++;
  }
  auto sent = m_app->emit("probe", {{"id", id}, {"target", label}, {"code", body}});
  if (!sent)
    return make_error("emit failed: " + sent.error());
  std::unique_lock lock(m_mutex);
  if (!m_changed.wait_for(lock, timeout, [&] { return m_probe_results.count(id) > 0; }))
    return make_error("probe timed out: " + body);
  nlohmann::json result = m_probe_results[id];
  if (!result.value("ok", false))
    return make_error(result.value("error", std::string("?")));
  return result["value"];
}

bool ShellHarness::wait_for(const std::function<bool()>& condition,
                            std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

void ShellHarness::on_gtk_thread(const std::function<void()>& work) {
  struct Job {
    const std::function<void()>* work;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  } job{&work, {}, {}, false};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        (*j->work)();
        std::lock_guard lock(j->mutex);
        j->done = true;
        j->cv.notify_all();
        return G_SOURCE_REMOVE;
      },
      &job);
  std::unique_lock lock(job.mutex);
  job.cv.wait(lock, [&] { return job.done; });
}

int ShellHarness::ready_count(const std::string& label) const {
  std::lock_guard lock(m_mutex);
  auto it = m_ready.find(label);
  return it == m_ready.end() ? 0 : it->second;
}

std::vector<std::string> ShellHarness::clicks() const {
  std::lock_guard lock(m_mutex);
  return m_clicks;
}

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
      out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
    out.pop_back();
  return out;
}

}  // namespace vesk::testing
