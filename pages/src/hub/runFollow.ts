// Following the run while the overlay changes it. The overlay keeps the
// last-run cache in the storage both pages share and writes it again whenever
// its run changed (a pat, the likes of a visit, a queued action sent later, a
// hatch); each such write reaches this page as a storage event. The hub then
// loads the run from the game server: at once while its window is shown,
// else as soon as it is shown again. Loads asked for while one runs are
// folded into one more after it.
//   followRunChanges();
import { LAST_RUN_KEY } from '../shared';
import { reload } from './reload';

let stale = false;
let loading = false;
let loadAgain = false;

async function loadRunNow(): Promise<void> {
  if (loading) {
    loadAgain = true;
    return;
  }
  loading = true;
  try {
    do {
      loadAgain = false;
      stale = false;
      await reload('run');
    } while (loadAgain);
  } finally {
    loading = false;
  }
}

function shown(): boolean {
  return document.visibilityState === 'visible';
}

function onRunChangedElsewhere(): void {
  if (shown()) void loadRunNow();
  else stale = true;
}

function onShown(): void {
  if (stale && shown()) void loadRunNow();
}

/** Listens for the overlay's run changes and for the window being shown again. */
export function followRunChanges(): void {
  window.addEventListener('storage', (event) => {
    if (event.key === LAST_RUN_KEY || event.key === null) onRunChangedElsewhere();
  });
  document.addEventListener('visibilitychange', onShown);
  window.addEventListener('focus', onShown);
}
