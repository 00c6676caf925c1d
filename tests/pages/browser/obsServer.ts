// The real browser-source server for page tests
// (build/linux/tests/obs/obs_test_server): it serves the browser-source page
// as the program carries it, the packs and items of the given folders, and
// the state document. Each line the test writes to its standard input becomes
// the state document, as the overlay page's update_obs_state does.
//   const obs = await startObsServer(join(fixtures, 'packs'), join(fixtures, 'items'));
//   await obs.push({ status: 'idle', pack_id: 'test-pack' });
//   await tab.goto(`${obs.url}/obs`);
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { expect } from 'vitest';
import { repoRoot } from './chromium';

export const obsServerPath = join(repoRoot, 'build', 'linux', 'tests', 'obs', 'obs_test_server');

export interface ObsServer {
  /** e.g. http://127.0.0.1:41234; the page is at /obs. */
  readonly url: string;
  /**
   * Makes `state` the state document; resolves once the server serves it (it
   * reads its input beside serving), so that every poll the page starts after
   * it finds the new document.
   */
  push(state: unknown): Promise<void>;
  close(): void;
}

export async function startObsServer(packsDir: string, itemsDir: string): Promise<ObsServer> {
  if (!existsSync(obsServerPath)) throw new Error(`build the native tests first: ${obsServerPath} is missing`);
  const server = spawn(obsServerPath, ['--port', '0', '--packs', packsDir, '--items', itemsDir]);
  const port = await new Promise<string>((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const match = /listening (\d+)/.exec(out);
      if (match) resolve(match[1]);
    });
    server.on('exit', (code) => reject(new Error(`obs_test_server ended with ${code}`)));
  });
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    push: async (state) => {
      const line = JSON.stringify(state);
      server.stdin.write(line + '\n');
      await expect.poll(async () => (await fetch(`${url}/obs-state.json`)).text()).toBe(line);
    },
    close: () => {
      server.stdin.end();
      server.kill();
    },
  };
}
