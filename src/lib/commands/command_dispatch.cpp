#include "lib/commands/command_dispatch.h"

#include <utility>

#include "lib/base/thread_role.h"

namespace vesk {

const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
  if (name.size() < kShortestCommandBytes || name.size() > kLongestCommandBytes)
    return nullptr;
  for (const CommandEntry& entry : table) {
    if (entry.name.size() == name.size() && entry.name == name)
      return &entry;
  }
  return nullptr;
}

bool dispatch_call(Shell& app, InvokeCall& call, Os& os, std::span<const CommandEntry> table) {
  const CommandEntry* entry = find_command(table, call.command);
  if (entry == nullptr || (entry->available != nullptr && !entry->available(os)))
    return false;
  debug_require_thread(ThreadRole::Main, entry->name);
  if (entry->runs == CommandRuns::Task ||
      (entry->runs == CommandRuns::InOrder && os.run_in_order)) {
    // The task or the job owns the whole call from here on and answers it
    // when its body finishes; nothing of it stays with the dispatch.
    auto owned = std::make_shared<InvokeCall>(std::move(call));
    auto run = entry->run;
    if (entry->runs == CommandRuns::Task) {
      app.spawn_task([&app, &os, run, owned] { run(app, *owned, os); });
    } else {
      os.run_in_order([&app, &os, run, owned, name = entry->name] {
        debug_require_thread(ThreadRole::InOrder, name);
        run(app, *owned, os);
      });
    }
    return true;
  }
  entry->run(app, call, os);
  return true;
}

bool handle_invoke(Shell& app, InvokeCall& call, Os& os) {
  return dispatch_call(app, call, os, command_table());
}

std::shared_ptr<const AppState> take_state(Shell& app, InvokeCall& call) {
  auto state = app.app_state();
  if (!state)
    call.respond(make_error(state_not_managed_error(call.command)));
  return state;
}

void reply_nothing(InvokeCall& call) {
  call.respond(nlohmann::ordered_json(nullptr));
}

void reply_outcome(InvokeCall& call, const Result<void>& outcome) {
  if (outcome)
    reply_nothing(call);
  else
    call.respond(make_error(outcome.error()));
}

}  // namespace vesk
