// The two browser-source profiles: "chat" when the page's address asks for it
// with ?profile=chat, "in-game" otherwise.
import { defaultObsProfiles, type ObsProfile } from '../shared/store';
import { isObject } from './stateDoc';

export type ProfileKey = 'ingame' | 'chat';

export const profileKey: ProfileKey =
  new URLSearchParams(window.location.search).get('profile') === 'chat' ? 'chat' : 'ingame';

export const DEFAULT_PROFILES = defaultObsProfiles();

/** The profile the streamer set in the hub, or the built-in one when none was sent; a missing flag is false. */
export function profileFrom(profiles: unknown): ObsProfile {
  const sent = isObject(profiles) ? profiles[profileKey] : undefined;
  const profile = sent ? (sent as Partial<Record<keyof ObsProfile, unknown>>) : DEFAULT_PROFILES[profileKey];
  return {
    showNameLevel: profile.showNameLevel === true,
    showGuests: profile.showGuests === true,
    permanentGuests: profile.permanentGuests === true,
    showMailboxLikes: profile.showMailboxLikes === true,
    showMailboxText: profile.showMailboxText === true,
  };
}
