#include "lib/store/store_file_reader.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/base/json_text.h"
#include "lib/store/diag_log.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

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

// A kept file beside the store file, with when it was kept: its
// modification time, set as it was moved aside (a file kept by an older
// version has the time its content was written, which comes before).
struct KeptFile {
  fs::path path;
  fs::file_time_type kept_at;
  std::pair<int64_t, int> name_order;  // only between files kept at the same time
};

bool kept_earlier(const KeptFile& a, const KeptFile& b) {
  return std::tie(a.kept_at, a.name_order) < std::tie(b.kept_at, b.name_order);
}

// The files kept aside for `file`, all but `just_kept`.
std::vector<KeptFile> earlier_kept_files(const fs::path& file, const fs::path& just_kept) {
  std::string file_name = file.filename().string();
  std::vector<KeptFile> kept;
  for (const auto& entry : entries_in(file.parent_path())) {
    auto order = kept_file_order(entry.filename().string(), file_name);
    if (!order || entry.filename() == just_kept.filename())
      continue;
    std::error_code error;
    auto kept_at = fs::last_write_time(entry, error);
    // One whose time cannot be told is taken for the oldest.
    kept.push_back({entry, error ? fs::file_time_type::min() : kept_at, *order});
  }
  return kept;
}

// Removes the files kept longest ago until the newest kKeptBadStoreFiles
// are left, `just_kept` always among them; what it did, for the log line.
std::string remove_files_kept_longest_ago(const fs::path& file, const fs::path& just_kept) {
  std::vector<KeptFile> earlier = earlier_kept_files(file, just_kept);
  if (earlier.size() < kKeptBadStoreFiles)
    return {};
  std::sort(earlier.begin(), earlier.end(), kept_earlier);
  const size_t surplus = earlier.size() - (kKeptBadStoreFiles - 1);
  std::string removed;
  std::string failed;
  for (size_t i = 0; i < surplus; ++i) {
    std::string name = earlier[i].path.filename().string();
    std::error_code error;
    if (fs::remove(earlier[i].path, error))
      removed += (removed.empty() ? "" : ", ") + name;
    else if (error)
      failed += "; cannot remove " + name + ": " + error.message();
  }
  return (removed.empty() ? "" : "; removed " + removed) + failed;
}

// "<base>" in `folder`, or "<base>-2", "-3", ... after it when that is taken;
// the system's text when a name cannot be looked at (too long, no access).
Result<fs::path> free_kept_name(const fs::path& folder, const std::string& base) {
  constexpr int kMostNames = 1000;
  for (int n = 1; n <= kMostNames; ++n) {
    fs::path name = folder / (n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code error;
    auto status = fs::symlink_status(name, error);
    if (status.type() == fs::file_type::not_found)
      return name;
    if (error)
      return make_error(error.message());
  }
  return make_error("no free name from " + base + " to " + base + "-" + std::to_string(kMostNames));
}

}  // namespace

Result<fs::path> keep_bad_store_file(const fs::path& store_path, std::string_view reason,
                                     int64_t now_seconds, const DiagLogFn& log) {
  constexpr size_t kShownReasonBytes = 200;
  reason = reason.substr(0, kShownReasonBytes);
  const fs::path file = link_target_of(store_path);
  const std::string said =
      "STORE " + file.filename().string() + " cannot be read (" + std::string(reason) + ")";
  auto kept =
      free_kept_name(file.parent_path(), file.filename().string() + std::string(kBadStoreInfix) +
                                             std::to_string(now_seconds));
  std::error_code error;
  if (kept)
    fs::rename(file, *kept, error);
  if (!kept || error) {
    std::string why = kept ? error.message() : kept.error();
    if (log)
      log(said + " and cannot be kept aside: " + why);
    return make_error("cannot be kept aside: " + why);
  }
  // The time it was kept, by which the files kept later are told apart.
  fs::last_write_time(*kept, fs::file_time_type::clock::now(), error);
  std::string removed = remove_files_kept_longest_ago(file, *kept);
  if (log)
    log(said + ", kept as " + kept->filename().string() + removed);
  return kept;
}

namespace {

// Damaged: kept aside, or, when it cannot be, left where it is as a file
// that cannot be read, so that no save writes over it.
StoreFileRead damaged_store_file(const fs::path& store_path, std::string reason,
                                 const DiagLogFn& log) {
  auto kept = keep_bad_store_file(store_path, reason, unix_seconds_now(), log);
  if (!kept)
    return {StoreFileFound::Unreadable, nullptr, reason + "; " + kept.error()};
  return {StoreFileFound::Damaged, nullptr, std::move(reason)};
}

}  // namespace

StoreFileRead read_store_file(const std::filesystem::path& store_path, FileSystem& files,
                              const DiagLogFn& log) {
  FileRead read = files.read_regular_file(store_path, kStoreFileMaxBytes);
  if (read.status == FileReadStatus::Missing)
    return {};
  if (read.status == FileReadStatus::TooLarge)
    return damaged_store_file(store_path, std::move(read.error), log);
  if (read.status == FileReadStatus::Unreadable) {
    // Nothing says the settings in it are damaged: a passing error, or one
    // the user can mend. The file stays exactly where and as it is.
    if (log)
      log("STORE " + store_path.filename().string() + " cannot be read (" + read.error +
          "), left as it is");
    return {StoreFileFound::Unreadable, nullptr, std::move(read.error)};
  }
  auto parsed = parse_json_text(read.bytes);
  if (!parsed)
    return damaged_store_file(store_path, parsed.error(), log);
  return {StoreFileFound::Read, std::move(*parsed), {}};
}

}  // namespace vesk
