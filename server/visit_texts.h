// The lines pets speak during visits and travels, per category, with the
// version the overlays cache them under.
//
//   if (client_version == kVisitTextsVersion) -> changed false
//
// Constant data; any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace vesk::game {

inline constexpr const char* kVisitTextsVersion = "2026-12-1";

// Category name -> list of lines (placeholders {host}, {guest}, {likes}, {subs}, {message}).
const nlohmann::ordered_json& visit_texts();

}  // namespace vesk::game
