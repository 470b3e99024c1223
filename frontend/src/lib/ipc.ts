// The one road from the interface to the backend. The desktop shell injects
// `window.__TAVREL__` at document start; its `invoke` resolves with the command's
// JSON result and rejects with the backend's error value unchanged (a JSON string,
// or an object whose only key is "code").

export interface TavrelBridge {
  invoke(command: string, args: unknown, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __TAVREL__?: TavrelBridge;
  }
}

export const BRIDGE_MISSING_MESSAGE =
  "Le pont de communication avec l'application est indisponible.";

function bridge(): TavrelBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const candidate = window.__TAVREL__;
  if (candidate && typeof candidate.invoke === 'function') return candidate;
  return undefined;
}

/**
 * Sends `command` with one JSON object of arguments (`{}` when the command takes none)
 * and returns the backend's answer. No retry, no time-out, no transformation: the caller
 * maps a rejection itself. `options` goes to the bridge untouched.
 */
export function invokeCommand<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  const target = bridge();
  if (!target) {
    return Promise.reject(new Error(BRIDGE_MISSING_MESSAGE));
  }
  try {
    const answer =
      options === undefined ? target.invoke(command, args) : target.invoke(command, args, options);
    return Promise.resolve(answer) as Promise<T>;
  } catch (error) {
    // A bridge that throws synchronously still answers through the promise.
    return Promise.reject(error);
  }
}

/** True when a rejected value is the backend's {code} form rather than a message text. */
export function isCodeError(value: unknown): value is { code: string } {
  return (
    typeof value === 'object' &&
    value !== null &&
    'code' in value &&
    typeof (value as { code: unknown }).code === 'string'
  );
}
