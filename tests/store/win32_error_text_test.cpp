#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "fake_os_stores.h"
#include "lib/store/sign_in_credential.h"
#include "win32/win32_credential_store.h"
#include "win32/win32_error_text.h"

namespace vesk {
namespace {

struct HresultCase {
  uint32_t code;
  int32_t hresult;
};

void PrintTo(const HresultCase& c, std::ostream* out) {
  *out << c.code;
}

class HresultFromWin32 : public ::testing::TestWithParam<HresultCase> {};

TEST_P(HresultFromWin32, sets_facility_win32_and_the_failure_bit) {
  EXPECT_EQ(hresult_from_win32(GetParam().code), GetParam().hresult);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HresultFromWin32,
    ::testing::Values(HresultCase{ERROR_ACCESS_DENIED, static_cast<int32_t>(0x80070005u)},
                      HresultCase{ERROR_INVALID_PARAMETER, static_cast<int32_t>(0x80070057u)},
                      HresultCase{ERROR_NOT_FOUND, static_cast<int32_t>(0x80070490u)},
                      HresultCase{0, 0},
                      HresultCase{0x80004005u, static_cast<int32_t>(0x80004005u)}));

TEST(Win32ErrorText, hresult_is_written_as_0x_and_eight_upper_case_digits) {
  EXPECT_EQ(hresult_hex(static_cast<int32_t>(0x8007000Au)), "0x8007000A");
  EXPECT_EQ(hresult_hex(0x1F), "0x0000001F");
}

TEST(Win32ErrorText, message_then_hresult_in_parentheses_without_trailing_white_space) {
  std::string text = hresult_error_text(static_cast<int32_t>(0x80070005u));
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\S.*\S \(0x80070005\))"))) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(Win32ErrorText, an_hresult_without_message_stands_alone) {
  // A customer-defined code: the system's tables have no text for it.
  EXPECT_EQ(hresult_error_text(static_cast<int32_t>(0xA00D1234u)), "0xA00D1234");
}

TEST(Win32ErrorText, os_error_form_for_file_operations) {
  std::string text = os_error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\S.*\S \(os error 2\))"))) << text;
}

TEST(Win32ErrorText, refused_large_blob_reads_as_cred_write_prefix_plus_hresult_text) {
  // Windows refuses generic credential blobs over 2560 bytes with
  // ERROR_INVALID_PARAMETER; Wine accepts them, so the text is built here
  // from that code and passed through the credential logic.
  testing::FakeCredentialStore credentials;
  credentials.write_error = credential_write_error_text(ERROR_INVALID_PARAMETER);
  auto saved = save_auth_store(std::string(2561, 'x'), credentials);
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(std::regex_match(
      saved.error(), std::regex(R"(CredWriteW fehlgeschlagen: (\S.*\S \()?0x80070057\)?)")))
      << saved.error();
  EXPECT_EQ(saved.error(),
            "CredWriteW fehlgeschlagen: " + hresult_error_text(static_cast<int32_t>(0x80070057u)));
}

TEST(Win32ErrorText, utf8_round_trip_and_unpaired_surrogates) {
  std::string text = "J\xC3\xBCrgen \xF0\x9F\x90\xB1";
  EXPECT_EQ(utf8_from_wide(wide_from_utf8(text)), text);
  EXPECT_EQ(wide_from_utf8("\xC3\xBC"), std::wstring(L"\u00fc"));
  std::wstring broken = L"a";
  broken.push_back(static_cast<wchar_t>(0xD800));
  EXPECT_EQ(strict_utf8_from_wide(broken), std::nullopt);
}

}  // namespace
}  // namespace vesk
