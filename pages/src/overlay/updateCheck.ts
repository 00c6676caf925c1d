// The overlay's periodic update check: asks the native side whether a newer
// release exists and mentions it in the speech bubble; installing is the hub's.
//   void overlayUpdateCheck();
import { invoke, loadConfig } from '../shared';
import { showBubble } from './feedback';

const UPDATE_BUBBLE_MS = 5000;

/** Asks the native side for an update and tells the user about one; failures stay silent. */
export async function overlayUpdateCheck(): Promise<void> {
  try {
    const info = await invoke('check_app_update', { apiBaseUrl: loadConfig().apiBaseUrl });
    const version = info && typeof info.version === 'string' ? info.version : '';
    if (version !== '') showBubble(`Update v${version} verfügbar! (Im Hub installieren)`, UPDATE_BUBBLE_MS);
  } catch {
    // the next check tries again
  }
}
