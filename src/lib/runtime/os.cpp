#include "lib/runtime/os.h"

#include <utility>

namespace vesk {

DiagLogFn diag_log_for(const Shell& app, const Os& os) {
  return [&app, &os](std::string_view line) {
    if (os.write_diag_log)
      os.write_diag_log(&app, line);
  };
}

void run_in_order(const Os& os, std::function<void()> job) {
  if (os.run_in_order)
    os.run_in_order(std::move(job));
  else
    job();
}

}  // namespace vesk
