// Answers one request of the browser-source server from its raw target:
// the page at "/" and "/obs", the state document at "/obs-state.json", files
// under "/packs/" and "/items/", 404 "Not found" for everything else. The
// method is not looked at. Also the bytes that carry an answer on the wire.
//
//   ObsAnswer answer = answer_obs_request(args, head.target);
//   send(http_response_bytes(answer, BodyPart::Included));
//
// Thread rules: the server thread; takes the `obs_state` cell's lock only to
// copy the text.
#pragma once

#include <string>
#include <string_view>

#include "lib/runtime/obs_server_args.h"

namespace vesk {

struct ObsAnswer {
  int status = 200;
  std::string content_type;  // empty: no Content-Type header
  std::string body;
  bool no_store = false;  // "Cache-Control: no-store"
};

ObsAnswer answer_obs_request(const ObsServerArgs& args, std::string_view target);

// 404 with "Not found" and the type of a plain text body.
ObsAnswer not_found_answer();

// An answer without type or body: 403 for a foreign Host, 400 and 431 for
// heads that cannot be read.
ObsAnswer empty_answer(int status);

enum class BodyPart { Included = 1, Left };

// Status line, the answer's headers, Content-Length and "Connection: close"
// (one request per connection), then the body unless it is Left (HEAD).
std::string http_response_bytes(const ObsAnswer& answer, BodyPart body);

}  // namespace vesk
