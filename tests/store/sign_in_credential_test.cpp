#include <gtest/gtest.h>

#include <cctype>

#include "fake_os_stores.h"
#include "lib/store/sign_in_credential.h"
#include "store_test_state.h"

namespace vesk {
namespace {

using testing::case_name;
using testing::FakeCredentialStore;
using testing::FakeFileSystem;
using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;
using testing::write_file;

// ---- load_local_store: the auth move in all its cases ---------------------

struct LoadCase {
  const char* name;
  std::optional<std::string> file;  // none: no store file
  std::optional<std::string> credential;
  bool credential_write_fails = false;
  bool rewrite_fails = false;
  std::string reply;
  std::optional<std::string> file_after;  // none: unchanged (or still missing)
  std::optional<std::string> credential_after;
};

class LoadLocalStore : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadLocalStore, moves_left_over_auth_then_fills_auth_from_the_credential) {
  const LoadCase& c = GetParam();
  TempFolder folder;
  StoreTestState test(folder.path() / "run_store.json");
  FakeCredentialStore credentials;
  credentials.blob = c.credential;
  if (c.credential_write_fails)
    credentials.write_error = "keyring locked";
  FakeFileSystem files;
  if (c.rewrite_fails)
    files.replace_error = "disk full (os error 28)";
  if (c.file)
    write_file(test.state.store_path, *c.file);

  std::vector<std::string> lines;
  EXPECT_EQ(load_local_store(test.state, credentials, files,
                             [&](std::string_view line) { lines.emplace_back(line); }),
            c.reply);
  // Only a rewrite that fails is logged.
  EXPECT_EQ(lines, c.rewrite_fails ? std::vector<std::string>{"STORE run_store.json not saved "
                                                              "(disk full (os error 28))"}
                                   : std::vector<std::string>{});

  if (c.file_after) {
    EXPECT_EQ(read_file(test.state.store_path), *c.file_after);
  } else if (c.file) {
    EXPECT_EQ(read_file(test.state.store_path), *c.file);
  } else {
    EXPECT_FALSE(std::filesystem::exists(test.state.store_path));
  }
  EXPECT_EQ(credentials.blob, c.credential_after);
  if (!c.file_after) {
    EXPECT_EQ(files.replaces, c.rewrite_fails ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadLocalStore,
    ::testing::Values(LoadCase{"no file no credential", {}, {}, false, false, "{}", {}, {}},
                      LoadCase{"credential only",
                               {},
                               R"({"runToken":"t","runId":"r"})",
                               false,
                               false,
                               R"({"auth":{"runId":"r","runToken":"t"}})",
                               {},
                               R"({"runToken":"t","runId":"r"})"},
                      LoadCase{"auth object moved",
                               R"({"auth":{"b":1,"a":2}})",
                               {},
                               false,
                               false,
                               R"({"auth":{"a":2,"b":1}})",
                               "{}",
                               R"({"a":2,"b":1})"},
                      LoadCase{"other members kept in byte order",
                               R"({"zeta":1,"auth":{"a":1},"config":{"x":2}})",
                               {},
                               false,
                               false,
                               R"({"auth":{"a":1},"config":{"x":2},"zeta":1})",
                               "{\n  \"config\": {\n    \"x\": 2\n  },\n  \"zeta\": 1\n}",
                               R"({"a":1})"},
                      LoadCase{"auth text becomes a json string",
                               R"({"auth":"tok\"en"})",
                               {},
                               false,
                               false,
                               R"({"auth":"tok\"en"})",
                               "{}",
                               R"("tok\"en")"},
                      LoadCase{"auth null is left alone",
                               R"({"auth":null})",
                               {},
                               false,
                               false,
                               R"({"auth":null})",
                               {},
                               {}},
                      LoadCase{"auth null replaced by credential",
                               R"({"auth":null,"config":1})",
                               R"({"a":1})",
                               false,
                               false,
                               R"({"auth":{"a":1},"config":1})",
                               {},
                               R"({"a":1})"},
                      LoadCase{"move fails keeps file and reply",
                               R"({"auth":{"a":1},"config":{}})",
                               {},
                               true,
                               false,
                               R"({"auth":{"a":1},"config":{}})",
                               {},
                               {}},
                      LoadCase{"move fails but credential wins",
                               R"({"auth":{"old":1}})",
                               R"({"new":1})",
                               true,
                               false,
                               R"({"auth":{"new":1}})",
                               {},
                               R"({"new":1})"},
                      LoadCase{"rewrite fails after the move",
                               R"({"auth":{"a":1},"config":{}})",
                               {},
                               false,
                               true,
                               R"({"auth":{"a":1},"config":{}})",
                               {},
                               R"({"a":1})"},
                      LoadCase{"top level list gets no auth",
                               R"([1,{"auth":2}])",
                               R"({"a":1})",
                               false,
                               false,
                               R"([1,{"auth":2}])",
                               {},
                               R"({"a":1})"},
                      LoadCase{"credential not json",
                               R"({"config":{"a":1}})",
                               "not json",
                               false,
                               false,
                               R"({"config":{"a":1}})",
                               {},
                               "not json"},
                      LoadCase{"credential with a nul byte after the json",
                               R"({"config":{}})",
                               std::string("{}\0x", 4),
                               false,
                               false,
                               R"({"config":{}})",
                               {},
                               std::string("{}\0x", 4)},
                      LoadCase{"credential not utf-8",
                               R"({"config":{}})",
                               "\"\xFF\"",
                               false,
                               false,
                               R"({"config":{}})",
                               {},
                               "\"\xFF\""},
                      LoadCase{"unreadable file counts as empty",
                               "{\"config\":",
                               R"("t")",
                               false,
                               false,
                               R"({"auth":"t"})",
                               {},
                               R"("t")"},
                      LoadCase{"byte-order mark counts as empty",
                               "\xEF\xBB\xBF{\"config\":1}",
                               {},
                               false,
                               false,
                               "{}",
                               {},
                               {}}),
    case_name<LoadCase>);

// ---- save_auth_store --------------------------------------------------------

TEST(SaveAuthStore, text_is_stored_unchecked_and_null_deletes_without_error) {
  FakeCredentialStore credentials;
  ASSERT_TRUE(save_auth_store(std::string("not json at all"), credentials).ok());
  EXPECT_EQ(credentials.blob, "not json at all");

  ASSERT_TRUE(save_auth_store(std::nullopt, credentials).ok());
  EXPECT_FALSE(credentials.blob.has_value());
  ASSERT_TRUE(save_auth_store(std::nullopt, credentials).ok());  // nothing left to delete
  EXPECT_EQ(credentials.removes, 2);
}

TEST(SaveAuthStore, refusal_is_reported_with_the_cred_write_prefix) {
  FakeCredentialStore credentials;
  credentials.write_error = "Falscher Parameter. (0x80070057)";
  auto saved = save_auth_store(std::string(3000, 'x'), credentials);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "CredWriteW fehlgeschlagen: Falscher Parameter. (0x80070057)");
}

}  // namespace
}  // namespace vesk
