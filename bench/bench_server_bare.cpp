// A bare handler on the game server's HTTP layer, in a process of its own:
// every request gets {} at once. bench_server_load measures it beside the
// game server, so the difference is what the game itself costs.
//
//   build/linux/bench/bench_server_bare --port 0   (other arguments are ignored)
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "http_server.h"

int main(int argc, char** argv) {
  using namespace vesk::game;
  HttpServerSettings settings;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--port") {
      settings.port = std::atoi(argv[i + 1]);
    }
  }
  raise_descriptor_limit();
  signal(SIGPIPE, SIG_IGN);
  const sigset_t stop_signals = block_stop_signals();
  auto http = HttpServer::bind(settings, [](const HttpRequest&) {
    return HttpResponse{200, "{}", {{"Content-Type", "application/json; charset=utf-8"}}};
  });
  if (!http) {
    std::cerr << "bench_server_bare: " << http.error() << "\n";
    return 1;
  }
  std::cout << "bench_server_bare: listening on http://127.0.0.1:" << (*http)->port() << std::endl;
  serve_until_stop_signal(**http, stop_signals);
  return 0;
}
