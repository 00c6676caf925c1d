#include "visit_texts.h"

namespace vesk::game {

const nlohmann::ordered_json& visit_texts() {
  static const nlohmann::ordered_json texts = {
      {"arrivals",
       {"Hey {host}! {guest} ist angekommen! 🧳", "Klopf klopf, {host}! {guest} ist da! 👋"}},
      {"host_greetings",
       {"Schön dass du da bist, {guest}! 💬", "Willkommen, {guest}! Mach es dir gemütlich! ☕"}},
      {"guest_custom_message", {"💬 „{message}“"}},
      {"guest_smalltalk",
       {"Schicker Desktop hier! ✨", "Gemütlich hier bei dir, {host}!", "Was streamst du heute?"}},
      {"guest_likes",
       {"Hier sind +{likes} Likes für dich! ♥", "+{likes} Likes als Gastgeschenk! ♥"}},
      {"guest_subs", {"Überraschungs-Abo dagelassen! ★🎉", "{subs} Abo für dich, {host}! ★"}},
      {"host_subs", {"WOW, danke für das Abo, {guest}! ★", "Ein Abo! Danke, {guest}! 🎉"}},
      {"guest_no_subs_bye", {"Viel Spaß noch! ♥", "Bis bald, {host}! ♥"}},
      {"host_no_subs_bye",
       {"Danke für den Besuch! Schönen Reisebonus noch! ✨", "Komm bald wieder, {guest}! ✨"}},
      {"departures", {"Koffer wieder geschnappt – bis bald! 🧳👋", "Tschüss, {host}! 🧳"}},
      {"guest_pat_reactions", {"Hehe, danke! ♥", "Das kitzelt! ✨"}},
      {"outbound_departures",
       {"Koffer gepackt – bis gleich, bin bei {guest}! 🧳✈️",
        "Ab zu {guest}! Bis später! 🧳"}},
      {"outbound_returns",
       {"Zurück vom Ausflug zu {guest}! 🧳 Reisebonus wartet im Briefkasten! ✨",
        "Wieder da! Bei {guest} war es toll! ✨"}},
  };
  return texts;
}

}  // namespace vesk::game
