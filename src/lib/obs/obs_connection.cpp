#include "lib/obs/obs_connection.h"

#include "lib/obs/obs_request.h"
#include "lib/obs/obs_request_head.h"

namespace vesk {
namespace {

// The answer to a complete head: 403 without a body for a Host that is not
// the loopback address, else the route's answer (no body for HEAD).
std::string answer_bytes(const ObsServerArgs& args, const HeadRead& read) {
  switch (read.status) {
    case HeadStatus::Malformed:
      return http_response_bytes(empty_answer(400), BodyPart::Included);
    case HeadStatus::TooLarge:
      return http_response_bytes(empty_answer(431), BodyPart::Included);
    case HeadStatus::Complete:
    case HeadStatus::Incomplete:
      break;
  }
  if (!has_loopback_host(read.head))
    return http_response_bytes(empty_answer(403), BodyPart::Included);
  BodyPart body = read.head.method == "HEAD" ? BodyPart::Left : BodyPart::Included;
  return http_response_bytes(answer_obs_request(args, read.head.target), body);
}

}  // namespace

ObsExchange start_obs_exchange(ObsExchange::Clock::time_point now) {
  ObsExchange exchange;
  exchange.deadline = now + kObsHeadDeadline;
  return exchange;
}

void take_received_bytes(const ObsServerArgs& args, ObsExchange& exchange, std::string_view bytes,
                         ObsExchange::Clock::time_point now) {
  if (exchange.phase != ObsPhase::ReadingHead)
    return;
  exchange.received.append(bytes);
  HeadRead read = read_request_head(exchange.received);
  if (read.status == HeadStatus::Incomplete)
    return;
  exchange.phase = ObsPhase::Sending;
  exchange.outgoing = answer_bytes(args, read);
  exchange.sent = 0;
  exchange.received.clear();
  exchange.deadline = now + kObsSendDeadline;
}

void finish_sending(ObsExchange& exchange, ObsExchange::Clock::time_point now) {
  exchange.phase = ObsPhase::Closing;
  exchange.deadline = now + kObsCloseDeadline;
  exchange.outgoing.clear();
}

}  // namespace vesk
