// Which answer the browser-source server gives for a request target. The
// target is taken exactly as it arrived (no percent-decoding, no case folding,
// no slash or dot normalisation); the path is the target up to the first "?".
// The method plays no part.
//
//   ObsRoute route = choose_obs_route("/packs/alpha-chibi/egg.png?v=2");
//   // route.kind == ObsRouteKind::Packs, route.rest == "alpha-chibi/egg.png"
//
// Thread rules: pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

enum class ObsRouteKind { Page = 1, State, Packs, Items, NotFound };

struct ObsRoute {
  ObsRouteKind kind = ObsRouteKind::NotFound;
  std::string rest;  // Packs and Items: the path after the seven-byte prefix
};

ObsRoute choose_obs_route(std::string_view target);

}  // namespace vesk
