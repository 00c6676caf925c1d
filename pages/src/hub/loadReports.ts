// What the hub's background loads (run, mailbox, friends, ranking, hall of
// fame) say in the status line. A load's failure is shown only while it holds:
// the next success of the same load takes its line back. While the run cannot
// be loaded for want of the server, the line keeps saying so: the other loads'
// network errors of the same outage do not replace it.
//   reportLoadFailure('mailbox', err);   reportLoadSuccess('mailbox');
import { byId } from './dom';
import { errorMessage, errorStatus, toast } from './toast';

export type LoadName = 'run' | 'mailbox' | 'friends' | 'ranking' | 'hallOfFame';

/** The status line's first text, shown again once no failure holds. */
export const READY_TEXT = 'Bereit.';

const shownFailures = new Map<LoadName, string>();
let runUnreachable = false;

/** Shows a load's failure (its message, or `text`), unless the run's outage line already says it. */
export function reportLoadFailure(load: LoadName, err: unknown, text: string = errorMessage(err)): void {
  const unreachable = errorStatus(err) === undefined;
  if (load === 'run') runUnreachable = unreachable;
  else if (runUnreachable && unreachable) return;
  shownFailures.set(load, text);
  toast(text);
}

/** The load succeeded: its failure no longer holds, and goes when the line still shows it. */
export function reportLoadSuccess(load: LoadName): void {
  if (load === 'run') runUnreachable = false;
  const shown = shownFailures.get(load);
  shownFailures.delete(load);
  if (shown !== undefined && byId('hubToast')?.textContent === shown) toast(READY_TEXT);
}
