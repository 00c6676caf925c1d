#include "lib/obs/obs_request.h"

#include "lib/base/http_reason_phrase.h"
#include "lib/obs/obs_page.h"
#include "lib/obs/obs_route.h"
#include "lib/obs/obs_state.h"
#include "lib/obs/static_files.h"

namespace vesk {

ObsAnswer not_found_answer() {
  return {404, "text/plain; charset=UTF-8", "Not found", false, {}};
}

ObsAnswer empty_answer(int status) {
  return {status, {}, {}, false, {}};
}

ObsAnswer answer_obs_request(const ObsServerArgs& args, std::string_view target) {
  ObsRoute route = choose_obs_route(target);
  switch (route.kind) {
    case ObsRouteKind::State: {
      std::string text =
          args.obs_state ? read_obs_state(*args.obs_state) : std::string(kEmptyObsState);
      return {200, "application/json; charset=utf-8", std::move(text), true, {}};
    }
    case ObsRouteKind::Page:
      return {200, "text/html; charset=utf-8", std::string(obs_page_html()), false, {}};
    case ObsRouteKind::Packs:
      return static_file_answer(args.packs_dir, route.rest);
    case ObsRouteKind::Items:
      return static_file_answer(args.items_dir, route.rest);
    case ObsRouteKind::NotFound:
      break;
  }
  return not_found_answer();
}

std::string http_response_bytes(const ObsAnswer& answer, BodyPart body) {
  std::string_view reason = http_reason_phrase(answer.status);
  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                    std::string(reason.empty() ? "Unknown" : reason) + "\r\n";
  if (!answer.content_type.empty())
    out += "Content-Type: " + answer.content_type + "\r\n";
  if (answer.no_store)
    out += "Cache-Control: no-store\r\n";
  uint64_t length = answer.file.stream ? answer.file.bytes : answer.body.size();
  out += "Content-Length: " + std::to_string(length) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (body == BodyPart::Included)
    out += answer.body;
  return out;
}

}  // namespace vesk
