// What the hub's loads (run, mailbox, friends, ranking, hall of fame) say in
// the status line. A load's failure is shown only while it holds: the next
// success of the same load takes its line back. While the hub shows the cached
// run because the server cannot be reached, the line keeps saying so (it names
// the failure): the other loads' network errors of the same outage do not
// replace it.
//   reportLoadFailure('mailbox', err);   reportLoadSuccess('mailbox');
import { byId } from './dom';
import { errorMessage, errorStatus, toast } from './toast';

export type LoadName = 'run' | 'mailbox' | 'friends' | 'ranking' | 'hallOfFame';

/** The status line's first text, shown again once no failure holds. */
const READY_TEXT = 'Bereit.';

const shownFailures = new Map<LoadName, string>();
let showingOffline = false;

function show(load: LoadName, text: string): void {
  shownFailures.set(load, text);
  toast(text);
}

/** The run could not be loaded for want of the server and the cached one is shown: `text` says so. */
export function reportRunOffline(text: string): void {
  showingOffline = true;
  show('run', text);
}

/** Shows a load's failure (its message, or `text`), unless the offline line already says it. */
export function reportLoadFailure(load: LoadName, err: unknown, text: string = errorMessage(err)): void {
  if (load === 'run') showingOffline = false;
  else if (showingOffline && errorStatus(err) === undefined) return;
  show(load, text);
}

/** The load succeeded: its failure no longer holds, and goes when the line still shows it. */
export function reportLoadSuccess(load: LoadName): void {
  if (load === 'run') showingOffline = false;
  const shown = shownFailures.get(load);
  shownFailures.delete(load);
  if (shown !== undefined && byId('hubToast')?.textContent === shown) toast(READY_TEXT);
}
