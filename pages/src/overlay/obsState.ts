// The browser-source state document: built from the overlay's state and
// handed to the native side, which serves it as /obs-state.json.
//   await pushObsState();
import { invoke, loadConfig, NO_FIRST_GUEST, type ObsState } from '../shared';
import { petRenderer } from './dom';
import { petDisplayState } from './displayState';
import { activeGuestSnapshots, activeGuestStates, firstGuestFields, guestCandidates } from './guestState';
import { overlay, travelState } from './state';

/** The document for the current run, in its key order; null without a run. */
export function buildObsState(): ObsState | null {
  const run = overlay.currentRun;
  if (!run) return null;
  const config = loadConfig();
  const showGuests = !config.hideGuests;
  const maxGuests = Number(run.privacy?.max_guests ?? 0);
  const first = showGuests ? firstGuestFields() : NO_FIRST_GUEST;
  // JSON.stringify leaves out undefined members, so a field the server did not send stays out.
  return {
    status: petDisplayState(),
    raw_status: run.status,
    pack_id: run.pack_id,
    color_variant: run.color_variant,
    pet_name: run.pet_name,
    equipped_items: Array.isArray(run.equipped_items) ? run.equipped_items : [],
    level: run.level,
    facing: overlay.petFacing,
    trigger: overlay.ownTrigger,
    trigger_seq: overlay.ownTriggerSeq,
    suitcase: petRenderer.getSuitcase(),
    away: travelState() === 'away',
    profiles: config.obsProfiles,
    guests: showGuests ? activeGuestSnapshots() : [],
    guest_states: showGuests ? activeGuestStates() : [],
    permanent_guests: showGuests && maxGuests > 0 ? guestCandidates().slice(0, maxGuests) : [],
    guest_bubble: first.bubble,
    guest_trigger: first.trigger,
    guest_trigger_seq: first.trigger_seq,
    guest_suitcase: first.suitcase,
    mailbox_seq: overlay.mailboxSeq,
    mailbox_event: overlay.mailboxEvent,
  };
}

/** Sends the whole document with `update_obs_state`; nothing without a run; failures are swallowed. */
export async function pushObsState(): Promise<void> {
  try {
    const doc = buildObsState();
    if (!doc) return;
    await invoke('update_obs_state', { payload: JSON.stringify(doc) });
  } catch {
    // the next push sends a complete document again
  }
}
