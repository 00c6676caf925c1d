// An `Os` over the fakes of the operating-system interfaces
// (fake_os_stores.h, fake_display.h), for the tests of the wiring. Each fake
// records what it was asked and can be told to fail.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fake_display.h"
#include "fake_os_stores.h"
#include "lib/runtime/os.h"

namespace vesk::testing {

// The fakes and an `Os` over them; the diagnostic lines are collected. Jobs
// for the in-order thread run at once, or, with `hold_in_order` set, wait in
// `in_order_jobs` until the test runs them.
struct FakeOsParts {
  FakeCredentialStore credentials;
  FakeFileSystem files;
  FakeAutostartStore autostart;
  FakeHostInfo host;
  FakeDisplaySystem display;
  std::vector<std::string> diag_lines;
  bool hold_in_order = false;
  std::vector<std::function<void()>> in_order_jobs;

  Os os() {
    return Os{credentials,
              files,
              autostart,
              host,
              display,
              [this](const Shell*, std::string_view line) { diag_lines.emplace_back(line); },
              nullptr,
              nullptr,
              nullptr,
              [this](std::function<void()> job) {
                if (hold_in_order)
                  in_order_jobs.push_back(std::move(job));
                else
                  job();
              }};
  }

  // Runs the held jobs in the order they came.
  void run_in_order_jobs() {
    auto jobs = std::move(in_order_jobs);
    in_order_jobs.clear();
    for (auto& job : jobs)
      job();
  }
};

}  // namespace vesk::testing
