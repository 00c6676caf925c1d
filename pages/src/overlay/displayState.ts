// The own pet's renderer state, from the run, the trip, the settings and the
// wandering.
//   await petRenderer.render(pack, variant, petDisplayState());
import { loadConfig, type AvatarState } from '../shared';
import { overlay, travelState } from './state';

export function petDisplayState(): AvatarState {
  const run = overlay.currentRun;
  if (!run || run.status === 'egg') return 'egg';
  const trip = travelState();
  if (trip === 'departing' || trip === 'returning') return 'walk';
  if (loadConfig().sleepMode) return 'sleep';
  if (overlay.wandering) return 'walk';
  return 'idle';
}
