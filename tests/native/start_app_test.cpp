/*
 * Drives start_app against a recording AppBuilder to check the order in which start-up configures
 * the shell, builds the application context on its own thread, and then runs. It also checks how
 * each failure on that path becomes exit code 101 with one line on the error stream. StartDeps
 * lets a test replace the thread runner or the context builder. The last two tests call
 * run_joined_thread directly, checking the stack size it grants and how it reports a body that
 * throws.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "lib/runtime/app_state.h"
#include "lib/startup/start_app.h"

namespace vesk {
namespace {

// Records the order in which start-up configures and runs the shell.
class RecordingBuilder : public AppBuilder {
 public:
  // The log is held by reference, so the vector must outlive this builder.
  explicit RecordingBuilder(std::vector<std::string>& log) : m_log(log) {}
  void add_updater_plugin() override { m_log.push_back("updater"); }
  void set_setup_hook(SetupHook hook) override {
    m_log.push_back("setup_hook");
    // The hook that start_app registers is kept in the public setup member.
    setup = std::move(hook);
  }
  void set_window_event_handler(WindowEventHandler) override { m_log.push_back("window_event"); }
  void set_command_handler(CommandHandler) override { m_log.push_back("command_handler"); }
  // Logging the context version shows that run received the built context; a set run_error becomes
  // the failure that start_app must report.
  Result<void> run(const AppContext& context) override {
    m_log.push_back("run " + context.version);
    if (run_error)
      return make_error(*run_error);
    return success();
  }

  // start_app returns this value after a successful run, as the test that sets 101 shows.
  int exit_code() const override { return ended_with; }

  SetupHook setup;
  std::optional<std::string> run_error;
  int ended_with = 0;

 private:
  std::vector<std::string>& m_log;
};

struct StartFixture : ::testing::Test {
  std::vector<std::string> log;
  // Declared after log, so the reference it takes is to a vector that is already constructed.
  RecordingBuilder builder{log};
  std::ostringstream err;
  std::optional<StartCells> handed_cells;
  // The handlers in order are the setup-hook maker, which logs and keeps the cells it is handed, a
  // window-event handler that lets every event proceed, and a command handler that returns false
  // for every call.
  AppHandlers handlers{
      [this](StartCells cells) {
        log.push_back("make_setup_hook");
        handed_cells = cells;
        return SetupHook([](Shell&) { return success(); });
      },
      [](Shell&, std::string_view, WindowEvent) { return CloseAction::Proceed; },
      [](Shell&, InvokeCall&) { return false; },
  };
};

TEST_F(StartFixture, configures_the_shell_then_builds_the_context_then_runs) {
  StartDeps deps;
  // Wraps the real runner so the log records the thread's name and stack size at the point where
  // the thread starts.
  deps.run_thread = [&](const ThreadSpec& spec, std::function<void()> body) {
    log.push_back("thread " + std::string(spec.name) + " " + std::to_string(spec.stack_bytes));
    return run_joined_thread(spec, std::move(body));
  };
  EXPECT_EQ(start_app(builder, EmbeddedFiles{}, handlers, err, deps), 0);
  // make_setup_hook runs before set_setup_hook, so the cells exist before the hook is registered;
  // the context thread starts after every handler is set and before run. 8388608 bytes is 8 MiB.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "updater", "make_setup_hook", "setup_hook", "window_event", "command_handler",
                     "thread vesk-generated-app-context-maker 8388608", "run 0.1.21"}));
  EXPECT_EQ(std::string(kContextThreadName).size(), 32u);
  EXPECT_EQ(err.str(), "");
}

TEST_F(StartFixture, returns_the_code_the_application_ended_with) {
  builder.ended_with = 101;  // a failed set-up step
  EXPECT_EQ(start_app(builder, EmbeddedFiles{}, handlers, err), 101);
}

TEST_F(StartFixture, hands_the_six_fresh_cells_to_the_setup_hook) {
  EXPECT_EQ(start_app(builder, EmbeddedFiles{}, handlers, err), 0);
  ASSERT_TRUE(handed_cells);
  EXPECT_EQ(handed_cells->obs_state->get(), "{}");
  EXPECT_EQ(handed_cells->dpr->get(), 1.0);
  EXPECT_EQ(handed_cells->hit_rects->get(), std::vector<HitRect>{});
}

TEST_F(StartFixture, thread_that_cannot_start_ends_with_101_and_never_runs_the_shell) {
  StartDeps deps;
  // The runner fails without ever calling the body, as it would when the system refuses a thread;
  // start_app prints the error with the stack size and stops.
  deps.run_thread = [](const ThreadSpec&, std::function<void()>) -> Result<ThreadOutcome> {
    return make_error("Resource temporarily unavailable (os error 11)");
  };
  EXPECT_EQ(start_app(builder, EmbeddedFiles{}, handlers, err, deps), 101);
  EXPECT_EQ(err.str(),
            "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error "
            "11)\n");
  // A zero count of the run entry shows that the shell never ran.
  EXPECT_EQ(std::count(log.begin(), log.end(), "run 0.1.21"), 0);
}

TEST_F(StartFixture, context_that_fails_on_its_thread_ends_with_101_and_one_line) {
  StartDeps deps;
  // The throw happens on the context thread, and start_app reports it with a fixed line rather
  // than the exception's text.
  deps.build_context = [](const EmbeddedFiles&) -> AppContext {
    throw std::runtime_error("broken table");
  };
  EXPECT_EQ(start_app(builder, EmbeddedFiles{}, handlers, err, deps), 101);
  EXPECT_EQ(err.str(), "the generated application context failed during its creation\n");
  EXPECT_EQ(std::count(log.begin(), log.end(), "run 0.1.21"), 0);
}

TEST_F(StartFixture, shell_that_cannot_build_the_app_ends_with_101_and_the_german_text) {
  // The shell's error text follows the fixed prefix and a colon.
  builder.run_error = "kein Display";
  EXPECT_EQ(start_app(builder, EmbeddedFiles{}, handlers, err), 101);
  EXPECT_EQ(err.str(), "Fehler beim Starten von Vesk Lumo Lumo: kein Display\n");
}

TEST(JoinedThread, runs_the_body_with_the_requested_stack) {
  // A 6 MiB local array overflows a default 1-2 MiB thread stack but fits 8 MiB.
  std::size_t touched = 0;
  // The body writes one byte every 4096 bytes so that each page of the array is touched, and
  // volatile keeps those writes from being removed.
  auto outcome = run_joined_thread({"big-stack", 8 * 1024 * 1024}, [&] {
    volatile char buffer[6 * 1024 * 1024];
    for (std::size_t i = 0; i < sizeof buffer; i += 4096)
      buffer[i] = 1;
    touched = sizeof buffer;
  });
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, ThreadOutcome::Completed);
  EXPECT_EQ(touched, 6u * 1024 * 1024);
}

TEST(JoinedThread, reports_a_body_that_throws_as_failed) {
  // A thrown int is caught on the thread and reported as Failed, while the Result itself still
  // succeeds.
  auto outcome = run_joined_thread({"thrower", 1 << 20}, [] { throw 42; });
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, ThreadOutcome::Failed);
}

}  // namespace
}  // namespace vesk
