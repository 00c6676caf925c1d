// Texts as users of many languages write them, and texts that are no text,
// for the tests of every text others see: pet names
// (run_operations_test.cpp), greetings, sender labels and visit messages
// (visit_operations_test.cpp). Each fits every one of them: at most 32
// characters.
//
//   for (const auto& [what, text] : kRealWords) { SCOPED_TRACE(what); ... }
//
// Constants only.
#pragma once

#include <string>

namespace vesk::testing {

struct ShownTextCase {
  const char* what;
  std::string text;
};

// One letter under `count` combining marks, above and below by turns.
inline std::string letter_under_marks(size_t count) {
  std::string text = "a";
  for (size_t i = 0; i < count; ++i) {
    text += i % 2 == 0 ? "\u0301" : "\u0316";
  }
  return text;
}

// Words that need a joiner or a non-joiner, emoji sequences, and letters
// under the most marks their writing stacks: each is kept as typed.
inline const ShownTextCase kRealWords[] = {
    {"Marathi darya, its eyelash ra a joiner after the virama",
     "\u0926\u0930\u094D\u200D\u092F\u093E"},
    {"Bengali RAB, its ra-phala a joiner before the virama",
     "\u09B0\u200D\u09CD\u09AF\u09BE\u09AC"},
    {"Sinhala shri, its rakaransaya a joiner after the virama", "\u0DC1\u0DCA\u200D\u0DBB\u0DD3"},
    {"Sinhala kya, its yansaya a joiner after the virama", "\u0D9A\u0DCA\u200D\u0DBA"},
    {"Malayalam avan, the old chillu at the word's end", "\u0D05\u0D35\u0D28\u0D4D\u200D"},
    {"Malayalam ente, the old chillu inside the word", "\u0D0E\u0D28\u0D4D\u200D\u0D31\u0D46"},
    {"Hindi ksha as a half form, a joiner after the virama", "\u0915\u094D\u200D\u0937"},
    {"Persian mikhaham, a non-joiner inside the word",
     "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"},
    {"Hindi ksha without its conjunct, a non-joiner after the virama", "\u0915\u094D\u200C\u0937"},
    {"Vietnamese Nguyen decomposed, two marks on a letter", "Nguye\u0302\u0303n"},
    {"Hebrew hashamayim with points and an accent, three marks",
     "\u05D4\u05B7\u05E9\u05B8\u05BC\u05C1\u05DE\u05B7\u0596\u05D9"
     "\u05B4\u05DD"},
    {"Tibetan sgrub, three marks", "\u0F56\u0F66\u0F92\u0FB2\u0F74\u0F56\u0F66"},
    {"Burmese shauk (to lessen), five marks", "\u101C\u103B\u103E\u1031\u102C\u1037"},
    {"Vedic Sanskrit agnim ile with its accents",
     "\u0905\u0952\u0917\u094D\u0928\u093F\u092E\u0940\u0951"
     "\u0933\u0947"},
    {"a letter under eight marks", letter_under_marks(8)},
    {"keycap", "#\uFE0F\u20E3 1\uFE0F\u20E3"},
    {"skin tone", "\U0001F44D\U0001F3FD"},
    {"flag of Germany", "\U0001F1E9\U0001F1EA"},
    {"handshake with skin tones", "\U0001FAF1\U0001F3FB\u200D\U0001FAF2\U0001F3FC"},
    {"an emoji of a later Unicode (face with bags under eyes)", "\U0001FAE9"},
    {"flag of Wales", "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F"},
};

// Code points that are no text to show, and letters piled under marks:
// each refused wherever others would see it.
inline const ShownTextCase kNoText[] = {
    {"noncharacter U+FFFF", "Lu\uFFFFmo"},
    {"noncharacter U+FDD0", "Lu\uFDD0mo"},
    {"noncharacter U+FFFE", "Lu\uFFFEmo"},
    {"noncharacter U+10FFFF", "Lumo\U0010FFFF"},
    {"private use U+E000", "Lu\uE000mo"},
    {"private use U+100000", "Lumo\U00100000"},
    {"Arabic number sign", "\u0600\u0661\u0662\u0663"},
    {"Arabic end of ayah", "\u06DD\u0661\u0662"},
    {"Syriac abbreviation mark", "\u070F\u0710\u0712"},
    {"Kaithi number sign", "\U000110BD\u0967\u0968"},
    {"Arabic pound mark above", "\u0890\u0661"},
    {"unassigned U+0378", "Lu\u0378mo"},
    {"a letter under nine marks", letter_under_marks(9)},
    {"a letter under 31 marks", letter_under_marks(31)},
    {"joiner between Latin letters", "Lu\u200Dmo"},
    {"joiner after a virama on nothing", "\u094D\u200D\u0937"},
    {"joiner between a Latin letter and a virama", "a\u200D\u094D\u0937"},
    {"joiner after a virama of another script", "\u0915\u09CD\u200D\u0937"},
    {"two joiners after a virama", "\u0915\u094D\u200D\u200D\u0937"},
    {"joiner after an Arabic letter", "\u0645\u200D\u06CC"},
};

}  // namespace vesk::testing
