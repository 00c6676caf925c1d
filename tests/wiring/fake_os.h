// Fakes of the operating-system interfaces for the wiring tests, and an `Os`
// over them. Each fake records what it was asked and can be told to fail.
#pragma once

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "autostart_store.h"
#include "credential_store.h"
#include "fake_display.h"
#include "fake_os_stores.h"
#include "file_system.h"
#include "host_info.h"
#include "os.h"

namespace vesk::testing {

class WiringCredentials : public CredentialStore {
 public:
  std::optional<std::string> read() override { return blob; }
  Result<void> write(std::string_view text) override {
    if (fail_write)
      return make_error("Zugriff verweigert");
    blob = std::string(text);
    return success();
  }
  void remove() override { blob.reset(); }
  std::optional<std::string> blob;
  bool fail_write = false;
};

class WiringAutostart : public AutostartStore {
 public:
  bool has_value(std::string_view name) override { return values.count(std::string(name)) > 0; }
  Result<void> set_value(std::string_view name, std::string_view data) override {
    if (fail_write)
      return make_error("Zugriff verweigert (0x80070005)");
    values[std::string(name)] = std::string(data);
    return success();
  }
  Result<void> delete_value(std::string_view name) override {
    if (fail_write)
      return make_error("Zugriff verweigert (0x80070005)");
    values.erase(std::string(name));
    return success();
  }
  Result<std::string> program_path() override { return std::string("/opt/vesk/vesk-lumo-lumo"); }
  std::map<std::string, std::string> values;
  bool fail_write = false;
};

class WiringHost : public HostInfo {
 public:
  std::optional<std::string> computer_name() const override { return "testhost"; }
  std::optional<std::filesystem::path> log_share_root() const override { return std::nullopt; }
};

// The fakes and an `Os` over them; the diagnostic lines are collected. Jobs
// for the in-order thread run at once, or, with `hold_in_order` set, wait in
// `in_order_jobs` until the test runs them.
struct FakeOsParts {
  WiringCredentials credentials;
  FakeFileSystem files;
  WiringAutostart autostart;
  WiringHost host;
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
