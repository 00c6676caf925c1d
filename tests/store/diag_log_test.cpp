#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "fake_os_stores.h"
#include "fake_shell.h"
#include "lib/store/diag_log.h"
#include "temp_folder.h"

namespace vesk {
namespace {

using testing::FakeHostInfo;
using testing::FakeShell;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

struct LineCase {
  int64_t seconds;
  const char* host;
  const char* message;
  const char* line;
};

void PrintTo(const LineCase& c, std::ostream* out) {
  *out << c.seconds << "_" << c.host;
}

class DiagLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(DiagLine, is_seconds_host_and_message_as_given) {
  const auto& c = GetParam();
  EXPECT_EQ(format_diag_line(c.seconds, c.host, c.message), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiagLine,
    ::testing::Values(LineCase{1765630000, "PC1", "hello", "[1765630000] [PC1] hello\n"},
                      LineCase{0, "PC1", "", "[0] [PC1] \n"}, LineCase{5, "", "x", "[5] [] x\n"},
                      LineCase{7, "unknown", "a\nb\r\n", "[7] [unknown] a\\nb\\r\\n\n"},
                      LineCase{8, "B\xC3\x9CRO", "\xC3\xA4 [x]",
                               "[8] [B\xC3\x9CRO] \xC3\xA4 [x]\n"}));

struct EscapeCase {
  const char* name;
  std::string message;
  std::string written;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
  *out << c.name;
}

class DiagLineEscapes : public ::testing::TestWithParam<EscapeCase> {};

// A page's text must not forge a line of its own or steer the terminal that
// shows the log.
TEST_P(DiagLineEscapes, control_characters_and_broken_bytes_stay_inside_the_line) {
  std::string line = format_diag_line(9, "PC1", GetParam().message);
  EXPECT_EQ(line, "[9] [PC1] " + GetParam().written + "\n");
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, DiagLineEscapes,
    ::testing::Values(EscapeCase{"forged_line", "JS: ok\n[1700000000] [PC1] STARTUP v=9",
                                 "JS: ok\\n[1700000000] [PC1] STARTUP v=9"},
                      EscapeCase{"carriage_return_and_tab", "a\rb\tc", "a\\rb\\tc"},
                      EscapeCase{"terminal_escape", "\x1b[2J\x1b]0;title\x07",
                                 "\\x1b[2J\\x1b]0;title\\x07"},
                      EscapeCase{"nul_and_delete", "a\0b\x7f"s, "a\\x00b\\x7f"},
                      EscapeCase{"c1_control",
                                 "a\xC2\x9B"
                                 "31m",
                                 "a\\u009b31m"},
                      EscapeCase{"broken_utf8", "a\xFF\xC3", "a\\xff\\xc3"},
                      EscapeCase{"text_kept", "\xC3\xA4 \xF0\x9F\x90\xB1 \\n [x] \xC2\xA0",
                                 "\xC3\xA4 \xF0\x9F\x90\xB1 \\n [x] \xC2\xA0"}),
    [](const ::testing::TestParamInfo<EscapeCase>& param_info) { return param_info.param.name; });

struct DiagLogFixture : ::testing::Test {
  TempFolder folder;
  FakeShell app;
  FakeHostInfo host;
  std::filesystem::path share_logs = folder.path() / "share" / "Vesk_Lumo_Lumo" / "logs";
  std::filesystem::path local_log = folder.path() / "appdata" / "client.log";

  DiagLogFixture() {
    app.data_dir = folder.path() / "appdata";
    host.share_root = folder.path() / "share";
  }
};

TEST_F(DiagLogFixture, writes_the_same_line_to_the_share_file_and_client_log) {
  int64_t before = unix_seconds_now();
  write_diag_log(&app, host, "STARTUP v=0.1.21 dock=bottom");
  int64_t after = unix_seconds_now();

  std::string local = read_file(local_log);
  EXPECT_EQ(read_file(share_logs / "client_PC1.log"), local);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      local, match, std::regex(R"(\[([0-9]+)\] \[PC1\] STARTUP v=0\.1\.21 dock=bottom\n)")))
      << local;
  int64_t seconds = std::stoll(match[1].str());
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

TEST_F(DiagLogFixture, unknown_and_empty_host_name_the_share_file) {
  host.name.reset();
  write_diag_log(&app, host, "a");
  host.name = "";
  write_diag_log(&app, host, "b");
  EXPECT_NE(read_file(share_logs / "client_unknown.log").find("] [unknown] a\n"),
            std::string::npos);
  EXPECT_NE(read_file(share_logs / "client_.log").find("] [] b\n"), std::string::npos);
  EXPECT_TRUE(std::regex_match(read_file(local_log),
                               std::regex(R"(\[[0-9]+\] \[unknown\] a\n\[[0-9]+\] \[\] b\n)")));
}

TEST_F(DiagLogFixture, appends_to_existing_files_and_recreates_deleted_ones) {
  std::filesystem::create_directories(local_log.parent_path());
  write_file(local_log, "old line\n");
  append_diag_log(app, host, "first\nsecond");
  std::string text = read_file(local_log);
  EXPECT_TRUE(
      std::regex_match(text, std::regex(R"(old line\n\[[0-9]+\] \[PC1\] JS: first\\nsecond\n)")))
      << text;

  std::filesystem::remove(local_log);
  append_diag_log(app, host, "");
  EXPECT_TRUE(std::regex_match(read_file(local_log), std::regex(R"(\[[0-9]+\] \[PC1\] JS: \n)")));
}

TEST_F(DiagLogFixture, without_app_only_the_share_file_is_written) {
  write_diag_log(nullptr, host, "watcher");
  EXPECT_TRUE(std::filesystem::exists(share_logs / "client_PC1.log"));
  EXPECT_FALSE(std::filesystem::exists(local_log));

  app.data_dir.reset();
  write_diag_log(&app, host, "no data folder");
  EXPECT_FALSE(std::filesystem::exists(local_log));
  EXPECT_NE(read_file(share_logs / "client_PC1.log").find("no data folder"), std::string::npos);
}

TEST_F(DiagLogFixture, unset_or_unreachable_share_still_writes_client_log) {
  host.share_root.reset();
  write_diag_log(&app, host, "one");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "share"));

  write_file(folder.path() / "blocked", "a file where the share folder should be");
  host.share_root = folder.path() / "blocked";
  write_diag_log(&app, host, "two");
  EXPECT_TRUE(std::regex_match(read_file(local_log),
                               std::regex(R"(\[[0-9]+\] \[PC1\] one\n\[[0-9]+\] \[PC1\] two\n)")));
}

TEST_F(DiagLogFixture, an_unwritable_client_log_is_ignored) {
  std::filesystem::create_directories(local_log);  // a folder in place of the file
  write_diag_log(&app, host, "still logged on the share");
  EXPECT_NE(read_file(share_logs / "client_PC1.log").find("still logged"), std::string::npos);
}

// One line on standard error: the file's path, the system's cause, and that
// it is said once.
::testing::Matcher<const std::string&> told_once_about(const std::filesystem::path& file) {
  return ::testing::AllOf(
      ::testing::StartsWith("diagnostic log: cannot write " + file.string() + " ("),
      ::testing::HasSubstr(" (os error "),
      ::testing::EndsWith("); its lines are lost while this lasts, and this is said only once\n"),
      ::testing::Truly(
          [](const std::string& text) { return std::count(text.begin(), text.end(), '\n') == 1; }));
}

// The log is where failures are reported; when it cannot be written
// itself, that is said once on standard error for each file, with its path
// and the system's cause, and lines still reach the other file.
TEST_F(DiagLogFixture,
       a_log_file_that_cannot_be_written_is_said_once_and_the_other_still_gets_lines) {
  std::ostringstream said;
  LogWriteFailures failures(said);
  // A file where the data folder should be: client.log cannot be made there.
  write_file(folder.path() / "appdata", "a file where the data folder should be");
  for (const char* line : {"STARTUP", "STORE run_store.json not saved (x)", "JS: hello"})
    write_diag_log(&app, host, 1765630000, line, failures);

  EXPECT_THAT(said.str(), told_once_about(local_log));
  EXPECT_EQ(read_file(share_logs / "client_PC1.log"),
            "[1765630000] [PC1] STARTUP\n[1765630000] [PC1] STORE run_store.json not saved "
            "(x)\n[1765630000] [PC1] JS: hello\n");

  // The share fails too: said once for it as well, and still once for each.
  std::filesystem::remove_all(folder.path() / "share");
  write_file(folder.path() / "share", "a file where the share folder should be");
  write_diag_log(&app, host, 1765630001, "one", failures);
  write_diag_log(&app, host, 1765630002, "two", failures);
  std::string both = said.str();
  ASSERT_EQ(std::count(both.begin(), both.end(), '\n'), 2) << both;
  const std::string share_said = both.substr(both.find('\n') + 1);
  EXPECT_THAT(share_said, told_once_about(share_logs / "client_PC1.log"));
}

TEST_F(DiagLogFixture, a_log_that_is_written_says_nothing) {
  std::ostringstream said;
  LogWriteFailures failures(said);
  write_diag_log(&app, host, 1, "fine", failures);
  write_diag_log(nullptr, host, 2, "fine too", failures);
  EXPECT_EQ(said.str(), "");
  EXPECT_EQ(read_file(local_log), "[1] [PC1] fine\n");
}

}  // namespace
}  // namespace vesk
