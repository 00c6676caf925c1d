// The browser-source server: cpp-httplib on 127.0.0.1 with a single worker,
// so requests are answered strictly one after another. `run_obs_http_server`
// is the body of the server thread the set-up step starts; the split into
// bind, serve and stop lets tests run it on a free port and stop it again.
//
//   std::thread([args] { run_obs_http_server(args); }).detach();
//
// Thread rules: `serve_obs_http_server` blocks its thread; `stop_obs_http_server`
// may be called from any other thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "obs_server_args.h"
#include "result.h"

namespace httplib {
class Server;
}

namespace vesk {

struct ObsHttpServer {
  ObsServerArgs args;
  std::string address;      // "127.0.0.1:" and the port asked for
  uint16_t bound_port = 0;  // the port listened on (differs when 0 was asked for)
  std::unique_ptr<httplib::Server> server;
  ~ObsHttpServer();
};

// Opens the listener. The error is the platform's text for the failure.
Result<std::unique_ptr<ObsHttpServer>> bind_obs_http_server(ObsServerArgs args);

// Answers requests until the server stops or waiting for the next one fails.
void serve_obs_http_server(ObsHttpServer& server);

// Ends `serve_obs_http_server`; waits up to two seconds for it to have started.
void stop_obs_http_server(ObsHttpServer& server);

// The thread body: binds, writes "OBS HTTP server start failed on <address>:
// <error>" to standard error when that fails, otherwise serves for good.
void run_obs_http_server(ObsServerArgs args);

}  // namespace vesk
