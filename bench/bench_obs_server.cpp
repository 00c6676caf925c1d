// Server side of bench_obs_state.sh: serves on 127.0.0.1 at a free port and
// prints "listening <port>". Modes:
//   obs           the browser-source server with a state document of the
//                 size the overlay page sends (about 2 KB)
//   const-single  a bare cpp-httplib handler returning a constant, with one
//                 worker and one request per connection (the server's former
//                 set-up)
//   const-default a bare cpp-httplib handler with the library's defaults
//                 (worker pool, keep-alive) and TCP_NODELAY: the ceiling of
//                 the HTTP layer
// Runs until standard input closes.
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "lib/obs/obs_state.h"
#include "lib/runtime/app_state.h"
#include "linux/obs_http_server.h"

namespace {

std::string sample_state() {
  std::string guests;
  for (int i = 0; i < 3; ++i) {
    if (i)
      guests += ",";
    guests +=
        R"({"run_id":"run-)" + std::to_string(i) +
        R"(","pet_name":"Gast","level":4,"status":"idle","pack_id":"alpha-chibi","color_variant":"alpha-rose","equipped_items":[{"item_id":"santa_hat","x":50,"y":15,"scale":1.05,"rotation":0,"z":12}]})";
  }
  return R"({"status":"idle","raw_status":"alive","pack_id":"alpha-chibi","color_variant":"alpha-violet","pet_name":"Mo","equipped_items":[{"item_id":"santa_hat","x":50,"y":15,"scale":1.05,"rotation":0,"z":12}],"level":7,"facing":"right","trigger":"pat","trigger_seq":12,"suitcase":false,"away":false,"profiles":{"ingame":{"showNameLevel":false,"showGuests":false,"permanentGuests":false,"showMailboxLikes":false,"showMailboxText":false},"chat":{"showNameLevel":true,"showGuests":true,"permanentGuests":false,"showMailboxLikes":true,"showMailboxText":false}},"guests":[)" +
         guests + R"(],"guest_states":[],"permanent_guests":[)" + guests +
         R"(],"guest_bubble":"","guest_trigger":null,"guest_trigger_seq":0,"guest_suitcase":false,"mailbox_seq":3,"mailbox_event":{"kind":"like","sender_label":"Kim","payload":""}})";
}

int run_obs() {
  vesk::AppState state;
  state.obs_state = vesk::make_start_cells().obs_state;
  vesk::update_obs_state(state, sample_state());
  auto bound = vesk::bind_obs_http_server({"packs", "items", state.obs_state, 0});
  if (!bound) {
    std::cerr << bound.error() << "\n";
    return 1;
  }
  std::thread serving([&] { vesk::serve_obs_http_server(**bound); });
  std::cout << "listening " << (*bound)->bound_port << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  vesk::stop_obs_http_server(**bound);
  serving.join();
  return 0;
}

int run_const(bool single) {
  httplib::Server server;
  if (single) {
    server.new_task_queue = [] { return new httplib::ThreadPool(1); };
    server.set_keep_alive_max_count(1);
  } else {
    // Without it, headers and body leave in two writes and each kept-alive
    // request waits for the peer's delayed acknowledgement.
    server.set_tcp_nodelay(true);
  }
  const std::string body = sample_state();
  server.Get("/obs-state.json", [&body](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json; charset=utf-8");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running())
    std::this_thread::yield();
  std::cout << "listening " << port << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.stop();
  serving.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "obs";
  if (mode == "obs")
    return run_obs();
  if (mode == "const-single")
    return run_const(true);
  if (mode == "const-default")
    return run_const(false);
  std::cerr << "usage: bench_obs_server obs|const-single|const-default\n";
  return 2;
}
