// The hub's footer status line and the reading of failures for it.
//   toast(errorMessage(err));
import { ApiError } from '../shared';
import { setText } from './dom';

export function toast(text: string): void {
  setText('hubToast', text);
}

export function errorMessage(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}

/** The HTTP status of a failure; undefined for network failures, time-outs and a missing token. */
export function errorStatus(err: unknown): number | undefined {
  return err instanceof ApiError ? err.status : undefined;
}

/** Whether the server said the sign-in is no longer valid (401 or 410). */
export function isSignInRefused(err: unknown): boolean {
  const status = errorStatus(err);
  return status === 401 || status === 410;
}

/** A number from an error body, 0 when it is absent or not a number. */
export function bodyNumber(err: unknown, key: string): number {
  if (!(err instanceof ApiError)) return 0;
  const value = err.body[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}
