#include "lib/overlay/hit_debug.h"

#include <cmath>

#include "lib/runtime/shell.h"

namespace vesk {
namespace {

nlohmann::json number_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json hit_rect_to_json(const HitRect& r) {
  return nlohmann::json{{"x", number_or_null(r.x)},
                        {"y", number_or_null(r.y)},
                        {"width", number_or_null(r.width)},
                        {"height", number_or_null(r.height)}};
}

nlohmann::json get_hit_debug(Shell& app, const AppState& state, DisplaySystem& display) {
  auto rects = state.hit_rects->get().value_or(std::vector<HitRect>{});
  bool ghost = state.switches[Switch::Ghost]->get().value_or(false);
  std::optional<bool> ignore = state.ignore_cursor->get().value_or(std::nullopt);
  std::optional<double> dpr = state.dpr->get();

  nlohmann::json main_window = nullptr;
  if (app.has_window(kMainWindow)) {
    main_window = nlohmann::json::object();
    auto pos = app.outer_position(kMainWindow);
    main_window["pos"] = pos ? nlohmann::json::array({pos->x, pos->y}) : nlohmann::json(nullptr);
    auto size = app.outer_size(kMainWindow);
    main_window["size"] =
        size ? nlohmann::json::array({size->width, size->height}) : nlohmann::json(nullptr);
    nlohmann::json scale = nullptr;
    if (auto handle = app.native_handle(kMainWindow))
      if (auto dpi = display.window_dpi(*handle))
        scale = *dpi != 0 ? static_cast<double>(*dpi) / 96.0 : 1.0;
    main_window["scale"] = scale;
    nlohmann::json cursor = nullptr;
    if (auto handle = app.native_handle(kMainWindow))
      if (auto point = display.cursor_in_client(*handle))
        cursor =
            nlohmann::json::array({static_cast<double>(point->x), static_cast<double>(point->y)});
    main_window["cursor"] = cursor;
    main_window["dpr"] = dpr ? number_or_null(*dpr) : nlohmann::json(nullptr);
  }

  nlohmann::json out = nlohmann::json::object();
  out["ghost_mode"] = ghost;
  out["ignore_cursor"] = ignore ? nlohmann::json(*ignore) : nlohmann::json(nullptr);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rects)
    list.push_back(hit_rect_to_json(r));
  out["hit_rects"] = std::move(list);
  out["main_window"] = std::move(main_window);
  return out;
}

}  // namespace vesk
