// Runs one of the native build's probe programs (build/linux/tests/...), which
// print what a table of the native side or the game server holds as JSON, so
// that a page test can hold the pages' copy of a fact to it.
//
//   const amounts = readNativeProbe<Record<string, number>>('server/xp_probe');
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const testsBuild = join(resolve(fileURLToPath(new URL('../../..', import.meta.url))), 'build', 'linux', 'tests');

/** The probe's JSON answer to `input` on its standard input (none when absent). */
export function readNativeProbe<T>(probe: string, input = ''): T {
  const probePath = join(testsBuild, probe);
  if (!existsSync(probePath)) throw new Error(`build the native tests first: ${probePath} is missing`);
  return JSON.parse(execFileSync(probePath, { input, encoding: 'utf8' })) as T;
}
