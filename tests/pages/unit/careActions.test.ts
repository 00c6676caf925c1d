// The pages' care-action table and the game server's amounts
// (server/level_curve.h, read through build/linux/tests/server/xp_probe):
// every page shows the experience the server grants; and what floats up for
// each trigger comes from the table.
import { describe, expect, it } from 'vitest';
import {
  ACTION_TYPES,
  actionOfTrigger,
  CARE_ACTIONS,
  HATCH_PARTICLES,
  triggerMs,
  triggerParticles,
} from '../../../pages/src/shared/careActions';
import { readNativeProbe } from './nativeProbe';

function serverAmounts(): Record<string, number> {
  return readNativeProbe('server/xp_probe');
}

describe('the care actions', () => {
  it('earn what the game server grants, and name every action it knows', () => {
    const pages = Object.fromEntries(ACTION_TYPES.map((type) => [type, CARE_ACTIONS[type].xp]));
    expect(pages).toEqual(serverAmounts());
  });

  it.each([
    ['pat', 650, [{ text: '✨ +10', colour: '#c4b5fd', delayMs: 0 }]],
    ['eat_like', 650, [{ text: '♥ +25', colour: '#fb7185', delayMs: 0 }]],
    ['eat_sub', 650, [{ text: '★ +150', colour: '#fbbf24', delayMs: 0 }]],
    ['hatch', 1250, HATCH_PARTICLES],
    ['wave', 650, []],
  ])('trigger %s keeps its class %i ms and sends up its symbols', (trigger, ms, particles) => {
    expect(triggerParticles(trigger)).toEqual(particles);
    expect(triggerMs(trigger)).toBe(ms);
  });

  it('each play a trigger of their own', () => {
    const triggers = ACTION_TYPES.map((type) => CARE_ACTIONS[type].trigger);
    expect(new Set(triggers).size).toBe(ACTION_TYPES.length);
    for (const type of ACTION_TYPES) expect(actionOfTrigger(CARE_ACTIONS[type].trigger)).toBe(type);
  });
});
