// vesk-game-server: the game server of Vesk Lumo Lumo (see server_options.h).
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "game_http.h"
#include "http_server.h"
#include "secrets.h"
#include "server_options.h"
#include "sqlite_store.h"

namespace {

// Two threads read and write every connection; sixteen run the operations,
// most of which wait on the database (reads in parallel, writes for their
// shared disk flush), so that many are in flight while the I/O threads stay free.
constexpr int kIoThreads = 2;
constexpr int kWorkerThreads = 16;

// Every connection is a descriptor: take all the system allows.
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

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

  GameContext game{**store, GameSettings{options->releases_dir, options->hatch_seconds,
                                         options->trusted_proxies}};
  HttpServerSettings settings;
  settings.host = options->host;
  settings.port = options->port;
  settings.io_threads = kIoThreads;
  settings.worker_threads = kWorkerThreads;
  settings.uncapped_addresses = options->trusted_proxies;
  auto http = HttpServer::bind(
      settings, [&game](const HttpRequest& request) { return answer_game_request(game, request); });
  if (!http) {
    std::cerr << "vesk-game-server: " << http.error() << "\n";
    return 1;
  }
  std::cout << "vesk-game-server: listening on http://" << options->host << ":" << (*http)->port()
            << std::endl;

  HttpServer& server = **http;
  std::thread stopper([&server, stop_signals] {
    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
  });
  stopper.detach();
  server.run();
  return 0;
}
