// The real game server (build/linux/server/vesk-game-server) for page tests:
// started on a free loopback port with its own temporary database, and a
// loopback address where nothing listens.
//   const server = await startGameServer({ hatchSeconds: 600 });
//   const reply = await server.call('POST', '/api/runs');
//   await server.stop(); ... await server.restart();
//   await server.storeItemsUnchecked(runId, [{ item_id: 'santa_hat', x: 120, y: 15 }]);
import { spawn, spawnSync, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot } from './chromium';

export const gameServerPath = join(repoRoot, 'build', 'linux', 'server', 'vesk-game-server');

export interface Reply {
  status: number;
  body: any;
}

export interface GameServer {
  readonly url: string;
  /** One JSON request; resolves with the status and the parsed body ({} when empty). */
  call(method: string, path: string, token?: string, body?: unknown): Promise<Reply>;
  close(): Promise<void>;
}

/** A server the test can stop and start again at the same address with the same runs. */
export interface StoppableGameServer extends GameServer {
  stop(): Promise<void>;
  restart(): Promise<void>;
  /**
   * Writes a run's worn items straight into the database, past the checks the
   * server makes today, as an older server may have kept them; the server is
   * stopped for it and started again.
   */
  storeItemsUnchecked(runId: string, items: unknown[]): Promise<void>;
}

const sqlText = (text: string): string => `'${text.replaceAll("'", "''")}'`;

/** Runs SQL on the SQLite database at `file` with the sqlite3 program; its output. */
function runSql(file: string, sql: string): string {
  const done = spawnSync('sqlite3', [file, sql], { encoding: 'utf8' });
  if (done.error) throw done.error;
  if (done.status !== 0) throw new Error(`sqlite3 ended with ${done.status}: ${done.stderr}`);
  return done.stdout.trim();
}

export interface GameServerOptions {
  /** How long a new egg takes to hatch; 0 hatches it at the first heartbeat. */
  hatchSeconds?: number;
}

// The test's side plays many computers (a friend's, the overlay's earlier
// runs): its requests reach the server as if through the reverse proxy the
// server trusts on 127.0.0.1, each from an address of its own, so the
// allowances the server keeps per address (new runs, code lookups) do not add
// up over a whole test file. The pages' own requests come straight from
// 127.0.0.1 and are counted as such.
let playedAddresses = 0;
function nextPlayedAddress(): string {
  playedAddresses += 1;
  return `10.${(playedAddresses >> 16) & 255}.${(playedAddresses >> 8) & 255}.${playedAddresses & 255}`;
}

async function requestJson(url: string, method: string, path: string, token?: string, body?: unknown): Promise<Reply> {
  const headers: Record<string, string> = { 'X-Forwarded-For': nextPlayedAddress() };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const response = await fetch(url + path, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : {} };
}

interface ServerProcess {
  url: string;
  child: ChildProcessWithoutNullStreams;
}

/** The servers the test is ending on purpose. */
const stopping = new WeakSet<ChildProcessWithoutNullStreams>();

function hasEnded(child: ChildProcessWithoutNullStreams): boolean {
  // A process ended by a signal has no exit code, only the signal's name.
  return child.exitCode !== null || child.signalCode !== null;
}

/** Starts the server on `port` (0: a free one) with the database in `dir`; resolves once it listens. */
async function spawnServer(dir: string, port: number, hatchSeconds: number): Promise<ServerProcess> {
  const child: ChildProcessWithoutNullStreams = spawn(gameServerPath, [
    '--host',
    '127.0.0.1',
    '--port',
    String(port),
    '--db',
    join(dir, 'game.sqlite3'),
    '--hatch-seconds',
    String(hatchSeconds),
    '--trusted-proxy',
    '127.0.0.1',
  ]);
  // Both streams are read to the end, so that a chatty server never blocks on a full pipe.
  let errors = '';
  child.stderr.on('data', (chunk: Buffer) => {
    errors = (errors + chunk.toString()).slice(-2000);
  });
  const how = (code: number | null, signal: string | null) => signal ?? `exit code ${code}`;
  // A server that ends while the test still uses it says how, with the last of what it wrote.
  child.on('exit', (code, signal) => {
    if (!stopping.has(child)) console.error(`vesk-game-server ended before the test stopped it (${how(code, signal)}): ${errors}`);
  });
  const url = await new Promise<string>((resolve, reject) => {
    let out = '';
    let found = false;
    child.stdout.on('data', (chunk: Buffer) => {
      if (found) return;
      out += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) {
        found = true;
        resolve(match[1]);
      }
    });
    child.on('exit', (code, signal) => reject(new Error(`vesk-game-server ended (${how(code, signal)}): ${errors}`)));
  });
  return { url, child };
}

async function endServer(child: ChildProcessWithoutNullStreams): Promise<void> {
  if (hasEnded(child)) return;
  stopping.add(child);
  const ended = new Promise((ok) => child.once('exit', ok));
  child.kill('SIGTERM');
  await ended;
}

export async function startGameServer(options: GameServerOptions = {}): Promise<StoppableGameServer> {
  if (!existsSync(gameServerPath)) throw new Error(`build the game server first: ${gameServerPath} is missing`);
  const dir = mkdtempSync(join(tmpdir(), 'vesk-game-'));
  const hatchSeconds = options.hatchSeconds ?? 0;
  let running: ServerProcess | null = await spawnServer(dir, 0, hatchSeconds);
  const url = running.url;
  return {
    url,
    call: (method, path, token, body) => requestJson(url, method, path, token, body),
    stop: async () => {
      if (running) await endServer(running.child);
      running = null;
    },
    restart: async () => {
      if (!running) running = await spawnServer(dir, Number(new URL(url).port), hatchSeconds);
    },
    storeItemsUnchecked: async (runId, items) => {
      if (running) await endServer(running.child);
      running = null;
      const changed = runSql(
        join(dir, 'game.sqlite3'),
        `UPDATE runs SET equipped_items = ${sqlText(JSON.stringify(items))} WHERE run_id = ${sqlText(runId)}; SELECT changes();`,
      );
      if (changed !== '1') throw new Error(`no run ${runId} in the database`);
      running = await spawnServer(dir, Number(new URL(url).port), hatchSeconds);
    },
    close: async () => {
      if (running) await endServer(running.child);
      running = null;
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
