#include <gtest/gtest.h>

#include <windows.h>

#include "lib/store/autostart.h"
#include "store_test_state.h"
#include "win32/win32_autostart_store.h"
#include "win32/win32_error_text.h"

namespace vesk {
namespace {

struct RunValue {
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

std::optional<RunValue> read_run_value(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  RunValue value;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    value.bytes.resize(size);
    status = RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

std::vector<BYTE> utf16_with_terminator(const std::wstring& text) {
  auto bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

struct RunKeyFixture : ::testing::Test {
  Win32AutostartStore store;
  RunKeyFixture() { (void)store.delete_value("VeskLumoLumo"); }
  ~RunKeyFixture() override { (void)store.delete_value("VeskLumoLumo"); }
};

TEST_F(RunKeyFixture, set_autostart_writes_the_quoted_program_path_as_reg_sz) {
  testing::StoreTestState test("run_store.json");
  EXPECT_FALSE(get_autostart(store));
  auto on = set_autostart(test.state, store, true);
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_TRUE(get_autostart(store));

  wchar_t module[MAX_PATH * 4] = {};
  DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  ASSERT_GT(length, 0u);
  auto value = read_run_value(L"VeskLumoLumo");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(value->bytes, utf16_with_terminator(L"\"" + std::wstring(module, length) + L"\""));

  ASSERT_TRUE(set_autostart(test.state, store, true).ok());  // twice: same data
  EXPECT_EQ(read_run_value(L"VeskLumoLumo")->bytes, value->bytes);
  auto off = set_autostart(test.state, store, false);
  ASSERT_TRUE(off.ok());
  EXPECT_FALSE(read_run_value(L"VeskLumoLumo").has_value());
  ASSERT_TRUE(set_autostart(test.state, store, false).ok());  // missing value: success
}

TEST_F(RunKeyFixture, non_ascii_data_is_stored_unchanged_in_utf16) {
  ASSERT_TRUE(store.set_value("VeskLumoLumo", "\"C:\\Users\\J\xC3\xBCrgen\\vesk.exe\"").ok());
  EXPECT_EQ(read_run_value(L"VeskLumoLumo")->bytes,
            utf16_with_terminator(L"\"C:\\Users\\J\u00fcrgen\\vesk.exe\""));
}

TEST_F(RunKeyFixture, a_value_of_another_type_counts_as_present) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const wchar_t data[] = L"%TEMP%\\x";
  ASSERT_EQ(RegSetValueExW(key, L"VeskLumoLumo", 0, REG_EXPAND_SZ,
                           reinterpret_cast<const BYTE*>(data), sizeof data),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(is_autostart_enabled(store, kAutostartValueName));
}

TEST_F(RunKeyFixture, program_path_is_the_running_exe) {
  auto path = store.program_path();
  ASSERT_TRUE(path.ok());
  EXPECT_TRUE(path->ends_with("win32_store_tests.exe")) << *path;
}

}  // namespace
}  // namespace vesk
