#include "postgres_address.h"

#include <libpq-fe.h>

#include <cstring>

namespace vesk::game {

bool is_postgres_url(std::string_view db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

Result<std::string> postgres_url_password(const std::string& url) {
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &message);
  if (!options) {
    PQfreemem(message);
    return make_error(
        "Ungültige PostgreSQL-Adresse (das Format ist postgresql://BENUTZER@HOST/DATENBANK)");
  }
  std::string password;
  for (const PQconninfoOption* option = options; option->keyword; ++option) {
    if (std::strcmp(option->keyword, "password") == 0 && option->val) {
      password = option->val;
    }
  }
  PQconninfoFree(options);
  return password;
}

std::string without_secret(std::string text, std::string_view secret) {
  if (secret.empty()) {
    return text;
  }
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
    text.replace(at, secret.size(), "***");
  }
  return text;
}

}  // namespace vesk::game
