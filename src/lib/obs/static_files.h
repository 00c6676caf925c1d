// Serving one file below the pack or item folder for the browser-source
// server: the rest of the request path is checked by static_file_path, the
// file must still lie inside the folder once links are resolved, and it is
// opened afresh and answered with the type of its extension: read whole when
// it fits in one piece, else left open for the connection to read a piece at
// a time (kObsPieceBytes). Every refusal and every open or read failure
// answers 404 "Not found".
//
//   ObsAnswer answer = static_file_answer(args.packs_dir, "alpha-chibi/egg.png");
//
// Thread rules: the server thread; no shared state.
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/obs/obs_request.h"

namespace vesk {

ObsAnswer static_file_answer(const std::filesystem::path& folder, std::string_view rest);

}  // namespace vesk
