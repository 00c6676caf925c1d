// The page-side bridge wrappers pass calls to the shell and turn a missing
// shell into a rejected promise instead of an exception; the pages' command
// map names the same commands, declares the same arguments and reads the same
// reply keys as the native command table.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { emit, getVersion, invoke, listen } from '../../../pages/src/shared/bridge';
import { keyDifferences, readCommandShapes, sampleOf, wrongKindFor, type Member, type Shape } from './commandShapes';
import { readNativeProbe } from './nativeProbe';

type Win = { __vesk?: unknown };
const g = globalThis as unknown as { window?: Win };

afterEach(() => {
  delete g.window;
});

describe('bridge', () => {
  it('rejects every call with a German text when no shell is present', async () => {
    g.window = {};
    await expect(invoke('load_local_store')).rejects.toThrow('Shell-Schnittstelle nicht verfügbar');
    await expect(listen('x', () => undefined)).rejects.toThrow();
    await expect(emit('x')).rejects.toThrow();
    await expect(getVersion()).rejects.toThrow();
  });

  it('forwards commands with their arguments and passes the reply through', async () => {
    const shell = {
      invoke: vi.fn(() => Promise.resolve({ ok: 1 })),
      listen: vi.fn((_e: string, h: (p: unknown) => void) => {
        h({ enabled: true });
        return Promise.resolve(() => undefined);
      }),
      emit: vi.fn(() => Promise.resolve()),
      appVersion: vi.fn(() => Promise.resolve('0.1.21')),
    };
    g.window = { __vesk: shell };
    await expect(invoke('set_dragging', { active: true })).resolves.toEqual({ ok: 1 });
    expect(shell.invoke).toHaveBeenCalledWith('set_dragging', { active: true });
    const seen: unknown[] = [];
    await listen<{ enabled: boolean }>('autostart-updated', (p) => seen.push(p.enabled));
    expect(seen).toEqual([true]);
    await emit('run-changed');
    expect(shell.emit).toHaveBeenCalledWith('run-changed', undefined);
    await expect(getVersion()).resolves.toBe('0.1.21');
  });
});

// The native command table, run by build/linux/tests/wiring/command_probe with
// fakes for the shell and the machine: the map's names and arguments are
// compared with the table's declarations, and its argument keys and reply
// keys with what the table does with the calls the map describes.
type ProbeReply = { ok: true; value: unknown } | { ok: false; error: string } | { handled: false };

/** A named argument as the native table declares it, in the order it is decoded. */
type DeclaredArg = { key: string; kind: string };

interface ProbeOutput {
  commands: string[];
  replies: ProbeReply[];
  arguments: Record<string, DeclaredArg[]>;
}

function probe(calls: { command: string; args?: unknown }[]): ProbeOutput {
  return readNativeProbe('wiring/command_probe', JSON.stringify(calls));
}

/** The argument error the table answers for `key`, or none. */
function argumentError(reply: ProbeReply, command: string): string | null {
  if (!('ok' in reply) || reply.ok) return null;
  return reply.error.startsWith(`Befehl ${command}: ungültiges Argument `) ? reply.error : null;
}

const names = (error: string | null, key: string): boolean => error?.includes(`Argument \`${key}\`:`) ?? false;

/** A TypeScript type as text, members sorted: `{height: number, width: number}[]`. */
function typeText(shape: Shape): string {
  if (shape.kind === 'array') return `${typeText(shape.of)}[]`;
  if (shape.kind !== 'object') return shape.kind;
  const members = Object.entries(shape.props)
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([key, m]) => `${key}${m.optional ? '?' : ''}: ${typeText(m.shape)}`);
  return `{${members.join(', ')}}`;
}

// A member that may be null may also be left out; its key is checked by kind below.
const mayBeAbsent = (m: Member): boolean => m.optional || m.shape.nullable;

const LEFT_OUT = ', may be left out';

// What each argument kind of the native declarations is in the map.
const KIND_IN_MAP: Record<string, string> = {
  bool: 'boolean',
  text: 'string',
  optional_text: `string${LEFT_OUT}`,
  optional_f64: `number${LEFT_OUT}`,
  i32: 'number',
  hit_rects: '{height: number, width: number, x: number, y: number}[]',
};

describe('the command map', () => {
  const map = readCommandShapes();
  const fullArgs = (command: string): Record<string, unknown> =>
    Object.fromEntries(Object.entries(map[command].args).map(([key, m]) => [key, sampleOf(m.shape)]));

  it('names exactly the commands of the native command table', () => {
    const { commands } = probe([]);
    expect(new Set(commands).size).toBe(commands.length);
    expect([...commands].sort()).toEqual(Object.keys(map).sort());
  });

  it('declares each command’s arguments as the native table does: keys, types, which may be left out', () => {
    const declared = probe([]).arguments;
    expect(Object.keys(declared).length).toBeGreaterThan(0);
    const native = Object.fromEntries(
      Object.entries(declared).map(([command, args]) => [
        command,
        Object.fromEntries(args.map((a) => [a.key, KIND_IN_MAP[a.kind] ?? `the unknown kind ${a.kind}`])),
      ]),
    );
    const pages = Object.fromEntries(
      Object.entries(map).map(([command, shape]) => [
        command,
        Object.fromEntries(
          Object.entries(shape.args).map(([key, m]) => [key, typeText(m.shape) + (mayBeAbsent(m) ? LEFT_OUT : '')]),
        ),
      ]),
    );
    expect(pages).toEqual(native);
  });

  it('sends the argument keys the table reads and gets the reply keys it describes', () => {
    const commands = Object.keys(map);
    const { replies } = probe(commands.map((command) => ({ command, args: fullArgs(command) })));
    const problems = commands.flatMap((command, i) => {
      const reply = replies[i];
      if (!('ok' in reply)) return [`${command}: not handled`];
      const refused = argumentError(reply, command);
      if (refused) return [`${command}: ${refused}`];
      return reply.ok ? keyDifferences(map[command].reply, reply.value).map((d) => `${command}: ${d}`) : [];
    });
    expect(problems).toEqual([]);
  });

  it('has each required argument refused by its key when it is left out', () => {
    const calls = Object.entries(map).flatMap(([command, shape]) =>
      Object.entries(shape.args)
        .filter(([, m]) => !mayBeAbsent(m))
        .map(([key]) => {
          const args = fullArgs(command);
          delete args[key];
          return { command, key, args };
        }),
    );
    expect(calls.length).toBeGreaterThan(0);
    const { replies } = probe(calls);
    const unnamed = calls.filter((c, i) => !names(argumentError(replies[i], c.command), c.key));
    expect(unnamed.map((c) => `${c.command}.${c.key}`)).toEqual([]);
  });

  it('has each optional or nullable argument read by its key: a value of another kind is refused', () => {
    const calls = Object.entries(map).flatMap(([command, shape]) =>
      Object.entries(shape.args)
        .filter(([, m]) => mayBeAbsent(m))
        .map(([key, m]) => ({ command, key, args: { ...fullArgs(command), [key]: wrongKindFor(m.shape) } })),
    );
    expect(calls.length).toBeGreaterThan(0);
    const { replies } = probe(calls);
    const unread = calls.filter((c, i) => !names(argumentError(replies[i], c.command), c.key));
    expect(unread.map((c) => `${c.command}.${c.key}`)).toEqual([]);
  });
});
