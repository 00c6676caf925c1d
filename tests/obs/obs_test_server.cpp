// The browser-source server for the page tests: serves the given folders on
// 127.0.0.1, prints "listening <port>" once it listens, and pushes every line
// read from standard input as the state document (as update_obs_state does).
// Ends when standard input closes.
//
//   obs_test_server --port 0 --packs tests/fixtures/obs/packs --items tests/fixtures/obs/items
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "lib/obs/obs_state.h"
#include "lib/runtime/app_state.h"
#include "linux/obs_http_server.h"

int main(int argc, char** argv) {
  vesk::ObsServerArgs args{"packs", "items", vesk::make_start_cells().obs_state, 0};
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view flag = argv[i];
    if (flag == "--port")
      args.port = static_cast<uint16_t>(std::stoi(argv[i + 1]));
    else if (flag == "--packs")
      args.packs_dir = argv[i + 1];
    else if (flag == "--items")
      args.items_dir = argv[i + 1];
  }
  vesk::AppState state;
  state.obs_state = args.obs_state;

  auto bound = vesk::bind_obs_http_server(args);
  if (!bound) {
    std::cerr << "bind failed: " << bound.error() << "\n";
    return 1;
  }
  vesk::ObsHttpServer& server = **bound;
  std::thread serving([&server] { vesk::serve_obs_http_server(server); });
  std::cout << "listening " << server.bound_port << std::endl;

  std::string line;
  while (std::getline(std::cin, line))
    vesk::update_obs_state(state, line);

  vesk::stop_obs_http_server(server);
  serving.join();
  return 0;
}
