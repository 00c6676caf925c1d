// The hub's status line after the pet set off on a visit: one full stop ends
// the cooldown part, also where the duration ends in an abbreviation's point.
import { describe, expect, it } from 'vitest';
import { visitSentText } from '../../../pages/src/hub/social/visits';

const reply = {
  target_name: 'Mia',
  duration_seconds: 600,
  away_until: null,
  visit_cooldown_until: null,
  message: '',
  travel_bonus_likes: 3,
  travel_bonus_subs: 0,
  travel_bonus_xp: 30,
};

describe('visitSentText', () => {
  it.each([
    [450, 'Pet bricht zu „Mia“ auf (10 Min.)! Cooldown: 7 Min. 30 Sek. Reisebonus (+3 Likes = +30 XP) wartet im Briefkasten.'],
    [3600, 'Pet bricht zu „Mia“ auf (10 Min.)! Cooldown: 1 Std. Reisebonus (+3 Likes = +30 XP) wartet im Briefkasten.'],
    [0, 'Pet bricht zu „Mia“ auf (10 Min.)! Reisebonus (+3 Likes = +30 XP) wartet im Briefkasten.'],
  ])('a cooldown of %s seconds reads: %s', (cooldown, line) => {
    expect(visitSentText({ ...reply, cooldown_seconds: cooldown })).toBe(line);
  });
});
