#include "page_bridge.h"

#include "lib/base/json_text.h"

namespace vesk {
namespace {

constexpr std::string_view kInvalidMessage = "invalid bridge message";

// The page's side, in the page's own script world of the top frame: the
// interface the pages use. It has no way to the native side of its own; it
// hands each message to the channel script below through a DOM event on its
// document and gets the reply the same way. Replies are JSON text parsed
// here; events arrive through __veskDispatch.
constexpr std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  if (window.__vesk) return;
  const doc = document;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const CustomEventCtor = CustomEvent;
  const parseJson = JSON.parse;
  const stringifyJson = JSON.stringify;

  const listeners = new Map();
  let nextListenerId = 1;
  // Events that came while nobody listened to their name yet (the page was
  // still starting), for the first listener of that name; at most
  // HELD_LIMIT, the oldest dropped first. A name that has had a listener is
  // no longer held.
  const HELD_LIMIT = 100;
  const held = [];
  const heard = new Set();
  const pendingCalls = new Map();
  let nextCallId = 1;

  doc.addEventListener('__vesk-reply', (event) => {
    let reply;
    try {
      reply = parseJson(event.detail);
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
  });

  const send = (message) => {
    let text;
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
  };

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);

  const deliver = (event, payloadText) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    let payload;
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
  };

  const dispatch = (event, payloadText) => {
    if (!listeners.has(event) && !heard.has(event)) {
      held.push([event, payloadText]);
      if (held.length > HELD_LIMIT) held.shift();
      return;
    }
    deliver(event, payloadText);
  };

  // Hands the events held for `name` to its listeners, after the call that
  // registered the first of them has returned.
  const deliverHeld = (name) => {
    heard.add(name);
    const mine = [];
    for (let i = 0; i < held.length; ) {
      if (held[i][0] === name) mine.push(held.splice(i, 1)[0][1]);
      else i += 1;
    }
    if (mine.length === 0) return;
    setTimeout(() => {
      for (const payloadText of mine) deliver(name, payloadText);
    });
  };

  const bridge = Object.freeze({
    invoke(cmd, args) {
      const message = { kind: 'invoke', cmd: String(cmd) };
      if (args === undefined) message.args = {};
      else if (isBytes(args)) message.bytes = true;
      else message.args = args;
      return send(message);
    },
    listen(event, handler) {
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
    },
    emit(event, payload) {
      const message = { kind: 'emit', event: String(event) };
      message.payload = payload === undefined ? null : payload;
      return send(message).then(() => undefined);
    },
    appVersion() {
      return send({ kind: 'version' });
    },
  });

  Object.defineProperty(window, '__vesk', { value: bridge });
  Object.defineProperty(window, '__veskDispatch', { value: dispatch });
})();
)JS";

// The native side's end, in a script world of our own in the top frame only:
// the message handler exists in that world alone, so no script of the page
// and nothing in a frame inside it can post to it directly.
constexpr std::string_view kChannelScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vesk;
  if (!channel || window.top !== window) return;
  const answer = (reply) => {
    document.dispatchEvent(new CustomEvent('__vesk-reply', { detail: JSON.stringify(reply) }));
  };
  // The page's bridge is in place (its script runs first): events sent to
  // this window may come now.
  channel.postMessage(JSON.stringify({ kind: 'ready' })).catch(() => {});
  document.addEventListener('__vesk-call', (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch (err) {
      return;
    }
    if (!call || typeof call.text !== 'string') return;
    channel.postMessage(call.text).then(
      (value) => answer({ id: call.id, ok: true, value }),
      (err) => answer({ id: call.id, ok: false, error: String(err && err.message !== undefined ? err.message : err) }),
    );
  });
})();
)JS";

Result<std::string> string_member(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string())
    return make_error(std::string(kInvalidMessage));
  return it->get<std::string>();
}

}  // namespace

const std::string& bridge_script() {
  static const std::string script(kBridgeScript);
  return script;
}

const std::string& bridge_channel_script() {
  static const std::string script(kChannelScript);
  return script;
}

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto parsed = parse_json_text(text);
  if (!parsed)
    return make_error(std::string(kInvalidMessage) + ": " + parsed.error());
  nlohmann::json& message = *parsed;
  if (!message.is_object())
    return make_error(std::string(kInvalidMessage));
  auto kind = string_member(message, "kind");
  if (!kind)
    return make_error(kind.error());
  if (*kind == "invoke") {
    auto command = string_member(message, "cmd");
    if (!command)
      return make_error(command.error());
    BridgeInvoke call{std::move(*command), std::nullopt};
    if (auto args = message.find("args"); args != message.end() && args->is_object())
      call.args = std::move(*args);
    return BridgeMessage(std::move(call));
  }
  if (*kind == "emit") {
    auto event = string_member(message, "event");
    if (!event)
      return make_error(event.error());
    nlohmann::json payload = nullptr;
    if (auto it = message.find("payload"); it != message.end())
      payload = std::move(*it);
    return BridgeMessage(BridgeEmit{std::move(*event), std::move(payload)});
  }
  if (*kind == "version")
    return BridgeMessage(BridgeVersion{});
  if (*kind == "ready")
    return BridgeMessage(BridgeReady{});
  return make_error(std::string(kInvalidMessage));
}

Result<std::string> bridge_json_text(const nlohmann::json& value) {
  if (!json_within_depth(value))
    return make_error(too_deep_to_write_error());
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

Result<std::string> bridge_json_text(const nlohmann::ordered_json& value) {
  if (!json_within_depth(value))
    return make_error(too_deep_to_write_error());
  return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

Result<std::string> event_dispatch_script(std::string_view event, const nlohmann::json& payload) {
  auto payload_text = bridge_json_text(payload);
  if (!payload_text)
    return make_error(payload_text.error());
  // Two strings: always within the limit.
  std::string event_literal = *bridge_json_text(nlohmann::json(std::string(event)));
  std::string payload_literal = *bridge_json_text(nlohmann::json(std::move(*payload_text)));
  return "window.__veskDispatch && window.__veskDispatch(" + event_literal + ", " +
         payload_literal + ");";
}

}  // namespace vesk
