// The real game server (build/linux/server/vesk-game-server) for page tests:
// started on a free loopback port with its own temporary database.
//   const server = await startGameServer({ hatchSeconds: 0 });
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot } from './chromium';

export const gameServerBinary = join(repoRoot, 'build', 'linux', 'server', 'vesk-game-server');

export interface GameServer {
  url: string;
  /** One JSON request; resolves with status and parsed body. */
  call(method: string, path: string, token?: string, body?: unknown): Promise<{ status: number; body: any }>;
  close(): Promise<void>;
}

export interface NewRunRecord {
  run_id: string;
  run_token: string;
  recovery_secret: string;
  obs_read_token: string;
}

export async function startGameServer(options: { hatchSeconds: number }): Promise<GameServer> {
  const dir = mkdtempSync(join(tmpdir(), 'vesk-overlay-test-'));
  const child: ChildProcess = spawn(
    gameServerBinary,
    ['--host', '127.0.0.1', '--port', '0', '--db', join(dir, 'game.sqlite3'), '--hatch-seconds', String(options.hatchSeconds)],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const url = await new Promise<string>((ok, fail) => {
    let out = '';
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const found = /listening on (http:\/\/\S+)/.exec(out);
      if (found) ok(found[1]);
    });
    child.on('exit', (code) => fail(new Error(`vesk-game-server ended with ${code}`)));
  });
  const call = async (method: string, path: string, token?: string, body?: unknown) => {
    const headers: Record<string, string> = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const response = await fetch(url + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : {} };
  };
  return {
    url,
    call,
    close: async () => {
      if (child.exitCode === null) {
        const ended = new Promise((ok) => child.once('exit', ok));
        child.kill('SIGTERM');
        await ended;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** A new run on the server, as the pages' sign-in record. */
export async function createRunRecord(server: GameServer) {
  const reply = await server.call('POST', '/api/runs');
  const run = reply.body as NewRunRecord;
  return {
    runId: run.run_id,
    runToken: run.run_token,
    recoverySecret: run.recovery_secret,
    obsReadToken: run.obs_read_token,
  };
}
