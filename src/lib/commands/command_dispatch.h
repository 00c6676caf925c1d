// The pages' command dispatch: the shell hands every call that is not its own
// to `handle_invoke`, which finds the command by its exact name, obtains its
// parameters in table order, runs the body and answers the call once.
//
//   builder.set_command_handler(
//       [&os](Shell& app, InvokeCall& call) { return handle_invoke(app, call, os); });
//
// Thread rules: called on the main thread (debug builds check it, and that
// the in-order jobs run on the in-order thread; thread_role.h). Commands that
// run as tasks are moved into `Shell::spawn_task` and answer from the thread
// it starts for each of them; commands that touch files or the credential
// store are moved to `Os::run_in_order` (whole, or after their main-thread
// part) and answer from that thread, so the main loop never waits on them.
// The dispatch itself keeps no state and takes no lock.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "lib/commands/command_args.h"
#include "lib/runtime/app_state.h"
#include "lib/runtime/os.h"
#include "lib/runtime/shell.h"

namespace vesk {

// Where a command's parameters are obtained and its body runs: on the main
// thread, as a task of its own, or on the thread for file and credential
// work after the calls that came before it. MainThenInOrder: the row obtains
// its parameters and does what the user sees at once on the main thread (in
// order with the tray and the other main-thread commands), then hands its
// file work to the in-order thread itself.
enum class CommandRuns { Main = 1, Task, InOrder, MainThenInOrder };

// One row of a command table, made by `command_row` (command_row.h) from the
// command's declaration: its named arguments in the order they are decoded,
// and `run`, which obtains the state when the body takes it and the
// arguments, calls the body and answers the call. `available`, when set, says
// whether this build can serve the command; an unavailable command is left to
// the shell's command-not-found answer.
struct CommandEntry {
  std::string_view name;
  CommandRuns runs = CommandRuns::Main;
  std::span<const ArgSpec> args;
  void (*run)(Shell& app, InvokeCall& call, Os& os) = nullptr;
  bool (*available)(const Os& os) = nullptr;
};

// All command names are 12 to 18 bytes long; others are refused by length.
inline constexpr std::size_t kShortestCommandBytes = 12;
inline constexpr std::size_t kLongestCommandBytes = 18;

// Exact byte comparison over the whole name, narrowed by length first;
// nullptr when no row carries the name. Allocates nothing.
const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name);

// Dispatches one call through `table`. Returns false, leaving the call
// untouched, when the name is not served; true when the call was answered or
// handed to a task that will answer it.
bool dispatch_call(Shell& app, InvokeCall& call, Os& os, std::span<const CommandEntry> table);

// The program's sixteen commands.
std::span<const CommandEntry> command_table();

// `dispatch_call` over `command_table()`.
bool handle_invoke(Shell& app, InvokeCall& call, Os& os);

// Helpers for the rows' `run` functions.

// The registered `AppState`, or null after answering the call with the
// shell's state error.
std::shared_ptr<const AppState> take_state(Shell& app, InvokeCall& call);

// Answers with JSON null (a body that returns nothing).
void reply_nothing(InvokeCall& call);
// Answers with nothing or the body's error text, unchanged.
void reply_outcome(InvokeCall& call, const Result<void>& outcome);
// Answers with the body's value or its error text, unchanged.
template <class T>
void reply_result(InvokeCall& call, const Result<T>& outcome) {
  if (outcome)
    call.respond(nlohmann::ordered_json(*outcome));
  else
    call.respond(make_error(outcome.error()));
}

}  // namespace vesk
