// What the set-up step hands to the browser-source server thread: the two
// folders served under /packs/ and /items/, the shared state-document cell
// and the port. The thread owns the record for its whole life.
//
//   ObsServerArgs args{packs_dir, items_dir, state.obs_state, port};
//   std::thread([args] { run_obs_http_server(args); }).detach();
//
// Thread rules: a plain record; the cell inside follows the cell's rules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "lib/base/cell.h"

namespace vesk {

struct ObsServerArgs {
  std::filesystem::path packs_dir;
  std::filesystem::path items_dir;
  SharedCell<std::string> obs_state;
  uint16_t port = 0;
};

}  // namespace vesk
