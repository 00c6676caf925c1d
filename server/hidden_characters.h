// What a text that one user sends shows another: whether it holds
// characters that show nothing, are no text at all or change how the text
// around them is shown (control characters, line breaks, direction
// overrides and isolates, zero-width spaces and joiners, fillers, tags and
// the other format characters; noncharacters, private-use and unassigned
// code points, which show as a box or as whatever the viewer's font put
// there), or more combining marks on one letter than any writing stacks,
// and whether it shows anything at all. The one rule for every such text:
// pet names (the ranking, friends' lists, visits), the greetings and sender
// labels of mail and the messages of visits, which end up in speech bubbles
// on stream. A name with hidden characters could look empty, look like
// another pet's, or turn the public code shown after it in the ranking
// around; a letter under dozens of marks spills over the bubble.
//
//   if (holds_hidden_characters(message)) return error_reply(400, kVisitMessageHidden);
//   if (!shows_a_visible_character(name)) return error_reply(400, kPetNameBlank);
//   label = visible_or_empty(label);  // nothing visible is no label
//   if (!is_printable_id(item_id)) return make_error(kBadItems);
//
// Emoji keep working: a zero-width joiner between two pictographs (family,
// rainbow flag) and the tag sequences of the subdivision flags (England,
// Scotland, Wales) join visible symbols and hide nothing; code points that
// Unicode keeps for pictographs still to come count as assigned. Variation
// selectors (the U+FE0F of "❤️", the Mongolian free variation selectors)
// pick a glyph and stay allowed. A zero-width non-joiner between two
// letters of the Arabic script or an Indic one keeps them from joining
// (Persian writes it inside words) and stays allowed there; a zero-width
// joiner beside a virama of an Indic script picks a conjunct's form (the
// eyelash ra of Marathi, the ra-phala of Bengali, the rakaransaya and
// yansaya of Sinhala, the old chillu of Malayalam) and stays allowed there.
// Anywhere else they hide.
//
// Pure functions over valid UTF-8; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vesk::game {

bool holds_hidden_characters(std::string_view utf8);

// Whether the text holds a character that shows: one that is neither blank
// (white space of any width, the no-break spaces, the blank Braille
// pattern), nor hidden, nor a combining mark (accents, vowel signs and the
// variation selectors show only on what they follow).
bool shows_a_visible_character(std::string_view utf8);

// The text, or an empty one when it shows no visible character: a sender
// label or a message that shows nothing is none.
std::string visible_or_empty(std::string_view utf8);

// Whether every character of an identifier draws something: no controls,
// format characters (direction marks, joiners), blanks, noncharacters,
// private-use or unassigned code points.
bool is_printable_id(std::string_view utf8);

}  // namespace vesk::game
