// Command-line settings of vesk-game-server.
//
//   vesk-game-server [--host 127.0.0.1] [--port 8095] [--db FILE|postgresql://…]
//                    [--releases DIR] [--hatch-seconds N] [--trusted-proxy ADDRESS]...
//
//   auto options = parse_server_options(argc, argv, getenv("XDG_DATA_HOME"), getenv("HOME"));
//
// --port 0 picks a free port (the listening line names it). --db names a
// SQLite file (one server process) or a PostgreSQL database by its address
// (any number of server processes on it; see postgres_store.h). --hatch-seconds
// shortens the egg time for end-to-end tests. --trusted-proxy names a reverse
// proxy in front of the server (repeatable): for requests from it, the
// client's address comes from X-Forwarded-For.
//
// Pure function; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/base/result.h"

namespace vesk::game {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8095;
  std::string db;  // a SQLite file, or a postgresql:// address
  std::filesystem::path releases_dir;
  int64_t hatch_seconds = 180;
  std::vector<std::string> trusted_proxies;  // canonical addresses
  bool show_help = false;
};

inline constexpr const char* kUsage =
    "Aufruf: vesk-game-server [--host ADRESSE] [--port PORT] [--db DATEI|postgresql://…] "
    "[--releases ORDNER] [--hatch-seconds N] [--trusted-proxy ADRESSE]...\n";

// The default database: $XDG_DATA_HOME (else ~/.local/share) + /vesk-game-server/game.sqlite3.
std::filesystem::path default_db_path(const char* xdg_data_home, const char* home);

Result<ServerOptions> parse_server_options(int argc, const char* const* argv,
                                           const char* xdg_data_home, const char* home);

}  // namespace vesk::game
