// Whether a text holds characters that show nothing or change how the text
// around them is shown: control characters, direction overrides and
// isolates, zero-width spaces and joiners, fillers, tags and the like. A
// pet name with one of them could look empty, look like another pet's, or
// turn the public code shown after it in the ranking around.
//
//   if (holds_hidden_characters(name)) return error_reply(400, kBadPetName);
//
// Emoji keep working: a zero-width joiner between two pictographs (family,
// rainbow flag) and the tag sequences of the subdivision flags (England,
// Scotland, Wales) join visible symbols and hide nothing. Variation
// selectors (the U+FE0F of "❤️") pick a glyph and stay allowed.
//
// Pure function over valid UTF-8; any thread.
#pragma once

#include <string_view>

namespace vesk::game {

bool holds_hidden_characters(std::string_view utf8);

}  // namespace vesk::game
