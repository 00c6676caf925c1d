// AutostartStore on Windows: values under the current user's
// Software\Microsoft\Windows\CurrentVersion\Run key, written as REG_SZ.
//
//   Win32AutostartStore store;
//   bool on = store.has_value("VeskLumoLumo");
//
// Thread rules: any thread.
#pragma once

#include "lib/runtime/autostart_store.h"

namespace vesk {

inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class Win32AutostartStore : public AutostartStore {
 public:
  bool has_value(std::string_view name) override;
  Result<void> set_value(std::string_view name, std::string_view data) override;
  Result<void> delete_value(std::string_view name) override;
  Result<std::string> program_path() override;
};

}  // namespace vesk
