// Where the browser-source server finds the sprite packs and item pictures:
// the shell's resource folder joined with `name` when that path exists,
// otherwise the development fallback (a relative path, resolved against the
// current folder whenever a file below it is opened).
//
//   auto packs = resolve_asset_dir(app, "packs", "../../assets/packs");
//
// Thread rules: main thread (it asks the shell for its resource folder).
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/runtime/shell.h"

namespace vesk {

std::filesystem::path resolve_asset_dir(const Shell& app, std::string_view name,
                                        const std::filesystem::path& fallback);

}  // namespace vesk
