// A client of the real game server for the test's side of the story: it makes
// and plays the other runs (the overlay's, a friend's on another computer).
//   const client = new GameClient(server);
//   const run = await client.hatchedRun('Mia');
import type { GameServer, Reply } from './gameServer';

export type { Reply } from './gameServer';

export interface TestRun {
  runId: string;
  token: string;
  recoverySecret: string;
  obsReadToken: string;
}

/** The sign-in record as the pages store it. */
export type AuthRecord = {
  runId: string;
  runToken: string;
  recoverySecret: string;
  obsReadToken: string;
};

export class GameClient {
  constructor(readonly server: Pick<GameServer, 'call'>) {}

  call(method: string, path: string, token?: string, body?: unknown): Promise<Reply> {
    return this.server.call(method, path, token, body);
  }

  async ok(method: string, path: string, token?: string, body?: unknown): Promise<Record<string, unknown>> {
    const reply = await this.call(method, path, token, body);
    if (reply.status < 200 || reply.status > 299) {
      throw new Error(`${method} ${path}: ${reply.status} ${JSON.stringify(reply.body)}`);
    }
    return reply.body as Record<string, unknown>;
  }

  /** A new run, still an egg. */
  async newRun(): Promise<TestRun> {
    const created = await this.ok('POST', '/api/runs');
    return {
      runId: String(created.run_id),
      token: String(created.run_token),
      recoverySecret: String(created.recovery_secret),
      obsReadToken: String(created.obs_read_token),
    };
  }

  /** A new run hatched by its first heartbeat (the server hatches at once), with the given name (none when empty). */
  async hatchedRun(name = ''): Promise<TestRun> {
    const run = await this.newRun();
    const beat = await this.ok('POST', '/api/runs/heartbeat', run.token);
    if (beat.hatched_now !== true) throw new Error(`the first heartbeat did not hatch: ${JSON.stringify(beat)}`);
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

export function authOf(run: TestRun): AuthRecord {
  return {
    runId: run.runId,
    runToken: run.token,
    recoverySecret: run.recoverySecret,
    obsReadToken: run.obsReadToken,
  };
}
