import { afterEach, describe, expect, it, vi } from 'vitest';
import { BRIDGE_MISSING_MESSAGE, invokeCommand, isCodeError } from './ipc';

afterEach(() => {
  delete window.__TAVREL__;
});

describe('invokeCommand', () => {
  it('sends the command with an empty object when no arguments are given', async () => {
    const invoke = vi.fn().mockResolvedValue({ ok: 1 });
    window.__TAVREL__ = { invoke };
    await expect(invokeCommand('get_app_info')).resolves.toEqual({ ok: 1 });
    expect(invoke).toHaveBeenCalledWith('get_app_info', {});
  });

  it('hands arguments and options to the bridge untouched', async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    window.__TAVREL__ = { invoke };
    const args = { userId: 'u1', page: 2 };
    const options = { marker: true };
    await invokeCommand('list_users', args, options);
    expect(invoke).toHaveBeenCalledWith('list_users', args, options);
  });

  it.each([
    { name: 'a message text', error: 'Identifiants invalides.' },
    { name: 'a code object', error: { code: 'FORBIDDEN' } },
  ])('rejects with the raw error value: $name', async ({ error }) => {
    window.__TAVREL__ = { invoke: vi.fn().mockRejectedValue(error) };
    await expect(invokeCommand('login', {})).rejects.toBe(error);
  });

  it('rejects with a clear text when the bridge is missing', async () => {
    await expect(invokeCommand('get_app_info')).rejects.toThrow(BRIDGE_MISSING_MESSAGE);
  });

  it('turns a bridge that throws into a rejection', async () => {
    window.__TAVREL__ = {
      invoke: () => {
        throw 'boom';
      },
    };
    await expect(invokeCommand('x')).rejects.toBe('boom');
  });
});

describe('isCodeError', () => {
  it.each([
    { value: { code: 'BACKUP_BUSY' }, expected: true },
    { value: 'BACKUP_BUSY', expected: false },
    { value: null, expected: false },
    { value: { code: 3 }, expected: false },
  ])('$value → $expected', ({ value, expected }) => {
    expect(isCodeError(value)).toBe(expected);
  });
});
