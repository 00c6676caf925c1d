// The private temporary folders the Windows installer start writes packages
// into ("vesk-update-<process>-<ticks>-<try>" below the user's temporary
// folder): making one, removing one whose package was refused, and sweeping
// away what earlier updates left once their installers have run.
//
//   auto dir = make_update_folder(std::nullopt);         // below %TEMP%
//   if (!installer_started) remove_update_folder(*dir);
//   remove_update_leftovers(std::nullopt);               // once, at start
//
// Any thread. Removal never follows a link or junction out of the folder: a
// link is removed itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/base/result.h"

namespace vesk {

inline constexpr std::wstring_view kUpdateFolderPrefix = L"vesk-update-";

// A new folder below `temp_root`, or below the user's temporary folder
// when none is given.
Result<std::wstring> make_update_folder(const std::optional<std::filesystem::path>& temp_root);

// Removes the folder and everything in it, as far as it can; what cannot be
// removed (a file in use) stays.
void remove_update_folder(const std::wstring& folder);

// Removes the update folders below `temp_root` (or the user's temporary
// folder) that earlier runs left. A folder whose installer is still in use
// (an installer that runs on) is left whole for a later start. The Windows
// entry point calls this once at start, before any update can begin.
void remove_update_leftovers(const std::optional<std::filesystem::path>& temp_root);

}  // namespace vesk
