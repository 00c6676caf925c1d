#include "server_log.h"

#include <cstdio>
#include <string>

namespace vesk::game {

void log_failure(std::string_view what) {
  std::string line = "vesk-game-server: ";
  for (char c : what) {
    // A cause that spans lines stays one line.
    line += (c == '\n' || c == '\r') ? ' ' : c;
  }
  line += '\n';
  // One fwrite per line: stdio locks the stream, so lines never mix.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vesk::game
