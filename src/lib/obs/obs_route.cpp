#include "lib/obs/obs_route.h"

namespace vesk {

ObsRoute choose_obs_route(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  if (path == "/" || path == "/obs")
    return {ObsRouteKind::Page, {}};
  if (path == "/obs-state.json")
    return {ObsRouteKind::State, {}};
  if (path.starts_with("/packs/"))
    return {ObsRouteKind::Packs, std::string(path.substr(7))};
  if (path.starts_with("/items/"))
    return {ObsRouteKind::Items, std::string(path.substr(7))};
  return {ObsRouteKind::NotFound, {}};
}

}  // namespace vesk
