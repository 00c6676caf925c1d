// vesk-game-server: the game server of Vesk Lumo Lumo (see server_options.h).
#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "http_layer.h"
#include "secrets.h"
#include "server_options.h"
#include "sqlite_store.h"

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
  auto store = SqliteStore::open(options->db_path);
  if (!store) {
    std::cerr << "vesk-game-server: " << store.error() << "\n";
    return 1;
  }

  // SIGINT and SIGTERM stop the server from a thread of their own.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  GameContext game{**store, GameSettings{options->releases_dir, options->hatch_seconds}};
  httplib::Server http;
  install_game_api(http, game);
  int port = options->port;
  if (port == 0) {
    port = http.bind_to_any_port(options->host);
  } else if (!http.bind_to_port(options->host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::cerr << "vesk-game-server: Adresse " << options->host << ":" << options->port
              << " kann nicht geöffnet werden\n";
    return 1;
  }
  std::cout << "vesk-game-server: listening on http://" << options->host << ":" << port
            << std::endl;

  std::thread stopper([&http, stop_signals] {
    int received = 0;
    sigwait(&stop_signals, &received);
    http.stop();
  });
  stopper.detach();
  const bool clean = http.listen_after_bind();
  return clean ? 0 : 1;
}
