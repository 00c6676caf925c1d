// The two browser-source profiles: "chat" when the page's address asks for it
// with ?profile=chat, "in-game" otherwise.
import type { ObsProfile, ObsProfiles } from '../shared/store';

export type ProfileKey = keyof ObsProfiles;

export const profileKey: ProfileKey =
  new URLSearchParams(window.location.search).get('profile') === 'chat' ? 'chat' : 'ingame';

/** This page's profile of the document's (the built-in one where the streamer sent none). */
export function pageProfile(profiles: ObsProfiles): ObsProfile {
  return profiles[profileKey];
}
