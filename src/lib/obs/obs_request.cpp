#include "obs_request.h"

#include <cstring>

#include "obs_page.h"
#include "obs_route.h"
#include "obs_state.h"
#include "static_files.h"

namespace vesk {

void set_answer(httplib::Response& res, int status, std::string body,
                std::string_view content_type) {
  res.status = status;
  res.headers.erase("Content-Type");
  // A body given through a content provider of known length is sent as it
  // is; a plain body would be compressed for clients that accept it.
  auto shared = std::make_shared<std::string>(std::move(body));
  if (shared->empty()) {
    res.body.clear();
    res.set_header("Content-Type", std::string(content_type));
    return;
  }
  res.set_content_provider(shared->size(), std::string(content_type),
                           [shared](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(shared->data() + offset, length);
                           });
}

void set_not_found(httplib::Response& res) {
  set_answer(res, 404, "Not found", "text/plain; charset=UTF-8");
}

void answer_obs_request(const ObsServerArgs& args, std::string_view target,
                        httplib::Response& res) {
  ObsRoute route = choose_obs_route(target);
  switch (route.kind) {
    case ObsRouteKind::State: {
      std::string text =
          args.obs_state ? read_obs_state(*args.obs_state) : std::string(kEmptyObsState);
      set_answer(res, 200, std::move(text), "application/json; charset=utf-8");
      res.set_header("Cache-Control", "no-store");
      return;
    }
    case ObsRouteKind::Page:
      set_answer(res, 200, std::string(obs_page_html()), "text/html; charset=utf-8");
      return;
    case ObsRouteKind::Packs:
      serve_static_file(res, args.packs_dir, route.rest);
      return;
    case ObsRouteKind::Items:
      serve_static_file(res, args.items_dir, route.rest);
      return;
    case ObsRouteKind::NotFound:
      break;
  }
  set_not_found(res);
}

}  // namespace vesk
