// The real game server (build/linux/server/vesk-game-server) for page tests:
// started on a free loopback port with a fresh database, and a small client
// that plays the other runs (the overlay or a friend on another computer).
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot } from './chromium';

export const gameServerPath = join(repoRoot, 'build', 'linux', 'server', 'vesk-game-server');

export interface GameServer {
  url: string;
  close(): Promise<void>;
}

export async function startGameServer(): Promise<GameServer> {
  if (!existsSync(gameServerPath)) throw new Error(`build the game server first: ${gameServerPath} is missing`);
  const dir = mkdtempSync(join(tmpdir(), 'vesk-game-'));
  const child: ChildProcessWithoutNullStreams = spawn(gameServerPath, [
    '--host',
    '127.0.0.1',
    '--port',
    '0',
    '--db',
    join(dir, 'game.sqlite3'),
    '--hatch-seconds',
    '0',
  ]);
  const url = await new Promise<string>((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolve(match[1]);
    });
    child.on('exit', (code) => reject(new Error(`vesk-game-server ended with ${code}`)));
  });
  return {
    url,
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

/** A loopback address where nothing listens. */
export async function unusedAddress(): Promise<string> {
  const probe = createServer();
  await new Promise<void>((ok) => probe.listen(0, '127.0.0.1', ok));
  const address = probe.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  await new Promise<void>((ok) => probe.close(() => ok()));
  return `http://127.0.0.1:${port}`;
}

export interface Reply {
  status: number;
  body: Record<string, unknown>;
}

export interface TestRun {
  runId: string;
  token: string;
  recoverySecret: string;
  obsReadToken: string;
}

/** A client of the game server for the test's side of the story. */
export class GameClient {
  constructor(readonly url: string) {}

  async call(method: string, path: string, token?: string, body?: unknown): Promise<Reply> {
    const headers: Record<string, string> = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const response = await fetch(this.url + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? (JSON.parse(text) as Record<string, unknown>) : {} };
  }

  async ok(method: string, path: string, token?: string, body?: unknown): Promise<Record<string, unknown>> {
    const reply = await this.call(method, path, token, body);
    if (reply.status < 200 || reply.status > 299) {
      throw new Error(`${method} ${path}: ${reply.status} ${JSON.stringify(reply.body)}`);
    }
    return reply.body;
  }

  /** A new run, hatched, with the given name (none when empty). */
  async hatchedRun(name = ''): Promise<TestRun> {
    const created = await this.ok('POST', '/api/runs');
    const run: TestRun = {
      runId: String(created.run_id),
      token: String(created.run_token),
      recoverySecret: String(created.recovery_secret),
      obsReadToken: String(created.obs_read_token),
    };
    await this.ok('POST', '/api/runs/heartbeat', run.token);
    if (name) await this.ok('PATCH', '/api/runs/name', run.token, { pet_name: name });
    return run;
  }

  me(run: TestRun): Promise<Record<string, unknown>> {
    return this.ok('GET', '/api/runs/me', run.token);
  }

  async privacy(run: TestRun): Promise<{ pub_code: string; friend_code: string }> {
    return (await this.me(run)).privacy as { pub_code: string; friend_code: string };
  }

  async mailbox(run: TestRun): Promise<Record<string, unknown>[]> {
    return (await this.ok('GET', '/api/mailbox', run.token)).items as Record<string, unknown>[];
  }
}

/** The sign-in record as the pages store it. */
export function authOf(run: TestRun): Record<string, string> {
  return {
    runId: run.runId,
    runToken: run.token,
    recoverySecret: run.recoverySecret,
    obsReadToken: run.obsReadToken,
  };
}
