// Serving one file below the pack or item folder for the browser-source
// server: the rest of the request path is checked by static_file_path, the
// whole file is read afresh and answered with the type of its extension;
// every refusal and every read failure answers 404 "Not found".
//
//   serve_static_file(res, args.packs_dir, "alpha-chibi/egg.png");
//
// Thread rules: the server's worker thread; no shared state.
#pragma once

#include <filesystem>
#include <string_view>

#include <httplib.h>

namespace vesk {

void serve_static_file(httplib::Response& res, const std::filesystem::path& folder,
                       std::string_view rest);

}  // namespace vesk
