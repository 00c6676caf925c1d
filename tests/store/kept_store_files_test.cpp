// Damaged store files kept aside: which kept files stay (the three kept last,
// told by when they were kept and never by the seconds in their names, the
// file just kept always among them), what the diagnostic line says, and a
// damaged file that cannot be moved aside, which no save may write over.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_os_stores.h"
#include "lib/store/store_file.h"
#include "lib/store/store_file_reader.h"
#include "store_test_state.h"

namespace vesk {
namespace {

using testing::case_name;
using testing::FakeCredentialStore;
using testing::FakeFileSystem;
using testing::names_in;
using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;
using testing::write_file;

namespace fs = std::filesystem;

// A file kept before the test's one: its name after "run_store.json.bad-",
// and how many minutes ago it was kept (below 0: by a clock that was ahead).
struct KeptBefore {
  const char* suffix;
  int minutes_ago;
};

struct KeepCase {
  const char* name;
  std::vector<KeptBefore> before;
  int64_t now_seconds;
  std::vector<std::string> left;  // the suffixes of the kept files afterwards
  std::string said;               // the line's end after "(syntax error)"
};

void PrintTo(const KeepCase& c, std::ostream* out) {
  *out << c.name;
}

class KeptStoreFiles : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeptStoreFiles, the_three_kept_last_stay_and_the_line_says_what_happened) {
  TempFolder folder;
  const fs::path path = folder.path() / "run_store.json";
  const std::string prefix = "run_store.json.bad-";
  for (const KeptBefore& kept : GetParam().before) {
    const fs::path file = folder.path() / (prefix + kept.suffix);
    write_file(file, std::string("kept ") + kept.suffix);
    fs::last_write_time(file,
                        fs::file_time_type::clock::now() - std::chrono::minutes(kept.minutes_ago));
  }
  write_file(path, "{\"config\":");
  std::vector<std::string> lines;

  auto kept = keep_bad_store_file(path, "syntax error", GetParam().now_seconds,
                                  [&](std::string_view line) { lines.emplace_back(line); });

  ASSERT_TRUE(kept) << kept.error();
  std::vector<std::string> left;
  for (const std::string& suffix : GetParam().left)
    left.push_back(prefix + suffix);
  EXPECT_EQ(names_in(folder.path()), left);
  EXPECT_EQ(read_file(*kept), "{\"config\":");
  EXPECT_EQ(lines, std::vector<std::string>{"STORE run_store.json cannot be read (syntax error)" +
                                            GetParam().said});
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptStoreFiles,
    ::testing::Values(
        KeepCase{"a clock that was ahead named the earlier ones later",
                 {{"1797346547", 30}, {"1797346600", 20}, {"1797346700", 10}},
                 1760000000,
                 {"1760000000", "1797346600", "1797346700"},
                 ", kept as run_store.json.bad-1760000000; removed run_store.json.bad-1797346547"},
        KeepCase{"earlier ones kept while the clock was ahead",
                 {{"1797346547", -10}, {"1797346600", -20}, {"1797346700", -30}},
                 1760000000,
                 {"1760000000", "1797346600", "1797346700"},
                 ", kept as run_store.json.bad-1760000000; removed run_store.json.bad-1797346547"},
        KeepCase{"ranked by when they were kept, not by their names",
                 {{"1700000300", 30}, {"1700000100", 10}, {"1700000200", 20}},
                 1700000400,
                 {"1700000100", "1700000200", "1700000400"},
                 ", kept as run_store.json.bad-1700000400; removed run_store.json.bad-1700000300"},
        KeepCase{"two kept before: nothing is removed",
                 {{"1700000100", 20}, {"1700000200", 10}},
                 1700000400,
                 {"1700000100", "1700000200", "1700000400"},
                 ", kept as run_store.json.bad-1700000400"},
        KeepCase{"more than three kept before: all but the two kept last go, oldest first",
                 {{"1700000100", 40}, {"1700000200", 30}, {"1700000300", 20}, {"1700000350", 10}},
                 1700000400,
                 {"1700000300", "1700000350", "1700000400"},
                 ", kept as run_store.json.bad-1700000400; removed run_store.json.bad-1700000100, "
                 "run_store.json.bad-1700000200"},
        KeepCase{"the same second takes the next free number",
                 {{"1700000400", 2}, {"1700000400-2", 1}},
                 1700000400,
                 {"1700000400", "1700000400-2", "1700000400-3"},
                 ", kept as run_store.json.bad-1700000400-3"}),
    case_name<KeepCase>);

#ifndef _WIN32
// (Windows limits the whole path to fewer characters than one name may have
// here, so the file could not be made there.)
TEST(KeptStoreFiles, a_damaged_file_that_cannot_be_kept_aside_is_left_and_never_written_over) {
  TempFolder folder;
  // The name is allowed; with ".bad-" and the seconds it is too long.
  StoreTestState test{folder.path() / (std::string(245, 'r') + ".json")};
  const std::string damaged = "{\"config\":{\"dockEdge\":\"top\",";
  write_file(test.state.store_path, damaged);
  FakeCredentialStore credentials;
  FakeFileSystem files;
  std::vector<std::string> lines;
  DiagLogFn log = [&](std::string_view line) { lines.emplace_back(line); };

  StoreFileRead read = read_store_file(test.state.store_path, files, log);
  EXPECT_EQ(read.found, StoreFileFound::Unreadable);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(") and cannot be kept aside: File name too long")) << lines[0];
  EXPECT_TRUE(read.error.ends_with("; cannot be kept aside: File name too long")) << read.error;

  auto saved = save_config_store(test.state, R"({"dockEdge":"left"})", credentials, files, log);
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with(kStoreKeptPrefix)) << saved.error();
  EXPECT_EQ(names_in(folder.path()),
            std::vector<std::string>{test.state.store_path.filename().string()});
  EXPECT_EQ(read_file(test.state.store_path), damaged);
}
#endif

}  // namespace
}  // namespace vesk
