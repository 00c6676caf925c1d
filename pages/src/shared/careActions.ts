// The three care actions and the triggers the pet plays, one table for every
// page: the trigger an action plays, the experience the game server grants
// for it (server/level_curve.h; a page test holds the two together), the
// symbol that floats up and the sound. The hatch is a trigger of its own with
// four symbols. What the pages show of experience is these fixed amounts; what
// a run really earned is always the server's reply.
//   const look = CARE_ACTIONS.like; petRenderer.trigger(look.trigger);
import type { ActionType } from './apiTypes';
import type { SoundName } from './sound';

/** The pet's one-shot animations, each a class "trigger-{name}" on the avatar box. */
export const PET_TRIGGERS = ['pat', 'eat_like', 'eat_sub', 'hatch'] as const;
export type PetTrigger = (typeof PET_TRIGGERS)[number];

/** The triggers a guest plays: those of the actions, never the hatch. */
export const GUEST_TRIGGERS = ['pat', 'eat_like', 'eat_sub'] as const satisfies readonly PetTrigger[];
export type GuestTrigger = (typeof GUEST_TRIGGERS)[number];

/** A symbol that floats up over a pet, `delayMs` after the others of its group start. */
export interface Particle {
  readonly text: string;
  readonly colour: string;
  readonly delayMs: number;
}

export interface CareAction {
  readonly trigger: GuestTrigger;
  /** Experience the game server grants for one action. */
  readonly xp: number;
  readonly symbol: string;
  readonly colour: string;
  readonly sound: SoundName;
}

export const CARE_ACTIONS: Readonly<Record<ActionType, CareAction>> = {
  pat: { trigger: 'pat', xp: 10, symbol: '✨', colour: '#c4b5fd', sound: 'pat' },
  like: { trigger: 'eat_like', xp: 25, symbol: '♥', colour: '#fb7185', sound: 'like' },
  sub: { trigger: 'eat_sub', xp: 150, symbol: '★', colour: '#fbbf24', sound: 'sub' },
};

export const ACTION_TYPES = Object.keys(CARE_ACTIONS) as ActionType[];

/** How long a trigger's class stays on the avatar box: the hatch's longer. */
export const TRIGGER_MS = 650;
const HATCH_TRIGGER_MS = 1250;

export const HATCH_SOUND: SoundName = 'hatch';

export const HATCH_PARTICLES: readonly Particle[] = [
  { text: '✨', colour: '#c4b5fd', delayMs: 0 },
  { text: '★', colour: '#22d3ee', delayMs: 120 },
  { text: '♥', colour: '#fb7185', delayMs: 240 },
  { text: '🎉', colour: '#fbbf24', delayMs: 340 },
];

/** The symbol of an action that reached the game server: "✨ +10". */
export function actionParticle(type: ActionType): Particle {
  const action = CARE_ACTIONS[type];
  return { text: `${action.symbol} +${action.xp}`, colour: action.colour, delayMs: 0 };
}

/** The action that plays a trigger; undefined for the hatch and for names no action plays. */
export function actionOfTrigger(trigger: string): ActionType | undefined {
  return ACTION_TYPES.find((type) => CARE_ACTIONS[type].trigger === trigger);
}

/** What floats up when the own pet plays a trigger: its action's symbol, the hatch's four, or nothing. */
export function triggerParticles(trigger: string): readonly Particle[] {
  if (trigger === 'hatch') return HATCH_PARTICLES;
  const type = actionOfTrigger(trigger);
  return type ? [actionParticle(type)] : [];
}

export function triggerClass(trigger: string): string {
  return `trigger-${trigger}`;
}

/** How long the trigger's class stays: 1250 ms for the hatch, 650 ms for any other name. */
export function triggerMs(trigger: string): number {
  return trigger === 'hatch' ? HATCH_TRIGGER_MS : TRIGGER_MS;
}
