// The shell's own error texts for calls that never reach a command body.
#include <string>

#include "lib/runtime/shell.h"

namespace vesk {

std::string command_not_found_error(std::string_view command) {
  return "Befehl " + std::string(command) + " nicht gefunden";
}

std::string state_not_managed_error(std::string_view command) {
  return "Befehl " + std::string(command) + ": Zustand `state` (AppState) ist nicht registriert";
}

std::string invalid_argument_error(std::string_view command, std::string_view key,
                                   std::string_view reason) {
  return "Befehl " + std::string(command) + ": ungültiges Argument `" + std::string(key) +
         "`: " + std::string(reason);
}

}  // namespace vesk
