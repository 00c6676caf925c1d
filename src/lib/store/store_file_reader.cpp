#include "lib/store/store_file_reader.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>
#include <vector>

#include "lib/base/json_text.h"
#include "lib/store/diag_log.h"

namespace vesk {
namespace {

// The order of a kept file by its name: the seconds, then the number after
// them (1 when there is none); none for names that are not kept files.
std::optional<std::pair<int64_t, int>> kept_file_order(std::string_view name,
                                                       std::string_view file_name) {
  std::string prefix = std::string(file_name) + std::string(kBadStoreInfix);
  if (!name.starts_with(prefix))
    return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  int64_t seconds = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
  if (error != std::errc() || end == rest.data())
    return std::nullopt;
  rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  if (rest.empty())
    return std::pair{seconds, 1};
  int number = 0;
  if (!rest.starts_with("-"))
    return std::nullopt;
  rest.remove_prefix(1);
  auto [number_end, number_error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (number_error != std::errc() || number_end != rest.data() + rest.size())
    return std::nullopt;
  return std::pair{seconds, number};
}

void remove_all_but_newest_kept(const std::filesystem::path& file) {
  std::string file_name = file.filename().string();
  std::vector<std::pair<std::pair<int64_t, int>, std::filesystem::path>> kept;
  for (const auto& entry : entries_in(file.parent_path())) {
    if (auto order = kept_file_order(entry.filename().string(), file_name))
      kept.emplace_back(*order, entry);
  }
  if (kept.size() <= kKeptBadStoreFiles)
    return;
  std::sort(kept.begin(), kept.end());
  for (size_t i = 0; i + kKeptBadStoreFiles < kept.size(); ++i) {
    std::error_code ignored;
    std::filesystem::remove(kept[i].second, ignored);
  }
}

}  // namespace

void keep_bad_store_file(const std::filesystem::path& store_path, std::string_view reason,
                         int64_t now_seconds, const DiagLogFn& log) {
  constexpr size_t kShownReasonBytes = 200;
  reason = reason.substr(0, kShownReasonBytes);
  const std::filesystem::path file = link_target_of(store_path);
  const std::string base =
      file.filename().string() + std::string(kBadStoreInfix) + std::to_string(now_seconds);
  std::filesystem::path kept = file.parent_path() / base;
  std::error_code error;
  for (int n = 2;
       std::filesystem::symlink_status(kept, error).type() != std::filesystem::file_type::not_found;
       ++n)
    kept = file.parent_path() / (base + "-" + std::to_string(n));
  std::filesystem::rename(file, kept, error);
  if (error) {
    if (log)
      log("STORE " + file.filename().string() + " cannot be read (" + std::string(reason) +
          ") and cannot be kept aside: " + error.message());
    return;
  }
  if (log)
    log("STORE " + file.filename().string() + " cannot be read (" + std::string(reason) +
        "), kept as " + kept.filename().string());
  remove_all_but_newest_kept(file);
}

StoreFileRead read_store_file(const std::filesystem::path& store_path, FileSystem& files,
                              const DiagLogFn& log) {
  FileRead read = files.read_regular_file(store_path, kStoreFileMaxBytes);
  if (read.status == FileReadStatus::Missing)
    return {};
  if (read.status == FileReadStatus::TooLarge) {
    keep_bad_store_file(store_path, read.error, unix_seconds_now(), log);
    return {StoreFileFound::Damaged, nullptr, std::move(read.error)};
  }
  if (read.status == FileReadStatus::Unreadable) {
    // Nothing says the settings in it are damaged: a passing error, or one
    // the user can mend. The file stays exactly where and as it is.
    if (log)
      log("STORE " + store_path.filename().string() + " cannot be read (" + read.error +
          "), left as it is");
    return {StoreFileFound::Unreadable, nullptr, std::move(read.error)};
  }
  auto parsed = parse_json_text(read.bytes);
  if (!parsed) {
    keep_bad_store_file(store_path, parsed.error(), unix_seconds_now(), log);
    return {StoreFileFound::Damaged, nullptr, parsed.error()};
  }
  return {StoreFileFound::Read, std::move(*parsed), {}};
}

}  // namespace vesk
