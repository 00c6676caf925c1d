// Registering the hub's event listeners during start-up.
import { listen } from '../shared';

/** Registers a listener and waits for it; a shell that refuses it does not stop the start-up. */
export async function listenDuringStart(event: string, handler: (payload: unknown) => void): Promise<void> {
  try {
    await listen<unknown>(event, handler);
  } catch {
    // the page works on without this event
  }
}
