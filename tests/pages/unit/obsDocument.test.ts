// The browser-source page's reading of the state document it fetches: a
// document as the overlay writes it reads back as it is, and one with fields
// missing or of another type reads with their empty values, never failing.
import { describe, expect, it } from 'vitest';
import { readObsState, type ObsState } from '../../../pages/src/shared/obsDocument';
import { defaultObsProfiles } from '../../../pages/src/shared/store';

const guest = { run_id: 'g1', pet_name: 'Pip', level: 3, status: 'idle', pack_id: 'p', color_variant: 'rose', equipped_items: [] };

const written: ObsState = {
  status: 'walk',
  raw_status: 'alive',
  pack_id: 'alpha-chibi',
  color_variant: 'alpha-rose',
  pet_name: 'Mo',
  equipped_items: [{ item_id: 'hat', x: 50, y: 15, scale: 0.9, flip_x: true }],
  level: 7,
  facing: 'left',
  trigger: 'eat_sub',
  trigger_seq: 4,
  suitcase: true,
  away: false,
  profiles: {
    ingame: { showNameLevel: true, showGuests: false, permanentGuests: false, showMailboxLikes: false, showMailboxText: false },
    chat: { showNameLevel: true, showGuests: true, permanentGuests: true, showMailboxLikes: true, showMailboxText: true },
  },
  guests: [guest],
  guest_states: [{ run_id: 'g1', bubble: 'Hallo!', trigger: 'pat', trigger_seq: 2, suitcase: false, facing: 'right', walking: true }],
  permanent_guests: [guest],
  guest_bubble: 'Hallo!',
  guest_trigger: 'pat',
  guest_trigger_seq: 2,
  guest_suitcase: false,
  mailbox_seq: 3,
  mailbox_event: { kind: 'greeting', sender_label: 'Kim', payload: 'Hi' },
};

const emptyFields: Omit<ObsState, 'pack_id'> = {
  status: 'idle',
  raw_status: '',
  color_variant: '',
  pet_name: null,
  equipped_items: [],
  level: 1,
  facing: 'right',
  trigger: null,
  trigger_seq: 0,
  suitcase: false,
  away: false,
  profiles: defaultObsProfiles(),
  guests: [],
  guest_states: [],
  permanent_guests: [],
  guest_bubble: '',
  guest_trigger: null,
  guest_trigger_seq: 0,
  guest_suitcase: false,
  mailbox_seq: 0,
  mailbox_event: null,
};

describe('reading the state document', () => {
  it.each([null, 'text', 7, [], {}, { pack_id: '' }, { pack_id: 5 }, { status: 'idle' }])(
    'draws nothing for %j',
    (value) => {
      expect(readObsState(value)).toBeNull();
    },
  );

  it('reads a document as the overlay writes it unchanged', () => {
    expect(readObsState(JSON.parse(JSON.stringify(written)))).toEqual(written);
  });

  it('reads a document with only a pack with every other field empty', () => {
    expect(readObsState({ pack_id: 'p' })).toEqual({ pack_id: 'p', ...emptyFields });
  });

  it('reads fields of another type as empty, and keeps what it can of lists', () => {
    const read = readObsState({
      pack_id: 'p',
      status: 'dancing',
      pet_name: 42,
      equipped_items: [null, 'hat', { item_id: 'hat', x: 1, y: 2 }],
      level: '7',
      facing: 'up',
      trigger: '',
      trigger_seq: '3',
      suitcase: 'yes',
      profiles: { ingame: { showGuests: true, showNameLevel: 'true' }, chat: true },
      guests: [5, { pack_id: 'q' }],
      guest_states: [null, { run_id: 'g', bubble: 7, trigger: 'eat_like', trigger_seq: null, facing: 'left' }],
      permanent_guests: 'all',
      guest_bubble: ['Hallo'],
      mailbox_seq: Number.NaN,
      mailbox_event: 'like',
    });
    const noFlags = { showNameLevel: false, showGuests: false, permanentGuests: false, showMailboxLikes: false, showMailboxText: false };
    const emptySnapshot = { run_id: '', pet_name: null, level: 1, status: '', pack_id: '', color_variant: '', equipped_items: [] };
    expect(read).toEqual({
      ...emptyFields,
      pack_id: 'p',
      equipped_items: [{ item_id: 'hat', x: 1, y: 2 }],
      trigger_seq: 3,
      suitcase: true,
      profiles: { ingame: { ...noFlags, showGuests: true }, chat: noFlags },
      guests: [emptySnapshot, { ...emptySnapshot, pack_id: 'q' }],
      guest_states: [{ run_id: 'g', bubble: '', trigger: 'eat_like', trigger_seq: 0, suitcase: false, facing: 'left', walking: false }],
    });
  });
});
