// The browser-source server on Linux: one thread that answers every
// connection from a poll loop over POSIX sockets on 127.0.0.1, one request
// per connection (what each connection's bytes mean is in
// lib/obs/obs_connection.h). A client that connects
// and stays silent, sends its head byte by byte, reads its answer slowly or
// not at all, or sends without end holds only its own connection, only until
// its deadline, and no more than one piece of memory: the state polls of
// every other source are answered meanwhile. A new connection is read at
// once, so a request that has arrived is answered even while clients connect
// and close in a flood; when all places are taken, a connection that only
// stalls gives way to it. When the process has no descriptor left for a new
// connection, the listener rests a moment (the new ones wait in the system's
// queue) while the connections it has are served. The split into bind, serve
// and stop lets tests run it on a free port and stop it again.
//
//   std::thread([args] { run_obs_http_server(args); }).detach();
//
// Thread rules: `serve_obs_http_server` blocks its thread; `stop_obs_http_server`
// may be called from any other thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/base/result.h"
#include "lib/obs/obs_connection.h"
#include "lib/runtime/obs_server_args.h"

namespace vesk {

struct ObsHttpServer {
  ObsServerArgs args;
  std::string address;      // "127.0.0.1:" and the port asked for
  uint16_t bound_port = 0;  // the port listened on (differs when 0 was asked for)
  int listener = -1;
  int wake_read = -1;  // a byte written to wake_write ends the loop
  int wake_write = -1;
  std::atomic<bool> stopping{false};
  ~ObsHttpServer();
};

// Opens the listener. The error is the platform's text for the failure.
Result<std::unique_ptr<ObsHttpServer>> bind_obs_http_server(ObsServerArgs args);

// Answers requests until the server is stopped or waiting fails.
void serve_obs_http_server(ObsHttpServer& server);

// Ends `serve_obs_http_server`, also when it has not started yet.
void stop_obs_http_server(ObsHttpServer& server);

// The thread body: binds, writes "OBS HTTP server start failed on <address>:
// <error>" to standard error when that fails, otherwise serves for good.
void run_obs_http_server(ObsServerArgs args);

}  // namespace vesk
