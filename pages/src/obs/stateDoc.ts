// The state document as the browser-source page reads it: JSON from the local
// server, written by the overlay page. Any field may be missing or of another
// type, so every reader checks what it gets.

export type StateDoc = Record<string, unknown>;

export function isObject(value: unknown): value is StateDoc {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A text field, or '' when it is anything else. */
export function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** A counter field; 0 for anything that is not a number. */
export function seqOf(value: unknown): number {
  return Number(value) || 0;
}

/** The entries of `guest_states` by run id; entries without one are left out. */
export function guestStatesByRunId(guestStates: unknown): Map<string, StateDoc> {
  const states = new Map<string, StateDoc>();
  for (const entry of Array.isArray(guestStates) ? guestStates : []) {
    if (isObject(entry) && typeof entry.run_id === 'string' && entry.run_id !== '') states.set(entry.run_id, entry);
  }
  return states;
}
