// What a text that one user sends shows another: whether it holds
// characters that show nothing or change how the text around them is shown
// (control characters, line breaks, direction overrides and isolates,
// zero-width spaces and joiners, fillers, tags and the like), and whether it
// shows anything at all. The one rule for every such text: pet names (the
// ranking, friends' lists, visits), the greetings and sender labels of mail
// and the messages of visits, which end up in speech bubbles on stream. A
// name with hidden characters could look empty, look like another pet's, or
// turn the public code shown after it in the ranking around.
//
//   if (holds_hidden_characters(message)) return error_reply(400, kVisitMessageHidden);
//   if (!shows_a_visible_character(name)) return error_reply(400, kPetNameBlank);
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

// Whether the text holds a character that is neither blank (white space of
// any width, the no-break spaces, the blank Braille pattern) nor hidden.
bool shows_a_visible_character(std::string_view utf8);

}  // namespace vesk::game
