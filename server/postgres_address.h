// PostgreSQL addresses given with --db: telling one from a SQLite file, and
// keeping its password out of every text the server writes.
//
//   if (is_postgres_url(db)) {
//     auto password = postgres_url_password(db);  // "" when none
//     log_failure(without_secret(libpq_message, *password));
//   }
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "lib/base/result.h"

namespace vesk::game {

// "postgresql://…" or "postgres://…"; anything else names a SQLite file.
bool is_postgres_url(std::string_view db);

// The password the address holds, "" when it holds none. A malformed
// address gives an error that repeats nothing of it: libpq's own message
// may quote the part it could not read, the password too.
Result<std::string> postgres_url_password(const std::string& url);

// The text with each occurrence of the secret replaced by "***".
std::string without_secret(std::string text, std::string_view secret);

}  // namespace vesk::game
