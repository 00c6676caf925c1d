#include "lib/obs/obs_connection.h"

#include <algorithm>

#include "lib/obs/obs_request_head.h"

namespace vesk {
namespace {

// The answer to a complete head: 403 without a body for a Host that is not
// the loopback address, else the route's answer (no body for HEAD).
ObsAnswer answer_to(const ObsServerArgs& args, const HeadRead& read, BodyPart& body) {
  body = BodyPart::Included;
  switch (read.status) {
    case HeadStatus::Malformed:
      return empty_answer(400);
    case HeadStatus::TooLarge:
      return empty_answer(431);
    case HeadStatus::Complete:
    case HeadStatus::Incomplete:
      break;
  }
  if (!has_loopback_host(read.head))
    return empty_answer(403);
  if (read.head.method == "HEAD")
    body = BodyPart::Left;
  return answer_obs_request(args, read.head.target);
}

}  // namespace

ObsExchange start_obs_exchange(ObsExchange::Clock::time_point now) {
  ObsExchange exchange;
  exchange.deadline = now + kObsHeadDeadline;
  exchange.last_progress = now;
  return exchange;
}

ObsKeep take_received_bytes(const ObsServerArgs& args, ObsExchange& exchange,
                            std::string_view bytes, ObsExchange::Clock::time_point now) {
  if (!bytes.empty())
    exchange.last_progress = now;
  if (exchange.phase == ObsPhase::Closing) {
    exchange.dropped += bytes.size();
    return exchange.dropped > kObsMaxDroppedBytes ? ObsKeep::Close : ObsKeep::Open;
  }
  if (exchange.phase != ObsPhase::ReadingHead)
    return ObsKeep::Open;
  exchange.received.append(bytes);
  HeadRead read = read_request_head(exchange.received);
  if (read.status == HeadStatus::Incomplete)
    return ObsKeep::Open;
  BodyPart body = BodyPart::Included;
  ObsAnswer answer = answer_to(args, read, body);
  exchange.phase = ObsPhase::Sending;
  exchange.outgoing = http_response_bytes(answer, body);
  exchange.sent = 0;
  if (body == BodyPart::Included)
    exchange.file = std::move(answer.file);
  exchange.received.clear();
  exchange.received.shrink_to_fit();
  exchange.deadline = now + kObsSendDeadline;
  return ObsKeep::Open;
}

void note_sent(ObsExchange& exchange, size_t bytes, ObsExchange::Clock::time_point now) {
  exchange.sent += bytes;
  if (bytes > 0)
    exchange.last_progress = now;
}

ObsRefill refill_outgoing(ObsExchange& exchange) {
  FileBody& file = exchange.file;
  if (!file.stream || file.bytes == 0) {
    file.stream.reset();
    return ObsRefill::AllSent;
  }
  size_t piece = static_cast<size_t>(std::min<uint64_t>(file.bytes, kObsPieceBytes));
  exchange.outgoing.resize(piece);
  exchange.sent = 0;
  file.stream->read(exchange.outgoing.data(), static_cast<std::streamsize>(piece));
  if (file.stream->gcount() != static_cast<std::streamsize>(piece)) {
    file.stream.reset();
    exchange.outgoing.clear();
    return ObsRefill::Broken;
  }
  file.bytes -= piece;
  return ObsRefill::Piece;
}

void finish_sending(ObsExchange& exchange, ObsExchange::Clock::time_point now) {
  exchange.phase = ObsPhase::Closing;
  exchange.deadline = now + kObsCloseDeadline;
  exchange.outgoing.clear();
  exchange.outgoing.shrink_to_fit();
  exchange.file.stream.reset();
}

bool gives_way_before(const ObsExchange& a, const ObsExchange& b) {
  bool a_closing = a.phase == ObsPhase::Closing;
  bool b_closing = b.phase == ObsPhase::Closing;
  if (a_closing != b_closing)
    return a_closing;
  return a.last_progress < b.last_progress;
}

}  // namespace vesk
