// The browser-source server: one thread that answers every connection from a
// poll loop on 127.0.0.1, one request per connection. A client that connects
// and stays silent, sends its head byte by byte or reads its answer slowly
// holds only its own connection, and only until its deadline: the state
// polls of every other source are answered meanwhile. The split into bind,
// serve and stop lets tests run it on a free port and stop it again.
//
//   std::thread([args] { run_obs_http_server(args); }).detach();
//
// Thread rules: `serve_obs_http_server` blocks its thread; `stop_obs_http_server`
// may be called from any other thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "obs_server_args.h"
#include "result.h"

namespace vesk {

// How long a connection may take to send its request head, to take its
// answer, and to close after it; how many may be open at once (the one
// nearest its deadline gives way to a new one).
inline constexpr std::chrono::milliseconds kObsHeadDeadline{5000};
inline constexpr std::chrono::milliseconds kObsSendDeadline{10000};
inline constexpr std::chrono::milliseconds kObsCloseDeadline{1000};
inline constexpr size_t kObsMaxConnections = 256;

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
