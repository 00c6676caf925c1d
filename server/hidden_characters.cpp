#include "hidden_characters.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

namespace vesk::game {

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Control characters, and the default-ignorable code points that hide or
// steer text (variation selectors left out: they only pick a glyph).
constexpr Range kHidden[] = {
    {0x0000, 0x001F},    // C0 controls
    {0x007F, 0x009F},    // DEL, C1 controls
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul fillers
    {0x17B4, 0x17B5},    // Khmer inherent vowels
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x200B, 0x200F},    // zero-width space, non-joiner, joiner; LRM, RLM
    {0x2028, 0x202E},    // line and paragraph separators; embeddings, overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, isolates, deprecated
    {0x3164, 0x3164},    // Hangul filler
    {0xFEFF, 0xFEFF},    // zero-width no-break space
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF0, 0xFFFB},    // interlinear annotation
    {0x13430, 0x1343F},  // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical format controls
    {0xE0000, 0xE00FF},  // tags
    {0xE01F0, 0xE0FFF},  // reserved default-ignorable
};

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

// The scripts whose letters a zero-width non-joiner keeps apart: the Arabic
// script (Persian, Urdu, Kurdish), where it ends a word's joined form inside
// the word, and the Indic scripts, where it keeps a consonant after a virama
// from forming a conjunct.
constexpr UScriptCode kNonJoinerScripts[] = {
    USCRIPT_ARABIC,   USCRIPT_DEVANAGARI, USCRIPT_BENGALI, USCRIPT_GURMUKHI,
    USCRIPT_GUJARATI, USCRIPT_ORIYA,      USCRIPT_TAMIL,   USCRIPT_TELUGU,
    USCRIPT_KANNADA,  USCRIPT_MALAYALAM,  USCRIPT_SINHALA,
};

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

// A non-joiner between two letters of one script that needs it; the letter
// before it may carry combining marks (a virama, a vowel sign).
bool separates_letters(const std::u32string& text, size_t non_joiner) {
  if (non_joiner + 1 >= text.size()) {
    return false;
  }
  size_t before = non_joiner;
  while (before > 0 && is_combining_mark(text[before - 1])) {
    --before;
  }
  if (before == 0) {
    return false;
  }
  const char32_t left = text[before - 1];
  const char32_t right = text[non_joiner + 1];
  if (!is_letter(left) || !is_letter(right) || script_of(left) != script_of(right)) {
    return false;
  }
  return std::ranges::find(kNonJoinerScripts, script_of(left)) != std::end(kNonJoinerScripts);
}

}  // namespace

bool holds_hidden_characters(std::string_view utf8) {
  const auto text = decode(utf8);
  if (!text) {
    return true;
  }
  for (size_t i = 0; i < text->size(); ++i) {
    const char32_t c = (*text)[i];
    if (c == kBlackFlag) {
      i += subdivision_tags_after(*text, i);
    } else if (c == kZeroWidthJoiner && joins_pictographs(*text, i)) {
      continue;
    } else if (c == kZeroWidthNonJoiner && separates_letters(*text, i)) {
      continue;
    } else if (in(kHidden, c)) {
      return true;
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
    if (!in(kBlank, c) && !in(kHidden, c) && !is_combining_mark(c)) {
      return true;
    }
  }
  return false;
}

std::string visible_or_empty(std::string_view utf8) {
  return shows_a_visible_character(utf8) ? std::string(utf8) : std::string();
}

}  // namespace vesk::game
