// The German error texts of the game server; the pages show them unchanged.
//
//   return error_reply(401, kInvalidToken);
//
// Constants only.
#pragma once

namespace vesk::game {

inline constexpr const char* kMissingToken = "Anmeldung fehlt: kein Token übermittelt.";
inline constexpr const char* kInvalidToken = "Ungültiges Token – bitte neu anmelden.";
inline constexpr const char* kRunEnded = "Dieser Run wurde beendet.";
inline constexpr const char* kPetAway = "Dein Pet ist noch unterwegs.";
inline constexpr const char* kVisitCooldown = "Besuchs-Cooldown aktiv – bitte warten.";
inline constexpr const char* kTooManyRequests = "Zu viele Anfragen – bitte kurz warten.";
inline constexpr const char* kBadJson = "Ungültige Anfrage: der Inhalt ist kein JSON-Objekt.";
inline constexpr const char* kBodyTooLarge = "Ungültige Anfrage: der Inhalt ist zu groß.";
inline constexpr const char* kBodyTooComplex =
    "Ungültige Anfrage: der Inhalt ist zu tief verschachtelt oder hat zu viele Einträge.";
inline constexpr const char* kBadRequest = "Ungültige Anfrage.";
inline constexpr const char* kUnknownPath = "Unbekannte Adresse.";
inline constexpr const char* kMethodNotAllowed = "Diese Methode ist hier nicht erlaubt.";
inline constexpr const char* kInternalError =
    "Interner Serverfehler – bitte später erneut versuchen.";
inline constexpr const char* kServerBusy =
    "Der Server ist gerade überlastet – bitte später erneut versuchen.";
inline constexpr const char* kDatabaseUnreachable =
    "Datenbank nicht erreichbar – bitte später erneut versuchen.";
inline constexpr const char* kBadActionType =
    "Unbekannte Aktion: erlaubt sind \"pat\", \"like\" und \"sub\".";
inline constexpr const char* kBadActionId =
    "Ungültige Aktions-ID: erwartet werden Ziffern, ein Bindestrich und fünf Zeichen aus 0-9 "
    "und a-z.";
inline constexpr const char* kBadPetName = "Der Name muss ein Text mit höchstens 32 Zeichen sein.";
inline constexpr const char* kPetNameHidden =
    "Der Name darf keine unsichtbaren Zeichen oder Steuerzeichen enthalten.";
inline constexpr const char* kPetNameBlank = "Der Name braucht mindestens ein sichtbares Zeichen.";
inline constexpr const char* kBadItems = "Ungültige Item-Liste.";
inline constexpr const char* kItemPositionOutOfRange =
    "Ungültige Item-Liste: x und y müssen zwischen 5 und 95 liegen.";
inline constexpr const char* kItemScaleOutOfRange =
    "Ungültige Item-Liste: scale muss zwischen 0,25 und 1,5 liegen.";
inline constexpr const char* kItemRotationOutOfRange =
    "Ungültige Item-Liste: rotation muss zwischen -180 und 180 liegen.";
inline constexpr const char* kItemLayerOutOfRange =
    "Ungültige Item-Liste: z muss eine ganze Zahl von 0 bis 25 sein.";
inline constexpr const char* kBadRecoverySecret = "Wiederherstellungs-Code fehlt.";
inline constexpr const char* kUnknownRecoverySecret =
    "Kein Run zu diesem Wiederherstellungs-Code gefunden.";
inline constexpr const char* kBadPrivacy = "Ungültige Privatsphäre-Einstellungen.";
inline constexpr const char* kBadCodeTarget =
    "Unbekannter Code: erlaubt sind \"pub\" und \"friend\".";
inline constexpr const char* kPubCodeNotFound = "Kein Pet mit diesem öffentlichen Code gefunden.";
inline constexpr const char* kBadMailboxKind =
    "Unbekannte Briefkasten-Art: erlaubt sind \"like\" und \"greeting\".";
inline constexpr const char* kBadMailboxText = "Gruß oder Absender zu lang.";
inline constexpr const char* kMailboxTextHidden =
    "Gruß und Absender dürfen keine unsichtbaren Zeichen oder Steuerzeichen enthalten.";
inline constexpr const char* kMailboxPaused = "Dieser Briefkasten ist pausiert.";
inline constexpr const char* kMailboxLikesOnly = "Dieser Briefkasten nimmt nur Likes an.";
inline constexpr const char* kMailboxFull = "Dieser Briefkasten ist voll.";
inline constexpr const char* kOwnMailboxFull =
    "Dein Briefkasten ist voll – hol zuerst deine Post ab.";
inline constexpr const char* kBadFriendCode = "Ungültiger Freundes-Code (FRD-XXXX-XXXX).";
inline constexpr const char* kFriendCodeNotFound = "Kein Pet mit diesem Freundes-Code gefunden.";
inline constexpr const char* kOwnFriendCode = "Das ist dein eigener Freundes-Code.";
inline constexpr const char* kTooManyFriends = "Freundesliste ist voll.";
inline constexpr const char* kFriendNotFound = "Dieser Freund ist nicht in deiner Liste.";
inline constexpr const char* kNoFriends = "Du hast noch keine Freunde verbunden.";
inline constexpr const char* kBadVisit = "Ungültige Besuchsanfrage.";
inline constexpr const char* kBadDurationPreset = "Unbekannte Besuchsdauer.";
inline constexpr const char* kBadVisitMessage =
    "Die Besuchs-Nachricht darf höchstens 120 Zeichen haben.";
inline constexpr const char* kVisitMessageHidden =
    "Die Besuchs-Nachricht darf keine unsichtbaren Zeichen oder Steuerzeichen enthalten.";
inline constexpr const char* kNoGuestsWelcome = "Dein Freund empfängt gerade keine Besuche.";
inline constexpr const char* kEggCannotTravel = "Ein Ei kann noch nicht verreisen.";
inline constexpr const char* kNoFriendWelcomes = "Keiner deiner Freunde empfängt gerade Besuche.";
inline constexpr const char* kBadUpdateQuery = "Ungültige Update-Anfrage.";

}  // namespace vesk::game
