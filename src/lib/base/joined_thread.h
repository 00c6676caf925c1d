// Runs one function on a new named thread with a chosen stack size and waits
// for it. Used once at start-up to build the application context on a thread
// with a large stack while the main thread keeps its default one. Declared
// here, defined by the operating-system layer (vesk_thread_start in src/linux
// and src/win32), which the program links: a stack size is not portable C++.
//
//   auto outcome = run_joined_thread({"worker", 8 << 20}, [] { build(); });
//   if (!outcome) fail(outcome.error());            // thread not started
//   if (*outcome == ThreadOutcome::Failed) ...      // body threw
//
// Thread rules: any thread; the caller waits until the body has returned.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "lib/base/result.h"

namespace vesk {

struct ThreadSpec {
  std::string_view name;
  std::size_t stack_bytes = 0;
};

enum class ThreadOutcome { Completed = 1, Failed };

// Error: the system's text when the thread could not be started.
Result<ThreadOutcome> run_joined_thread(const ThreadSpec& spec, std::function<void()> body);

}  // namespace vesk
