#include "server_options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "client_address.h"

namespace vesk::game {

namespace {

std::optional<int64_t> parse_integer(std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::filesystem::path default_db_path(const char* xdg_data_home, const char* home) {
  std::filesystem::path base;
  if (xdg_data_home && *xdg_data_home) {
    base = xdg_data_home;
  } else if (home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = ".";
  }
  return base / "vesk-game-server" / "game.sqlite3";
}

Result<ServerOptions> parse_server_options(int argc, const char* const* argv,
                                           const char* xdg_data_home, const char* home) {
  ServerOptions options;
  options.db = default_db_path(xdg_data_home, home).string();
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      options.show_help = true;
      continue;
    }
    if (i + 1 >= argc) {
      return make_error("Wert fehlt für " + std::string(flag));
    }
    const std::string_view value = argv[++i];
    if (flag == "--host") {
      options.host = value;
    } else if (flag == "--port") {
      auto port = parse_integer(value, 0, 65535);
      if (!port) {
        return make_error("Ungültiger Port: " + std::string(value));
      }
      options.port = static_cast<int>(*port);
    } else if (flag == "--db") {
      options.db = value;
    } else if (flag == "--releases") {
      options.releases_dir = value;
    } else if (flag == "--hatch-seconds") {
      auto seconds = parse_integer(value, 0, 7 * 24 * 3600);
      if (!seconds) {
        return make_error("Ungültige Schlüpfzeit: " + std::string(value));
      }
      options.hatch_seconds = *seconds;
    } else if (flag == "--trusted-proxy") {
      std::string address = canonical_address(value);
      if (address.empty()) {
        return make_error("Ungültige Proxy-Adresse: " + std::string(value));
      }
      options.trusted_proxies.push_back(std::move(address));
    } else {
      return make_error("Unbekannte Option: " + std::string(flag));
    }
  }
  return options;
}

}  // namespace vesk::game
