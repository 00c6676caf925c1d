#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>

#include "fake_os_stores.h"
#include "lib/base/json_text.h"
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

StartupConfig config_from_file_bytes(const std::string& bytes) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  write_file(path, bytes);
  FakeFileSystem files;
  return load_startup_config(path, files, {});
}

// ---- offsetY narrowing --------------------------------------------------

struct OffsetCase {
  const char* json;
  int32_t expected;
};

void PrintTo(const OffsetCase& c, std::ostream* out) {
  *out << c.json;
}

class OffsetNarrowing : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetNarrowing, keeps_low_32_bits_of_64_bit_integers_and_reads_the_rest_as_zero) {
  auto config =
      config_from_file_bytes(std::string(R"({"config":{"offsetY":)") + GetParam().json + "}}");
  EXPECT_EQ(config.offset_y, GetParam().expected) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OffsetNarrowing,
    ::testing::Values(OffsetCase{"-5", -5}, OffsetCase{"4294967297", 1},
                      OffsetCase{"2147483648", INT32_MIN}, OffsetCase{"2147483647", INT32_MAX},
                      OffsetCase{"-2147483649", INT32_MAX}, OffsetCase{"9223372036854775807", -1},
                      OffsetCase{"-9223372036854775808", 0}, OffsetCase{"9223372036854775808", 0},
                      OffsetCase{"18446744073709551615", 0}, OffsetCase{"-9223372036854775809", 0},
                      OffsetCase{"12.5", 0}, OffsetCase{"12.0", 0}, OffsetCase{"1e2", 0},
                      OffsetCase{"\"5\"", 0}, OffsetCase{"null", 0}, OffsetCase{"true", 0},
                      OffsetCase{"[5]", 0}));

// ---- defaults per key and type --------------------------------------------

struct StartupCase {
  const char* name;
  std::string file;
  StartupConfig expected;
};

StartupConfig with(std::function<void(StartupConfig&)> change) {
  StartupConfig config;
  change(config);
  return config;
}

class StartupDefaults : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupDefaults, each_key_takes_only_its_own_json_type) {
  EXPECT_EQ(config_from_file_bytes(GetParam().file), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupDefaults,
    ::testing::Values(
        StartupCase{"empty object", "{}", {}}, StartupCase{"empty file", "", {}},
        StartupCase{"top level list", R"([{"config":{"dockEdge":"top"}}])", {}},
        StartupCase{"config is text", R"({"config":"dockEdge"})", {}},
        StartupCase{"config is null", R"({"config":null})", {}},
        StartupCase{"byte-order mark", "\xEF\xBB\xBF{\"config\":{\"dockEdge\":\"top\"}}", {}},
        StartupCase{"something after the value", R"({"config":{"dockEdge":"top"}} x)", {}},
        StartupCase{"two values", R"({"config":{"dockEdge":"top"}}{})", {}},
        StartupCase{"not utf-8", "{\"config\":{\"dockEdge\":\"t\xFFp\"}}", {}},
        StartupCase{"white space around", " \t\r\n{\"config\":{\"dockEdge\":\"top\"}}\r\n ",
                    with([](auto& c) { c.dock_edge = "top"; })},
        StartupCase{"empty dock edge stays empty", R"({"config":{"dockEdge":""}})",
                    with([](auto& c) { c.dock_edge = ""; })},
        StartupCase{"dock edge untrimmed", R"({"config":{"dockEdge":" top "}})",
                    with([](auto& c) { c.dock_edge = " top "; })},
        StartupCase{"dock edge number", R"({"config":{"dockEdge":1}})", {}},
        StartupCase{"target monitor", R"({"config":{"targetMonitor":"\\\\.\\DISPLAY2"}})",
                    with([](auto& c) { c.target_monitor = "\\\\.\\DISPLAY2"; })},
        StartupCase{"target monitor null", R"({"config":{"targetMonitor":null}})", {}},
        StartupCase{"muted null reads true", R"({"config":{"muted":null}})", {}},
        StartupCase{"muted false", R"({"config":{"muted":false}})",
                    with([](auto& c) { c.switches[Switch::Sound] = true; })},
        StartupCase{"muted as 0", R"({"config":{"muted":0}})", {}},
        StartupCase{"ghost mode 1 is not true", R"({"config":{"ghostMode":1}})", {}},
        StartupCase{"flag as text", R"({"config":{"sleepMode":"true"}})", {}},
        StartupCase{"all set",
                    R"({"config":{"dockEdge":"top","offsetY":12,"targetMonitor":"M2",
                       "ghostMode":true,"sleepMode":true,"walkEnabled":true,"muted":false,
                       "hideGuests":true,"apiBaseUrl":"http://x"},"other":1})",
                    with([](auto& c) {
                      c = StartupConfig{"top", 12, "M2", {}};
                      for (Switch on : {Switch::Ghost, Switch::Walk, Switch::Sleep,
                                        Switch::HideGuests, Switch::Sound})
                        c.switches[on] = true;  // sound on: muted false
                    })},
        StartupCase{"one bad key leaves the others",
                    R"({"config":{"dockEdge":7,"walkEnabled":true}})",
                    with([](auto& c) { c.switches[Switch::Walk] = true; })},
        StartupCase{"duplicate key keeps the last",
                    R"({"config":{"dockEdge":"top","dockEdge":"x"}})",
                    with([](auto& c) { c.dock_edge = "x"; })}),
    case_name<StartupCase>);

TEST(StartupConfigTest, missing_file_gives_every_default) {
  TempFolder folder;
  FakeFileSystem files;
  StartupConfig config = load_startup_config(folder.path() / "run_store.json", files, {});
  // Every switch off: muted reads true, so sound is off too.
  EXPECT_EQ(config, (StartupConfig{"bottom", 0, "primary", PerSwitch<bool>{}}));
}

TEST(StartupConfigTest, store_path_falls_back_to_the_current_folder) {
  EXPECT_EQ(store_path_in(std::nullopt), std::filesystem::path(".") / "run_store.json");
  EXPECT_EQ(store_path_in(std::filesystem::path("data")),
            std::filesystem::path("data") / "run_store.json");
}

// ---- save_config_store: the file's exact bytes ----------------------------

struct BytesCase {
  const char* name;
  const char* config_json;
  const char* file;
};

class StoreFileBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(StoreFileBytes, writes_config_indented_by_two_with_keys_in_byte_order) {
  TempFolder folder;
  StoreTestState test(folder.path() / "app" / "run_store.json");
  FakeCredentialStore credentials;
  FakeFileSystem files;
  auto saved = save_config_store(test.state, GetParam().config_json, credentials, files, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_file(test.state.store_path), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoreFileBytes,
    ::testing::Values(
        BytesCase{"nested", R"({"b":1,"a":{"d":[1,2],"c":"x"},"B":true})",
                  "{\n  \"config\": {\n    \"B\": true,\n    \"a\": {\n      \"c\": \"x\",\n"
                  "      \"d\": [\n        1,\n        2\n      ]\n    },\n    \"b\": 1\n  }\n}"},
        BytesCase{"null", "null", "{\n  \"config\": null\n}"},
        BytesCase{"list", "[1,\"a\"]", "{\n  \"config\": [\n    1,\n    \"a\"\n  ]\n}"},
        BytesCase{"empty object and list", R"({"o":{},"l":[]})",
                  "{\n  \"config\": {\n    \"l\": [],\n    \"o\": {}\n  }\n}"},
        BytesCase{"duplicate key", R"({"a":1,"a":2})", "{\n  \"config\": {\n    \"a\": 2\n  }\n}"},
        BytesCase{"escapes", R"({"s":"q\"b\\c\u0001\u00fc\n\/"})",
                  "{\n  \"config\": {\n    \"s\": \"q\\\"b\\\\c\\u0001\xC3\xBC\\n/\"\n  }\n}"},
        BytesCase{"numbers", R"({"f":0.1,"g":12.0,"i":-3,"u":18446744073709551615})",
                  "{\n  \"config\": {\n    \"f\": 0.1,\n    \"g\": 12.0,\n    \"i\": -3,\n"
                  "    \"u\": 18446744073709551615\n  }\n}"}),
    case_name<BytesCase>);

// ---- save_config_store: flags, items and failures --------------------------

struct SaveConfigFixture : ::testing::Test {
  TempFolder folder;
  StoreTestState test{folder.path() / "app" / "run_store.json", CheckMark::Checked};
  FakeCredentialStore credentials;
  FakeFileSystem files;
  std::vector<std::string> lines;
  DiagLogFn log = [this](std::string_view line) { lines.emplace_back(line); };

  std::vector<bool> cells() const {
    return {*test.state.switches[Switch::Ghost]->get(), *test.state.switches[Switch::Walk]->get(),
            *test.state.switches[Switch::Sleep]->get(), *test.state.switches[Switch::Sound]->get(),
            *test.state.switches[Switch::HideGuests]->get()};
  }
  std::vector<bool> marks() const {
    return {test.ghost->checked() == CheckMark::Checked, test.walk->checked() == CheckMark::Checked,
            test.sleep->checked() == CheckMark::Checked,
            test.sound->checked() == CheckMark::Checked,
            test.hide_guests->checked() == CheckMark::Checked};
  }
};

TEST_F(SaveConfigFixture, applies_the_five_flags_to_items_and_cells_with_sound_as_not_muted) {
  ASSERT_TRUE(save_config_store(test.state,
                                R"({"ghostMode":false,"walkEnabled":false,"sleepMode":false,
                                    "muted":true,"hideGuests":false})",
                                credentials, files, {})
                  .ok());
  EXPECT_EQ(cells(), std::vector<bool>(5, false));
  EXPECT_EQ(marks(), std::vector<bool>(5, false));

  ASSERT_TRUE(save_config_store(test.state, R"({"muted":false})", credentials, files, {}).ok());
  EXPECT_EQ(cells(), (std::vector<bool>{false, false, false, true, false}));
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false, true, false}));
}

TEST_F(SaveConfigFixture, values_that_are_not_true_or_false_change_nothing_but_the_file) {
  ASSERT_TRUE(save_config_store(test.state,
                                R"({"ghostMode":1,"walkEnabled":"false","sleepMode":null,
                                    "muted":[],"dockEdge":"top"})",
                                credentials, files, {})
                  .ok());
  EXPECT_EQ(cells(), std::vector<bool>(5, true));
  EXPECT_EQ(marks(), std::vector<bool>(5, true));
  EXPECT_NE(read_file(test.state.store_path).find("\"ghostMode\": 1"), std::string::npos);
}

TEST_F(SaveConfigFixture, unusable_cell_and_failing_item_are_skipped_and_the_rest_goes_on) {
  EXPECT_THROW(test.state.switches[Switch::Ghost]->with(
                   [](bool&) { throw std::runtime_error("holder died"); }),
               std::runtime_error);
  test.walk->fail_set_checked = true;
  auto saved = save_config_store(test.state, R"({"ghostMode":false,"walkEnabled":false})",
                                 credentials, files, {});
  ASSERT_TRUE(saved.ok());
  EXPECT_FALSE(test.state.switches[Switch::Ghost]->get().has_value());
  EXPECT_EQ(test.ghost->checked(), CheckMark::Unchecked);
  EXPECT_EQ(*test.state.switches[Switch::Walk]->get(),
            false);  // the item failed, the cell is still set
  EXPECT_EQ(test.walk->checked(), CheckMark::Checked);
}

TEST_F(SaveConfigFixture, invalid_json_replies_the_reader_text_and_changes_nothing) {
  auto saved = save_config_store(test.state, "{\n  \"ghostMode\": fals }", credentials, files, {});
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find(" at line 2 column "), std::string::npos) << saved.error();
  EXPECT_EQ(saved.error().find("json.exception"), std::string::npos) << saved.error();
  EXPECT_EQ(cells(), std::vector<bool>(5, true));
  EXPECT_EQ(files.replaces, 0);
  EXPECT_FALSE(std::filesystem::exists(test.state.store_path));

  auto bom = save_config_store(test.state, "\xEF\xBB\xBF{}", credentials, files, {});
  ASSERT_FALSE(bom.ok());
  EXPECT_EQ(bom.error(), "expected value at line 1 column 1");
}

TEST_F(SaveConfigFixture, folder_failure_replies_its_text_after_the_flags_were_applied) {
  files.folder_error = "Zugriff verweigert (os error 5)";
  auto saved = save_config_store(test.state, R"({"ghostMode":false})", credentials, files, log);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Zugriff verweigert (os error 5)");
  EXPECT_FALSE(*test.state.switches[Switch::Ghost]->get());
  EXPECT_EQ(files.replaces, 0);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "STORE run_store.json not saved (Zugriff verweigert (os error 5))"});
}

TEST_F(SaveConfigFixture, write_failure_replies_the_file_system_text) {
  files.replace_error = "Kein Speicherplatz (os error 112)";
  auto saved = save_config_store(test.state, "{}", credentials, files, log);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Kein Speicherplatz (os error 112)");
  EXPECT_EQ(lines, std::vector<std::string>{
                       "STORE run_store.json not saved (Kein Speicherplatz (os error 112))"});
}

// The loader would keep such a file aside as damaged at the next start, and
// the settings before it would be gone.
TEST_F(SaveConfigFixture, settings_larger_than_a_store_file_may_be_are_not_written) {
  ASSERT_TRUE(save_config_store(test.state, R"({"dockEdge":"top"})", credentials, files, log).ok());
  const std::string before = read_file(test.state.store_path);
  const std::string huge =
      R"({"dockEdge":"bottom","notes":")" + std::string(kStoreFileMaxBytes, 'x') + R"("})";
  auto saved = save_config_store(test.state, huge, credentials, files, log);
  ASSERT_FALSE(saved.ok());
  const std::string reply =
      "run_store.json wird nicht gespeichert: die Einstellungen sind größer als 1048576 Bytes";
  EXPECT_EQ(saved.error(), reply);
  EXPECT_EQ(read_file(test.state.store_path), before);
  EXPECT_EQ(load_startup_config(test.state.store_path, files, log).dock_edge, "top");
  EXPECT_EQ(lines, std::vector<std::string>{"STORE run_store.json not saved (" + reply + ")"});
}

// ---- save_config_store and a left-over sign-in record ----------------------

TEST_F(SaveConfigFixture, left_over_auth_is_moved_to_the_credential_store_before_the_rewrite) {
  std::filesystem::create_directories(test.state.store_path.parent_path());
  write_file(test.state.store_path,
             R"({"auth":{"runToken":"t","runId":"r"},"config":{"old":1},"extra":2})");
  ASSERT_TRUE(save_config_store(test.state, R"({"new":1})", credentials, files, {}).ok());
  EXPECT_EQ(credentials.blob, R"({"runId":"r","runToken":"t"})");
  EXPECT_EQ(read_file(test.state.store_path), "{\n  \"config\": {\n    \"new\": 1\n  }\n}");
}

TEST_F(SaveConfigFixture, left_over_auth_stays_in_the_file_when_the_credential_write_fails) {
  std::filesystem::create_directories(test.state.store_path.parent_path());
  write_file(test.state.store_path, R"({"auth":{"runId":"r"},"config":{"old":1}})");
  credentials.write_error = "no keyring";
  ASSERT_TRUE(save_config_store(test.state, R"({"new":1})", credentials, files, {}).ok());
  EXPECT_EQ(
      read_file(test.state.store_path),
      "{\n  \"auth\": {\n    \"runId\": \"r\"\n  },\n  \"config\": {\n    \"new\": 1\n  }\n}");
}

TEST_F(SaveConfigFixture, auth_null_or_an_unreadable_old_file_is_not_carried_over) {
  std::filesystem::create_directories(test.state.store_path.parent_path());
  for (const char* old_file : {R"({"auth":null,"config":{}})", "{not json", R"(["auth"])"}) {
    write_file(test.state.store_path, old_file);
    ASSERT_TRUE(save_config_store(test.state, "{}", credentials, files, {}).ok());
    EXPECT_EQ(read_file(test.state.store_path), "{\n  \"config\": {}\n}") << old_file;
  }
  EXPECT_TRUE(credentials.writes.empty());
}

// ---- a damaged store file is kept, never overwritten -----------------------

struct DamagedCase {
  const char* name;
  std::string file;
  const char* reason;  // the start of the logged cause
};

// A store file in a fresh folder, and the diagnostic lines written.
struct DamagedStoreParts {
  TempFolder folder;
  StoreTestState test{folder.path() / "run_store.json"};
  FakeCredentialStore credentials;
  FakeFileSystem files;
  std::vector<std::string> lines;
  DiagLogFn log = [this](std::string_view line) { lines.emplace_back(line); };
};

class DamagedStoreFile : public ::testing::TestWithParam<DamagedCase>, public DamagedStoreParts {};

TEST_P(DamagedStoreFile, start_gives_defaults_and_keeps_the_file_aside_for_the_next_save) {
  write_file(test.state.store_path, GetParam().file);

  EXPECT_EQ(load_startup_config(test.state.store_path, files, log), StartupConfig{});
  auto names = names_in(folder.path());
  ASSERT_EQ(names.size(), 1u);
  ASSERT_TRUE(names[0].starts_with("run_store.json.bad-")) << names[0];
  EXPECT_EQ(read_file(folder.path() / names[0]), GetParam().file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(std::string("STORE run_store.json cannot be read (") +
                                   GetParam().reason))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with("), kept as " + names[0])) << lines[0];

  ASSERT_TRUE(save_config_store(test.state, R"({"dockEdge":"top"})", credentials, files, log).ok());
  EXPECT_EQ(read_file(folder.path() / names[0]), GetParam().file);
  EXPECT_EQ(lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedStoreFile,
    ::testing::Values(
        DamagedCase{"number out of range", R"({"config":{"offsetY":1e400,"dockEdge":"top"}})",
                    "number overflow parsing '1e400' at line 1 column "},
        DamagedCase{"negative number out of range", "[-1e400]", "number overflow parsing"},
        DamagedCase{"cut off in a long string",
                    "{\"config\":{\"dockEdge\":\"" + std::string(40000, 'a'),
                    "syntax error while parsing value - invalid string"},
        DamagedCase{"blanks then a stray character", std::string(30000, ' ') + "x",
                    "syntax error while parsing value - invalid literal"},
        DamagedCase{"not json", "{not json", "syntax error"},
        DamagedCase{"valid but larger than a store file may be",
                    R"({"config":{"dockEdge":"top","notes":")" +
                        std::string(kStoreFileMaxBytes, 'x') + R"("}})",
                    "more than 1048576 bytes"}),
    case_name<DamagedCase>);

struct DamagedStoreSave : ::testing::Test, DamagedStoreParts {};

TEST_F(DamagedStoreSave, a_save_over_a_damaged_file_keeps_it_aside_first) {
  write_file(test.state.store_path, "{\"config\": {\"dockEdge\": \"top\",");
  ASSERT_TRUE(save_config_store(test.state, "{}", credentials, files, log).ok());
  auto names = names_in(folder.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "run_store.json");
  EXPECT_EQ(read_file(folder.path() / names[1]), "{\"config\": {\"dockEdge\": \"top\",");
  EXPECT_EQ(lines.size(), 1u);
}

TEST(DamagedStoreFile, the_newest_three_are_kept_and_one_second_never_overwrites_another) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  std::vector<std::string> lines;
  DiagLogFn log = [&](std::string_view line) { lines.emplace_back(line); };
  for (int64_t seconds : {1700000009, 1700000100, 1700000100, 1700000100, 1700000200}) {
    write_file(path, "bad " + std::to_string(lines.size()));
    EXPECT_TRUE(keep_bad_store_file(path, "syntax error", seconds, log));
  }
  write_file(folder.path() / "run_store.json.bad-notes.txt", "not a kept file");
  EXPECT_FALSE(keep_bad_store_file(folder.path() / "missing.json", "gone", 1700000300, log));
  EXPECT_EQ(names_in(folder.path()),
            (std::vector<std::string>{
                "run_store.json.bad-1700000100-2", "run_store.json.bad-1700000100-3",
                "run_store.json.bad-1700000200", "run_store.json.bad-notes.txt"}));
  EXPECT_EQ(read_file(folder.path() / "run_store.json.bad-1700000100-3"), "bad 3");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(
      lines[5].starts_with("STORE missing.json cannot be read (gone) and cannot be kept "
                           "aside: "))
      << lines[5];
}

TEST(DamagedStoreFile, a_missing_file_is_no_damage_and_start_clears_interrupted_saves) {
  TempFolder folder;
  FakeFileSystem files;
  std::vector<std::string> lines;
  EXPECT_EQ(load_startup_config(folder.path() / "run_store.json", files,
                                [&](std::string_view line) { lines.emplace_back(line); }),
            StartupConfig{});
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(names_in(folder.path()).empty());
  EXPECT_EQ(files.temp_cleanups, 1);
}

}  // namespace
}  // namespace vesk
