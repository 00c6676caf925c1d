#include "lib/store/sign_in_credential.h"

#include "lib/base/json_text.h"
#include "lib/base/thread_role.h"
#include "lib/store/store_file.h"
#include "lib/store/store_file_reader.h"

namespace vesk {

Result<void> write_auth_credential(CredentialStore& credentials, std::string_view text) {
  auto written = credentials.write(text);
  if (!written)
    return make_error(std::string(kCredWriteFailedPrefix) + written.error());
  return success();
}

Result<void> save_auth_store(const std::optional<std::string>& auth_json,
                             CredentialStore& credentials) {
  debug_require_thread(ThreadRole::InOrder, "save_auth_store");
  if (!auth_json) {
    credentials.remove();
    return success();
  }
  return write_auth_credential(credentials, *auth_json);
}

AuthMove move_leftover_auth(nlohmann::json& root, CredentialStore& credentials) {
  if (!root.is_object())
    return AuthMove::NothingToMove;
  auto auth = root.find("auth");
  if (auth == root.end() || auth->is_null())
    return AuthMove::NothingToMove;
  auto text = compact_json(*auth);
  if (!text || !write_auth_credential(credentials, *text))
    return AuthMove::WriteFailed;
  root.erase(auth);
  return AuthMove::Moved;
}

std::string load_local_store(const AppState& state, CredentialStore& credentials, FileSystem& files,
                             const DiagLogFn& log) {
  debug_require_thread(ThreadRole::InOrder, "load_local_store");
  nlohmann::json root = nlohmann::json::object();
  // A damaged file (also one too large to be read) is left as it is: this
  // command rewrites the file only after a successful move, which needs a
  // file that could be read.
  FileRead read = files.read_regular_file(state.store_path, kStoreFileMaxBytes);
  if (read.status == FileReadStatus::Read) {
    if (auto parsed = parse_json_text(read.bytes))
      root = std::move(*parsed);
  }
  // What the file holds (or that there is none) now reaches the pages, so
  // their next save may replace it.
  if (read.status != FileReadStatus::Unreadable)
    note_store_file_read(state);

  if (move_leftover_auth(root, credentials) == AuthMove::Moved) {
    // The credential now holds the record; a failed rewrite leaves the file
    // as it was, and the next call moves the record again.
    auto text = indented_json(root);
    Result<void> saved =
        text ? files.replace_file(state.store_path, *text) : Result<void>(make_error(text.error()));
    if (!saved)
      log_failed_save(log, state.store_path, saved.error());
  }

  if (auto blob = credentials.read()) {
    // One level less: the record goes inside the reply's object.
    auto auth = parse_json_text(*blob, kJsonDepthLimit - 1);
    if (auth && root.is_object())
      root["auth"] = std::move(*auth);
  }
  // The file's value was read within the limit and the record one level
  // less, so this is written; an empty object is the reply's fallback.
  auto reply = compact_json(root);
  return reply ? std::move(*reply) : std::string("{}");
}

}  // namespace vesk
