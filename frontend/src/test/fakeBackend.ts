// A stand-in for the window's bridge: each command answers through a handler; a command
// without one is refused with {"code":"NOT_IMPLEMENTED"} so a stray call shows up.
import { vi } from 'vitest';
import type { SessionUser } from '../lib/commands';

export type Handler = (args: Record<string, unknown>) => unknown;

export function installBackend(handlers: Record<string, Handler>) {
  const invoke = vi.fn(async (command: string, args: unknown) => {
    const handler = handlers[command];
    if (!handler) throw { code: 'NOT_IMPLEMENTED' };
    return handler((args ?? {}) as Record<string, unknown>);
  });
  window.__TAVREL__ = { invoke };
  return {
    invoke,
    calls: (command: string) => invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args),
  };
}

export function refuse(value: unknown): Handler {
  return () => {
    throw value;
  };
}

export function sessionUser(overrides: Partial<SessionUser> = {}): SessionUser {
  return {
    id: 'u-1',
    fullName: 'Salma Idrissi',
    username: 'salma',
    role: 'Administrateur',
    isActive: true,
    mustChangePassword: false,
    ...overrides,
  };
}

/** A deferred promise, to answer a command later. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Replaces the clipboard: returns what was written, or refuses every write when `fails`. */
export function stubClipboard(fails = false) {
  const written: string[] = [];
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: {
      writeText: async (text: string) => {
        if (fails) throw new Error('denied');
        written.push(text);
      },
    },
  });
  return written;
}
