// Fakes of the store, log and autostart interfaces for the core's tests:
// an in-memory credential and autostart store, a host with settable name
// and log share, and a file system that writes real files (plainly, not
// atomically) and can be told to fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "lib/runtime/autostart_store.h"
#include "lib/runtime/credential_store.h"
#include "lib/runtime/file_system.h"
#include "lib/runtime/host_info.h"

namespace vesk::testing {

class FakeCredentialStore : public CredentialStore {
 public:
  std::optional<std::string> read() override { return blob; }
  Result<void> write(std::string_view text) override {
    writes.emplace_back(text);
    if (write_error)
      return make_error(*write_error);
    blob = std::string(text);
    return success();
  }
  void remove() override {
    ++removes;
    blob.reset();
  }

  std::optional<std::string> blob;
  std::optional<std::string> write_error;
  std::vector<std::string> writes;
  int removes = 0;
};

class FakeAutostartStore : public AutostartStore {
 public:
  bool has_value(std::string_view name) override { return values.count(std::string(name)) > 0; }
  Result<void> set_value(std::string_view name, std::string_view data) override {
    if (set_error)
      return make_error(*set_error);
    values[std::string(name)] = std::string(data);
    return success();
  }
  Result<void> delete_value(std::string_view name) override {
    if (open_error)
      return make_error(*open_error);
    values.erase(std::string(name));
    return success();
  }
  Result<std::string> program_path() override {
    if (!path)
      return make_error(path_error);
    return *path;
  }

  std::map<std::string, std::string> values;
  std::optional<std::string> path = std::string("C:\\Program Files\\Vesk Lumo Lumo\\vesk.exe");
  std::string path_error = "path unavailable (os error 5)";
  std::optional<std::string> set_error;
  std::optional<std::string> open_error;
};

class FakeHostInfo : public HostInfo {
 public:
  std::optional<std::string> computer_name() const override { return name; }
  std::optional<std::filesystem::path> log_share_root() const override { return share_root; }

  std::optional<std::string> name = std::string("PC1");
  std::optional<std::filesystem::path> share_root;
};

class FakeFileSystem : public FileSystem {
 public:
  FileRead read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) override {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
      return {FileReadStatus::Missing, {}, {}};
    if (!read_errors.empty()) {
      std::string passing = std::move(read_errors.front());
      read_errors.erase(read_errors.begin());
      return {FileReadStatus::Unreadable, {}, std::move(passing)};
    }
    std::ifstream in(path, std::ios::binary);
    if (!std::filesystem::is_regular_file(status) || !in)
      return {FileReadStatus::Unreadable, {}, "cannot be read"};
    if (std::filesystem::file_size(path, error) > max_bytes)
      return {FileReadStatus::TooLarge, {}, too_large_error(max_bytes)};
    return {FileReadStatus::Read,
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            {}};
  }
  Result<void> create_folders(const std::filesystem::path& folder) override {
    if (folder_error)
      return make_error(*folder_error);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
      return make_error(error.message());
    return success();
  }
  Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) override {
    ++replaces;
    if (replace_error)
      return make_error(*replace_error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
      return make_error("write failed");
    return success();
  }

  void remove_stale_temp_files(const std::filesystem::path&) override { ++temp_cleanups; }

  // The next reads of a file that is there fail with these texts, one each.
  std::vector<std::string> read_errors;
  std::optional<std::string> folder_error;
  std::optional<std::string> replace_error;
  int replaces = 0;
  int temp_cleanups = 0;
};

}  // namespace vesk::testing
