// The native side's end of the bridge, in a script world of its own in the
// top frame only: the message handler exists in that world alone, so no
// script of the page and nothing in a frame inside it can post to it
// directly. It carries each call of the page's script (pageBridge.ts) to the
// handler and the handler's answer back, as DOM events on the document both
// worlds share.
//
//   document.dispatchEvent(new CustomEvent('__vesk-call', { detail: JSON.stringify({ id, text }) }));
//   // later: a '__vesk-reply' event whose detail is {"id":…,"ok":true,"value":"<JSON text>"}

/** The shell's script-message handler (kBridgeHandlerName in src/shell/page_bridge.h). */
interface MessageHandler {
  postMessage(text: string): Promise<unknown>;
}

type ChannelWindow = Window & { webkit?: { messageHandlers?: { vesk?: MessageHandler } } };

/** A call as the page's script hands it over: its id and the message as JSON text. */
interface PageCall {
  id?: unknown;
  text?: unknown;
}

type ChannelReply = { id: unknown; ok: true; value: unknown } | { id: unknown; ok: false; error: string };

function answer(reply: ChannelReply): void {
  document.dispatchEvent(new CustomEvent('__vesk-reply', { detail: JSON.stringify(reply) }));
}

// An error's message, or the rejection itself, as text.
function errorText(err: unknown): string {
  const message = err ? (err as { message?: unknown }).message : undefined;
  return String(message !== undefined ? message : err);
}

function carry(channel: MessageHandler, event: Event): void {
  let call: PageCall | null;
  try {
    call = JSON.parse((event as CustomEvent<string>).detail);
  } catch (err) {
    return;
  }
  if (!call || typeof call.text !== 'string') return;
  const id = call.id;
  channel.postMessage(call.text).then(
    (value) => answer({ id, ok: true, value }),
    (err: unknown) => answer({ id, ok: false, error: errorText(err) }),
  );
}

const channelWindow: ChannelWindow = window;
const handlers = channelWindow.webkit && channelWindow.webkit.messageHandlers;
const channel = handlers && handlers.vesk;
if (channel && window.top === window) {
  // The page's bridge is in place (its script runs first): events sent to
  // this window may come now.
  channel.postMessage(JSON.stringify({ kind: 'ready' })).catch(() => {});
  document.addEventListener('__vesk-call', (event) => carry(channel, event));
}
