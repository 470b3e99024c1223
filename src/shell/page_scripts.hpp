#pragma once

// Scripts injected into the application's pages at document start, in the top frame only,
// before the front end's own code runs.

namespace tavrel::shell {

// The script-message channels the scripts post to.
inline constexpr const char* kInvokeChannel = "tavrel";
inline constexpr const char* kOpenerChannel = "tavrel_open";
inline constexpr const char* kDialogChannel = "tavrel_dialog";
// The page posts its interface language ("fr" or "ar") here at start and on every switch.
inline constexpr const char* kLanguageChannel = "tavrel_language";

// Defines window.__TAVREL__.invoke(cmd, args): Promise. The call travels as JSON text
// {"cmd", "args": JSON text} (or {"cmd", "raw": base64} for an ArrayBuffer or typed array); the
// shell answers JSON text of an envelope, unwrapped here so that the promise resolves with the
// value or rejects with the error value unchanged.
inline constexpr const char* kBridgeScript = R"JS((() => {
  'use strict';
  if (window.top !== window || window.__TAVREL__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tavrel;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify.bind(JSON);
  const parse = JSON.parse.bind(JSON);
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    let message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes = args instanceof ArrayBuffer
        ? new Uint8Array(args)
        : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = stringify({ cmd: String(cmd), raw: toBase64(bytes) });
    } else {
      const text = stringify(args === undefined ? {} : args);
      message = stringify({ cmd: String(cmd), args: text === undefined ? '{}' : text });
    }
    post(message).then((reply) => {
      const envelope = parse(reply);
      if (envelope.ok) resolve(envelope.value);
      else reject(envelope.error);
    }, (error) => reject(error && error.message ? error.message : String(error)));
  });
  Object.defineProperty(window, '__TAVREL__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();)JS";

// The default-application service: a click is taken over only when the page has not handled it,
// it is the primary button without Meta or Alt, the nearest link on its path has an address,
// the link opens a new browsing context ("_blank") or Ctrl or Shift is held, and the scheme is
// http, https, mailto or tel. The address then goes to the desktop's default handler.
inline constexpr const char* kOpenerScript = R"JS((() => {
  'use strict';
  if (window.top !== window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tavrel_open;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    const link = path.find((node) => node instanceof Element && node.nodeName.toUpperCase() === 'A');
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (_) {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    post(url.href).catch(() => {});
  });
})();)JS";

// The dialog service: alert shows a native message box and returns at once; confirm shows a
// native yes/no box and returns a promise of the answer.
inline constexpr const char* kDialogScript = R"JS((() => {
  'use strict';
  if (window.top !== window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tavrel_dialog;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify.bind(JSON);
  const text = (value) => (value === undefined ? '' : String(value));
  window.alert = function alert(message) {
    post(stringify({ kind: 'message', message: text(message) })).catch(() => {});
  };
  window.confirm = function confirm(message) {
    return post(stringify({ kind: 'confirm', message: text(message) })).then((answer) => answer === true);
  };
})();)JS";

}  // namespace tavrel::shell
