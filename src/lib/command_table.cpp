// The program's command table: one small function per command that obtains
// its parameters in table order, calls the body and answers the call.
#include <array>

#include "command_args.h"
#include "command_dispatch.h"
#include "hub_window.h"

namespace vesk {
namespace {

void run_open_hub_window(Shell& app, InvokeCall& call, Os&) {
  open_hub_window(app);
  reply_nothing(call);
}

constexpr std::array kCommands{
    CommandEntry{"open_hub_window", CommandRuns::Main, run_open_hub_window},
};

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

}  // namespace vesk
