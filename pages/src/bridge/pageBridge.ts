// The page's side of the bridge, in the page's own script world of the top
// frame: `window.__vesk`, the interface the pages use (shared/bridge.ts). It
// has no way to the native side of its own: it hands each message to the
// channel script (bridgeChannel.ts) through a DOM event on its document and
// gets the reply the same way. Replies are JSON text parsed here; events
// arrive through `window.__veskDispatch`.
//
// The shell injects the built script at document start, before any script of
// the page runs; the globals it uses are taken then, so a page script that
// replaces them later changes nothing here. A second run in the same document
// leaves the first one in place.
//
//   const unlisten = await window.__vesk.listen('config-updated', (payload) => apply(payload));
//   const monitors = await window.__vesk.invoke('get_monitors');
import type { ShellBridge, Unlisten } from '../shared/bridge';

type EventHandler = (payload: unknown) => void;

/** A command call waiting for its reply. */
interface PendingCall {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

/** A reply as the channel script hands it back: the value as JSON text, or the error text. */
interface ChannelReply {
  id: number;
  ok: boolean;
  value: string;
  error: string;
}

/** A message to the native side (src/shell/page_bridge.h reads it). */
type BridgeMessage =
  | { kind: 'invoke'; cmd: string; args?: unknown; bytes?: true }
  | { kind: 'emit'; event: string; payload: unknown }
  | { kind: 'version' };

declare global {
  interface Window {
    /** Hands an event to the page's listeners; the shell calls it with the payload as JSON text. */
    __veskDispatch?: (event: string, payloadText: string) => void;
  }
}

const doc = document;
const dispatchEvent = EventTarget.prototype.dispatchEvent;
const CustomEventCtor = CustomEvent;
const parseJson = JSON.parse;
const stringifyJson = JSON.stringify;

const listeners = new Map<string, Map<number, EventHandler>>();
let nextListenerId = 1;
// Events that came while nobody listened to their name yet (the page was
// still starting), for the first listener of that name; at most HELD_LIMIT,
// the oldest dropped first. A name that has had a listener is no longer held.
const HELD_LIMIT = 100;
const held: Array<[event: string, payloadText: string]> = [];
const heard = new Set<string>();
const pendingCalls = new Map<number, PendingCall>();
let nextCallId = 1;

function takeReply(event: Event): void {
  let reply: ChannelReply;
  try {
    reply = parseJson((event as CustomEvent<string>).detail);
  } catch (err) {
    return;
  }
  const call = pendingCalls.get(reply.id);
  if (!call) return;
  pendingCalls.delete(reply.id);
  if (!reply.ok) {
    call.reject(new Error(reply.error));
    return;
  }
  try {
    call.resolve(parseJson(reply.value));
  } catch (err) {
    call.reject(err);
  }
}

function send(message: BridgeMessage): Promise<unknown> {
  let text: string;
  try {
    text = stringifyJson(message);
  } catch (err) {
    return Promise.reject(err);
  }
  return new Promise((resolve, reject) => {
    const id = nextCallId++;
    pendingCalls.set(id, { resolve, reject });
    const detail = stringifyJson({ id, text });
    dispatchEvent.call(doc, new CustomEventCtor('__vesk-call', { detail }));
  });
}

function isBytes(value: unknown): boolean {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

function deliver(event: string, payloadText: string): void {
  const forEvent = listeners.get(event);
  if (!forEvent) return;
  let payload: unknown;
  try {
    payload = parseJson(payloadText);
  } catch (err) {
    return;
  }
  for (const handler of Array.from(forEvent.values())) {
    try {
      handler(payload);
    } catch (err) {
      setTimeout(() => {
        throw err;
      });
    }
  }
}

function dispatch(event: string, payloadText: string): void {
  if (!listeners.has(event) && !heard.has(event)) {
    held.push([event, payloadText]);
    if (held.length > HELD_LIMIT) held.shift();
    return;
  }
  deliver(event, payloadText);
}

// Hands the events held for `name` to its listeners, after the call that
// registered the first of them has returned.
function deliverHeld(name: string): void {
  heard.add(name);
  const mine: string[] = [];
  for (let i = 0; i < held.length; ) {
    if (held[i][0] === name) mine.push(held.splice(i, 1)[0][1]);
    else i += 1;
  }
  if (mine.length === 0) return;
  setTimeout(() => {
    for (const payloadText of mine) deliver(name, payloadText);
  });
}

function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  if (typeof handler !== 'function') {
    return Promise.reject(new TypeError('listen: handler is not a function'));
  }
  const name = String(event);
  const id = nextListenerId++;
  let forEvent = listeners.get(name);
  if (!forEvent) {
    forEvent = new Map();
    listeners.set(name, forEvent);
  }
  forEvent.set(id, handler);
  if (!heard.has(name)) deliverHeld(name);
  return Promise.resolve(() => {
    const current = listeners.get(name);
    if (!current) return;
    current.delete(id);
    if (current.size === 0) listeners.delete(name);
  });
}

const bridge: ShellBridge = Object.freeze({
  invoke(cmd: string, args?: Record<string, unknown> | ArrayBuffer | ArrayBufferView): Promise<unknown> {
    const message: BridgeMessage = { kind: 'invoke', cmd: String(cmd) };
    if (args === undefined) message.args = {};
    else if (isBytes(args)) message.bytes = true;
    else message.args = args;
    return send(message);
  },
  listen,
  emit(event: string, payload?: unknown): Promise<void> {
    return send({ kind: 'emit', event: String(event), payload: payload === undefined ? null : payload }).then(
      () => undefined,
    );
  },
  appVersion(): Promise<string> {
    return send({ kind: 'version' }) as Promise<string>;
  },
});

if (!window.__vesk) {
  doc.addEventListener('__vesk-reply', takeReply);
  Object.defineProperty(window, '__vesk', { value: bridge });
  Object.defineProperty(window, '__veskDispatch', { value: dispatch });
}
