// Answers one request of the browser-source server from its raw target:
// the page at "/" and "/obs", the state document at "/obs-state.json", files
// under "/packs/" and "/items/", 404 "Not found" for everything else. The
// method is not looked at. Also the bytes that carry an answer on the wire.
// A file larger than one piece stays on disk and is read a piece at a time
// while it is sent (obs_connection.h), so no answer holds a whole large file.
//
//   ObsAnswer answer = answer_obs_request(args, head.target);
//   send(http_response_bytes(answer, BodyPart::Included));   // then answer.file's pieces
//
// Thread rules: the server thread; takes the `obs_state` cell's lock only to
// copy the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "lib/runtime/obs_server_args.h"

namespace vesk {

// The most of a file that one answer holds in memory at a time: smaller
// files are read whole, larger ones a piece of this size at a time.
inline constexpr size_t kObsPieceBytes = 64 * 1024;

// A body that stays in its file: opened once, its length fixed then.
struct FileBody {
  std::unique_ptr<std::istream> stream;  // none: the body is in memory
  uint64_t bytes = 0;                    // what is left to read of it
};

struct ObsAnswer {
  int status = 200;
  std::string content_type;  // empty: no Content-Type header
  std::string body;          // the whole body, unless `file` holds it
  bool no_store = false;     // "Cache-Control: no-store"
  FileBody file;
};

ObsAnswer answer_obs_request(const ObsServerArgs& args, std::string_view target);

// 404 with "Not found" and the type of a plain text body.
ObsAnswer not_found_answer();

// An answer without type or body: 403 for a foreign Host, 400 and 431 for
// heads that cannot be read.
ObsAnswer empty_answer(int status);

enum class BodyPart { Included = 1, Left };

// Status line, the answer's headers, Content-Length and "Connection: close"
// (one request per connection), then the body held in memory unless it is
// Left (HEAD). A body in `file` follows from there.
std::string http_response_bytes(const ObsAnswer& answer, BodyPart body);

}  // namespace vesk
