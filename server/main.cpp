// vesk-game-server: the game server of Vesk Lumo Lumo (see server_options.h).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "game_http.h"
#include "held_back_memory.h"
#include "http_server.h"
#include "secrets.h"
#include "server_options.h"
#include "store_open.h"

int main(int argc, char** argv) {
  using namespace vesk::game;
  auto options =
      parse_server_options(argc, argv, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (!options) {
    std::cerr << "vesk-game-server: " << options.error() << "\n" << kUsage;
    return 2;
  }
  if (options->show_help) {
    std::cout << kUsage;
    return 0;
  }
  if (!init_secrets()) {
    std::cerr << "vesk-game-server: Zufallsgenerator nicht verfügbar\n";
    return 1;
  }
  raise_descriptor_limit();
  // A closed peer or a file-size limit is an error to handle, not a reason to die.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  auto store = open_game_store(options->db);
  if (!store) {
    std::cerr << "vesk-game-server: " << store.error() << "\n";
    return 1;
  }

  const sigset_t stop_signals = block_stop_signals();

  GameContext game{**store, GameSettings{options->releases_dir, options->hatch_seconds,
                                         options->trusted_proxies}};
  HttpServerSettings settings;
  settings.host = options->host;
  settings.port = options->port;
  settings.uncapped_addresses = options->trusted_proxies;
  // The operations mostly wait on the database: reads in parallel, writes
  // for the disk flush they share. Many workers keep reads going while a
  // flush is slow; the two I/O threads are never the ones that wait.
  settings.worker_threads = 64;
  // Out of memory, each request that may be answered at once (on a worker,
  // or refused on an I/O thread) can still run to its end.
  const auto answering = static_cast<size_t>(settings.worker_threads + settings.io_threads);
  if (!hold_back_memory(answering * kHeldBackPerRequestBytes)) {
    std::cerr << "vesk-game-server: kein Speicher für die Reserve\n";
    return 1;
  }
  auto http = HttpServer::bind(
      settings, [&game](const HttpRequest& request) { return answer_game_request(game, request); });
  if (!http) {
    std::cerr << "vesk-game-server: " << http.error() << "\n";
    return 1;
  }
  std::cout << "vesk-game-server: listening on http://" << options->host << ":" << (*http)->port()
            << std::endl;

  serve_until_stop_signal(**http, stop_signals);
  return 0;
}
