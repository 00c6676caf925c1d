// Hook for the own pet's trips to friends (departing, away, returning). The
// overlay core already calls everything here; until travel is built the pet
// is always home.
//   if (travelState() === 'away') ...

export type TravelState = null | 'departing' | 'away' | 'returning';

/** Where the own pet is on a trip; null while it is home. */
export function travelState(): TravelState {
  return null;
}

/** Starts or ends the away state according to the current run's `away_until`. */
export function syncTravel(): void {}

/** The `friend-visit-sent` event: takes over away and cooldown times and sends the pet off. */
export function onFriendVisitSent(_payload: unknown): void {}
