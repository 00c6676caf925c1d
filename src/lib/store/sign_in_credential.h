// The sign-in credential: the pages' sign-in record kept in the operating
// system's credential store instead of the store file. Holds the page
// commands `save_auth_store` and `load_local_store` and the move of a
// sign-in record that an older version left in the store file.
//
//   Result<void> saved = save_auth_store(auth_json, os.credentials);
//   std::string reply = load_local_store(state, os.credentials, os.files, log);
//
// Thread rules: the in-order thread, one command at a time (checked in debug
// builds; thread_role.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/base/diag_log_fn.h"
#include "lib/base/result.h"
#include "lib/runtime/app_state.h"
#include "lib/runtime/credential_store.h"
#include "lib/runtime/file_system.h"

namespace vesk {

inline constexpr std::string_view kCredWriteFailedPrefix = "CredWriteW fehlgeschlagen: ";

// Writes the credential; the error is "CredWriteW fehlgeschlagen: " + cause.
Result<void> write_auth_credential(CredentialStore& credentials, std::string_view text);

// The page command: none deletes the credential, a text replaces it.
Result<void> save_auth_store(const std::optional<std::string>& auth_json,
                             CredentialStore& credentials);

enum class AuthMove { NothingToMove = 1, Moved, WriteFailed };

// When `root` is an object with a member "auth" that is not null, writes that
// member's compact JSON text to the credential store and, on success, removes
// it from `root`. On failure `root` is unchanged.
AuthMove move_leftover_auth(nlohmann::json& root, CredentialStore& credentials);

// The page command: the store file's content, with a left-over "auth" moved
// into the credential store, and "auth" filled from the credential; compact
// JSON text. Never fails; a rewrite of the file that fails is logged.
std::string load_local_store(const AppState& state, CredentialStore& credentials, FileSystem& files,
                             const DiagLogFn& log = {});

}  // namespace vesk
