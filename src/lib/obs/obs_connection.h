// One connection of the browser-source server apart from its socket: the
// limits every connection is held to, what it has received and what it still
// has to send, and the step from a complete request head to the answer's
// bytes. The socket loop (src/linux/obs_http_server.cpp) moves bytes; this
// decides what they mean.
//
//   ObsExchange exchange = start_obs_exchange(Clock::now());
//   take_received_bytes(args, exchange, bytes, Clock::now());
//   if (exchange.phase == ObsPhase::Sending) send(exchange.outgoing, from exchange.sent);
//
// Thread rules: the server thread; an exchange belongs to one connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/runtime/obs_server_args.h"

namespace vesk {

// How long a connection may take to send its request head, to take its
// answer, and to close after it; how many may be open at once (the one
// nearest its deadline gives way to a new one).
inline constexpr std::chrono::milliseconds kObsHeadDeadline{5000};
inline constexpr std::chrono::milliseconds kObsSendDeadline{10000};
inline constexpr std::chrono::milliseconds kObsCloseDeadline{1000};
inline constexpr size_t kObsMaxConnections = 256;

enum class ObsPhase { ReadingHead = 1, Sending, Closing };

struct ObsExchange {
  using Clock = std::chrono::steady_clock;
  ObsPhase phase = ObsPhase::ReadingHead;
  Clock::time_point deadline;
  std::string received;
  std::string outgoing;
  size_t sent = 0;  // bytes of `outgoing` the peer has taken
};

// A new connection, reading its head until the head deadline.
ObsExchange start_obs_exchange(ObsExchange::Clock::time_point now);

// Takes bytes that arrived. Once the head is complete (or cannot be read) the
// answer's bytes are in `outgoing` and the exchange is Sending; while Closing
// the bytes (the rest of a request body) are dropped.
void take_received_bytes(const ObsServerArgs& args, ObsExchange& exchange, std::string_view bytes,
                         ObsExchange::Clock::time_point now);

// The answer is sent: our side closes and the exchange waits for the peer's
// close until the close deadline.
void finish_sending(ObsExchange& exchange, ObsExchange::Clock::time_point now);

}  // namespace vesk
