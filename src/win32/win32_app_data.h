// The per-user roaming application-data folder (known folder RoamingAppData)
// joined with the application identifier: where the store file and
// `client.log` live. The Windows shell answers `app_data_dir` with it.
//
//   auto dir = roaming_app_data_dir(kAppIdentifier);  // C:\Users\u\AppData\Roaming\<id>
//
// Thread rules: any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk {

// None when the system cannot name the folder.
std::optional<std::filesystem::path> roaming_app_data_dir(std::string_view identifier);

}  // namespace vesk
