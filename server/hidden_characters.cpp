#include "hidden_characters.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vesk::game {

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// The most combining marks one letter may carry. Writing stacks a handful:
// Vietnamese two (a decomposed e with circumflex and tilde), Hebrew with
// points and accents three to five (the shin of "hashamayim" carries
// dagesh, shin dot and qamats), Tibetan three ("sgrub": a letter with two
// subjoined letters and a vowel sign), Burmese five ("shauk", to lessen:
// two medials, two vowel signs and a tone mark on one consonant). Unicode's
// stream-safe limit of 30 lets a letter under 30 accents spill far above
// and below a speech bubble; 8 leaves room for the rarer stacks (Sanskrit
// in Tibetan, phonetic transcription).
constexpr size_t kMostMarksOnOneLetter = 8;

// Characters that show as empty space: Unicode's white space, and the blank
// Braille pattern, which fonts draw as nothing.
constexpr Range kBlank[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0},
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {0x2800, 0x2800}, {0x3000, 0x3000},
};

// Where the pictographs of emoji sequences lie (arrows, technical and
// miscellaneous symbols, dingbats, the emoji planes' blocks).
constexpr Range kPictographs[] = {
    {0x2190, 0x21FF}, {0x2300, 0x23FF}, {0x2600, 0x27BF}, {0x2B00, 0x2BFF}, {0x1F000, 0x1FAFF},
};

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kEmojiStyle = 0xFE0F;
constexpr char32_t kBlackFlag = 0x1F3F4;
constexpr char32_t kTagBase = 0xE0000;
constexpr char32_t kCancelTag = 0xE007F;
// The subdivision flags: a black flag, these letters as tags, a cancel tag.
constexpr std::array<std::string_view, 3> kSubdivisionFlags = {"gbeng", "gbsct", "gbwls"};

// The Indic scripts: a zero-width non-joiner keeps a consonant after a
// virama from forming a conjunct, a zero-width joiner beside a virama asks
// for a conjunct's other form.
constexpr UScriptCode kIndicScripts[] = {
    USCRIPT_DEVANAGARI, USCRIPT_BENGALI, USCRIPT_GURMUKHI, USCRIPT_GUJARATI,  USCRIPT_ORIYA,
    USCRIPT_TAMIL,      USCRIPT_TELUGU,  USCRIPT_KANNADA,  USCRIPT_MALAYALAM, USCRIPT_SINHALA,
};

bool is_indic(UScriptCode script) {
  return std::ranges::find(kIndicScripts, script) != std::end(kIndicScripts);
}

// The scripts whose letters a zero-width non-joiner keeps apart: the Arabic
// script (Persian, Urdu, Kurdish), where it ends a word's joined form inside
// the word, and the Indic ones.
bool keeps_letters_apart(UScriptCode script) {
  return script == USCRIPT_ARABIC || is_indic(script);
}

bool in(std::span<const Range> ranges, char32_t c) {
  for (const Range& range : ranges) {
    if (c >= range.first && c <= range.last) {
      return true;
    }
  }
  return false;
}

// Unicode's combining marks (general category M): accents, vowel signs,
// viramas, and the variation selectors, which pick a glyph. None shows on
// its own.
bool is_combining_mark(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

bool is_letter(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool is_virama(char32_t c) {
  constexpr uint8_t kViramaClass = 9;
  return u_getCombiningClass(static_cast<UChar32>(c)) == kViramaClass;
}

bool has(char32_t c, UProperty property) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

// What is no text to show: controls, line and paragraph separators, format
// characters (direction marks, zero-width characters, tags, the prepended
// concatenation marks that draw nothing or a box over what follows),
// private use, noncharacters and unassigned code points (those Unicode
// keeps for pictographs still to come aside: a newer emoji keyboard writes
// them), and what Unicode says to ignore when shown (fillers, the grapheme
// joiner) but the variation selectors, which pick a glyph.
bool is_no_text(char32_t c) {
  constexpr uint32_t kNoText =
      U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CO_MASK | U_GC_CS_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK;
  const uint32_t category = U_GET_GC_MASK(static_cast<UChar32>(c));
  if ((category & kNoText) != 0) {
    return true;
  }
  if ((category & U_GC_CN_MASK) != 0) {
    return !has(c, UCHAR_EXTENDED_PICTOGRAPHIC) || has(c, UCHAR_NONCHARACTER_CODE_POINT);
  }
  return has(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && !has(c, UCHAR_VARIATION_SELECTOR);
}

UScriptCode script_of(char32_t c) {
  UErrorCode error = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &error);
  return U_SUCCESS(error) ? script : USCRIPT_INVALID_CODE;
}

std::optional<std::u32string> decode(std::string_view utf8) {
  std::u32string text;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + length > utf8.size() || (lead >= 0x80 && lead < 0xC0) || lead > 0xF4) {
      return std::nullopt;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) {
        return std::nullopt;
      }
      c = (c << 6) | (next & 0x3F);
    }
    text.push_back(c);
    i += length;
  }
  return text;
}

// How many code points after a black flag at `flag` spell a subdivision
// flag, cancel tag included; 0 when they do not.
size_t subdivision_tags_after(const std::u32string& text, size_t flag) {
  for (std::string_view letters : kSubdivisionFlags) {
    const size_t cancel = flag + letters.size() + 1;
    if (cancel >= text.size() || text[cancel] != kCancelTag) {
      continue;
    }
    bool spelled = true;
    for (size_t k = 0; spelled && k < letters.size(); ++k) {
      spelled = text[flag + 1 + k] == kTagBase + static_cast<char32_t>(letters[k]);
    }
    if (spelled) {
      return letters.size() + 1;
    }
  }
  return 0;
}

// A joiner between two pictographs (the first may carry the emoji style).
bool joins_pictographs(const std::u32string& text, size_t joiner) {
  if (joiner == 0 || joiner + 1 >= text.size()) {
    return false;
  }
  size_t before = joiner - 1;
  if (text[before] == kEmojiStyle && before > 0) {
    --before;
  }
  return in(kPictographs, text[before]) && in(kPictographs, text[joiner + 1]);
}

// Where the letter lies that the combining marks before `end` sit on; none
// when they sit on nothing.
std::optional<size_t> letter_before(const std::u32string& text, size_t end) {
  size_t before = end;
  while (before > 0 && is_combining_mark(text[before - 1])) {
    --before;
  }
  if (before == 0 || !is_letter(text[before - 1])) {
    return std::nullopt;
  }
  return before - 1;
}

// A non-joiner between two letters of one script that needs it; the letter
// before it may carry combining marks (a virama, a vowel sign).
bool separates_letters(const std::u32string& text, size_t non_joiner) {
  if (non_joiner + 1 >= text.size()) {
    return false;
  }
  const auto left = letter_before(text, non_joiner);
  const char32_t right = text[non_joiner + 1];
  if (!left || !is_letter(right) || script_of(text[*left]) != script_of(right)) {
    return false;
  }
  return keeps_letters_apart(script_of(right));
}

// A joiner right after a virama on a letter (Marathi's eyelash ra, the
// Sinhala rakaransaya of "shri" and yansaya, Malayalam's old chillu at a
// word's end), or between a letter and the virama on it (the Bengali
// ra-phala): letter and virama of one Indic script.
bool joins_at_virama(const std::u32string& text, size_t joiner) {
  std::optional<char32_t> virama;
  if (joiner > 0 && is_virama(text[joiner - 1])) {
    virama = text[joiner - 1];
  } else if (joiner + 1 < text.size() && is_virama(text[joiner + 1])) {
    virama = text[joiner + 1];
  }
  const auto letter = letter_before(text, joiner);
  return virama && letter && is_indic(script_of(*virama)) &&
         script_of(text[*letter]) == script_of(*virama);
}

}  // namespace

bool holds_hidden_characters(std::string_view utf8) {
  const auto text = decode(utf8);
  if (!text) {
    return true;
  }
  // The joiners sit inside a letter's cluster and leave its count of marks.
  size_t marks_on_letter = 0;
  for (size_t i = 0; i < text->size(); ++i) {
    const char32_t c = (*text)[i];
    if (c == kZeroWidthJoiner) {
      if (!joins_pictographs(*text, i) && !joins_at_virama(*text, i)) {
        return true;
      }
    } else if (c == kZeroWidthNonJoiner) {
      if (!separates_letters(*text, i)) {
        return true;
      }
    } else if (is_combining_mark(c)) {
      if (++marks_on_letter > kMostMarksOnOneLetter || is_no_text(c)) {
        return true;
      }
    } else if (is_no_text(c)) {
      return true;
    } else {
      marks_on_letter = 0;
      if (c == kBlackFlag) {
        i += subdivision_tags_after(*text, i);
      }
    }
  }
  return false;
}

bool shows_a_visible_character(std::string_view utf8) {
  const auto text = decode(utf8);
  if (!text) {
    return false;
  }
  for (const char32_t c : *text) {
    if (!in(kBlank, c) && !is_no_text(c) && !is_combining_mark(c)) {
      return true;
    }
  }
  return false;
}

std::string visible_or_empty(std::string_view utf8) {
  return shows_a_visible_character(utf8) ? std::string(utf8) : std::string();
}

bool is_printable_id(std::string_view utf8) {
  const auto text = decode(utf8);
  if (!text) {
    return false;
  }
  return std::ranges::all_of(*text, [](char32_t c) {
    const auto code = static_cast<UChar32>(c);
    return u_isgraph(code) != 0 && (U_GET_GC_MASK(code) & U_GC_CO_MASK) == 0;
  });
}

}  // namespace vesk::game
