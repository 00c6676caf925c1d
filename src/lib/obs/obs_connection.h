// One connection of the browser-source server apart from its socket: the
// limits every connection is held to, what it has received and what it still
// has to send, and the step from a complete request head to the answer's
// bytes. The socket loop (src/linux/obs_http_server.cpp) moves bytes; this
// decides what they mean. A connection holds at most one piece of a file in
// memory, and moves at most one piece either way per turn of the loop, so
// that neither a large file nor a client that sends without end keeps the
// other connections (the streamer's state polls among them) waiting.
//
//   ObsExchange exchange = start_obs_exchange(Clock::now());
//   take_received_bytes(args, exchange, bytes, Clock::now());
//   if (exchange.phase == ObsPhase::Sending) send(exchange.outgoing, from exchange.sent);
//   // all of `outgoing` sent: refill_outgoing(exchange) puts the next piece there
//
// Thread rules: the server thread; an exchange belongs to one connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/obs/obs_request.h"
#include "lib/runtime/obs_server_args.h"

namespace vesk {

// How long a connection may take to send its request head, to take its
// answer, and to close after it; how many may be open at once (when one more
// comes, the one that gives way first is closed, see `gives_way_before`).
inline constexpr std::chrono::milliseconds kObsHeadDeadline{5000};
inline constexpr std::chrono::milliseconds kObsSendDeadline{10000};
inline constexpr std::chrono::milliseconds kObsCloseDeadline{1000};
inline constexpr size_t kObsMaxConnections = 256;

// The most a connection may receive or send in one turn of the loop.
inline constexpr size_t kObsTurnBytes = kObsPieceBytes;
// The most of a request body dropped after the answer while waiting for the
// peer's close; a client that sends more is cut off.
inline constexpr size_t kObsMaxDroppedBytes = 1024 * 1024;

enum class ObsPhase { ReadingHead = 1, Sending, Closing };

struct ObsExchange {
  using Clock = std::chrono::steady_clock;
  ObsPhase phase = ObsPhase::ReadingHead;
  Clock::time_point deadline;
  Clock::time_point last_progress;  // when bytes last moved either way
  std::string received;
  std::string outgoing;  // the head and a body in memory, or the current piece of `file`
  size_t sent = 0;       // bytes of `outgoing` the peer has taken
  FileBody file;         // the rest of a body that stays in its file
  size_t dropped = 0;    // bytes received and dropped while Closing
};

// A new connection, reading its head until the head deadline.
ObsExchange start_obs_exchange(ObsExchange::Clock::time_point now);

enum class ObsKeep { Open = 1, Close };

// Takes bytes that arrived. Once the head is complete (or cannot be read) the
// answer's first bytes are in `outgoing` and the exchange is Sending; while
// Closing the bytes (the rest of a request body) are dropped, and past
// kObsMaxDroppedBytes the connection is to be closed.
ObsKeep take_received_bytes(const ObsServerArgs& args, ObsExchange& exchange,
                            std::string_view bytes, ObsExchange::Clock::time_point now);

// The peer took `bytes` more of `outgoing`.
void note_sent(ObsExchange& exchange, size_t bytes, ObsExchange::Clock::time_point now);

enum class ObsRefill { Piece = 1, AllSent, Broken };

// Once `outgoing` is sent: the next piece of the file body in its place
// (Piece), or nothing more to send (AllSent). Broken when the file ends
// early or cannot be read: the announced length cannot be kept, and the
// connection is to be cut off.
ObsRefill refill_outgoing(ObsExchange& exchange);

// The answer is sent: our side closes and the exchange waits for the peer's
// close until the close deadline.
void finish_sending(ObsExchange& exchange, ObsExchange::Clock::time_point now);

// Which of two connections is closed first when a new one needs the place:
// one that has its whole answer sent and only waits for the peer's close,
// then the one whose bytes moved longest ago (a client that sends nothing or
// reads nothing), so a new request is not pushed out by clients that stall.
bool gives_way_before(const ObsExchange& a, const ObsExchange& b);

}  // namespace vesk
