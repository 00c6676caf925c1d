// The overlay page (index.html): the own pet docked at a monitor edge, with its
// bubble, badge, care actions and the loops that keep its run current.
import './shared';
import { bootOverlay } from './overlay/boot';
import { diagLog } from './overlay/feedback';

window.addEventListener('error', (ev) => {
  diagLog(`window.error: ${ev.message} (${ev.filename}:${ev.lineno})`);
});
window.addEventListener('unhandledrejection', (ev) => {
  diagLog(`unhandledrejection: ${String(ev.reason)}`);
});

void bootOverlay();
