// The id a care action gets when it is made: the time in epoch milliseconds,
// a hyphen and five characters of 0-9 and a-z ("1767225600000-k3x9a"). It
// goes with every send of the action, the offline queue's included, and the
// game server applies each id once, so an action whose answer was lost is
// not counted again when it is sent again.
//   const id = newActionId(); await api.action('pat', id);

const ID_CHARS = '0123456789abcdefghijklmnopqrstuvwxyz';
const SUFFIX_LENGTH = 5;
// What the game server takes: up to 16 digits of time.
const ACTION_ID = /^[0-9]{1,16}-[0-9a-z]{5}$/;

export function newActionId(nowMs: number = Date.now()): string {
  let suffix = '';
  for (let i = 0; i < SUFFIX_LENGTH; i += 1) suffix += ID_CHARS[Math.floor(Math.random() * ID_CHARS.length)];
  return `${nowMs}-${suffix}`;
}

/** Whether the value is an action id the game server takes (a queue entry of an older version may hold another). */
export function isActionId(value: unknown): value is string {
  return typeof value === 'string' && ACTION_ID.test(value);
}
