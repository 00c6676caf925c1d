// Answers one request of the browser-source server from its raw target:
// the page at "/" and "/obs", the state document at "/obs-state.json", files
// under "/packs/" and "/items/", 404 "Not found" for everything else. The
// method is not looked at.
//
//   answer_obs_request(args, req.target, res);
//
// Thread rules: the server's worker thread; takes the `obs_state` cell's lock
// only to copy the text.
#pragma once

#include <string>
#include <string_view>

#include <httplib.h>

#include "obs_server_args.h"

namespace vesk {

void answer_obs_request(const ObsServerArgs& args, std::string_view target, httplib::Response& res);

// Sets status, body and the one "Content-Type" of an answer. The body goes
// out as it is: never compressed, whatever the client accepts.
void set_answer(httplib::Response& res, int status, std::string body,
                std::string_view content_type);

// 404 with "Not found" and the server's default type for a text body.
void set_not_found(httplib::Response& res);

}  // namespace vesk
