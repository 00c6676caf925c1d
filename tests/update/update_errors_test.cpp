/*
 * Tests the texts of updater errors and the average-rate rule for downloads. Download status
 * errors name the status and its reason phrase between backticks. Transfer-limit errors, in
 * German, are built from the fields of a TransferLimits value, such as kManifestLimits or
 * kPackageLimits. keeps_average_rate and average_rate_deadline set the time a transfer may take
 * from a grace period plus its bytes over a least rate. A parameterised suite maps ShellExecuteW
 * result codes to their messages.
 */
#include "lib/update/errors.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(DownloadStatusError, names_the_status_and_its_reason_between_backticks) {
  // Each status gets its standard reason phrase; a code without one, such as 599, gets "<unknown
  // status code>".
  EXPECT_EQ(download_status_error(404), "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ(download_status_error(500),
            "`Download request failed with status: 500 Internal Server Error`");
  EXPECT_EQ(download_status_error(599),
            "`Download request failed with status: 599 <unknown status code>`");
}

TEST(TransferLimitErrors, name_the_limit_in_german) {
  // The manifest limit shows as 1 MiB and the package limit as 512 MiB; the odd limit below shows
  // 1000 in bytes.
  EXPECT_EQ(transfer_too_large_error(kManifestLimits),
            "Die Antwort des Update-Servers ist größer als 1 MiB; die Übertragung wurde "
            "abgebrochen.");
  EXPECT_EQ(transfer_too_large_error(kPackageLimits),
            "Die Antwort des Update-Servers ist größer als 512 MiB; die Übertragung wurde "
            "abgebrochen.");
  EXPECT_EQ(transfer_too_slow_error(kPackageLimits),
            "Der Update-Server sendet zu langsam (weniger als 1 kB/s über 30 s); die Übertragung "
            "wurde abgebrochen.");
  EXPECT_EQ(transfer_total_timeout_error(kManifestLimits),
            "Der Update-Server hat nicht innerhalb von 120 s geantwortet.");
  EXPECT_EQ(connect_timeout_error(kPackageLimits),
            "Keine Verbindung zum Update-Server innerhalb von 30 s.");
  EXPECT_EQ(transfer_below_average_rate_error(kPackageLimits),
            "Der Update-Server sendet zu langsam (im Mittel weniger als 16 kB/s); die "
            "Übertragung wurde abgebrochen.");
  TransferLimits odd{1000, std::chrono::seconds(5), 100, std::chrono::seconds(2), std::nullopt,
                     0,    std::chrono::seconds(0)};
  // The text is built from the limits it is given, not fixed per kind.
  EXPECT_EQ(transfer_too_large_error(odd),
            "Die Antwort des Update-Servers ist größer als 1000 Bytes; die Übertragung wurde "
            "abgebrochen.");
}

// The package's least average rate: a grace, then the bytes must keep up, so
// its whole time grows with its size; a stall at any rate above the
// slow-transfer limit is caught as well.
TEST(AverageRate, allows_the_grace_plus_the_size_over_the_rate) {
  using std::chrono::milliseconds;
  // The rate here counts 1024 bytes per kB. For example, 160 KiB at 16 KiB/s takes 10 s, so with
  // the 60 s grace the deadline is 70 s, and 69.999 s still passes.
  TransferLimits limits = kPackageLimits;  // 60 s, then 16 kB/s
  // With nothing received, the grace alone sets the limit: 59.999 s passes and 60 s fails.
  EXPECT_TRUE(keeps_average_rate(limits, milliseconds(59'999), 0));
  EXPECT_FALSE(keeps_average_rate(limits, milliseconds(60'000), 0));
  EXPECT_TRUE(keeps_average_rate(limits, milliseconds(69'999), 160 * 1024));
  EXPECT_FALSE(keeps_average_rate(limits, milliseconds(70'000), 160 * 1024));
  // A 100 MiB package has 6400 s after the grace.
  EXPECT_EQ(average_rate_deadline(limits, 100 * kMiB), milliseconds(6'460'000));
  // 2 kB/s, above the 1 kB/s that counts as stalled, falls behind after
  // about 68.6 s.
  EXPECT_TRUE(keeps_average_rate(limits, milliseconds(68'000), 68 * 2048));
  EXPECT_FALSE(keeps_average_rate(limits, milliseconds(69'000), 69 * 2048));
  // The manifest has its whole-request limit instead.
  EXPECT_EQ(average_rate_deadline(kManifestLimits, 0), std::nullopt);
  EXPECT_TRUE(keeps_average_rate(kManifestLimits, milliseconds(1'000'000), 0));
}

struct ShellExecuteCase {
  intptr_t result;
  std::string text;
};

class ShellExecuteErrorTest : public ::testing::TestWithParam<ShellExecuteCase> {};

TEST_P(ShellExecuteErrorTest, maps_the_result_to_its_text) {
  auto os_text = [](int code) { return "Meldung " + std::to_string(code); };
  // The codes that go through the passed function (2, 3, 5, 8 and 11) get "(os error n)" appended
  // to its text. Code 0 and codes 26 to 32 have fixed texts, and any other code gets the generic
  // "failed with code" message.
  EXPECT_EQ(shell_execute_error_text(GetParam().result, os_text), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Results, ShellExecuteErrorTest,
    ::testing::Values(ShellExecuteCase{0, "the system is out of memory or resources"},
                      ShellExecuteCase{2, "Meldung 2 (os error 2)"},
                      ShellExecuteCase{3, "Meldung 3 (os error 3)"},
                      ShellExecuteCase{5, "Meldung 5 (os error 5)"},
                      ShellExecuteCase{8, "Meldung 8 (os error 8)"},
                      ShellExecuteCase{11, "Meldung 11 (os error 11)"},
                      ShellExecuteCase{26, "a sharing violation occurred"},
                      ShellExecuteCase{27, "no application is associated with the installer"},
                      ShellExecuteCase{31, "no application is associated with the installer"},
                      ShellExecuteCase{28, "the DDE transaction failed"},
                      ShellExecuteCase{29, "the DDE transaction failed"},
                      ShellExecuteCase{30, "the DDE transaction failed"},
                      ShellExecuteCase{32, "the specified DLL was not found"},
                      ShellExecuteCase{1, "ShellExecuteW failed with code 1"},
                      ShellExecuteCase{4, "ShellExecuteW failed with code 4"},
                      ShellExecuteCase{12, "ShellExecuteW failed with code 12"}));

}  // namespace
}  // namespace vesk
