import { describe, expect, it } from 'vitest';
import { pickFile } from './dialogs';
import { isInAppRoute } from './routes';
import { installBackend } from '../test/fakeBackend';

describe('pickFile', () => {
  it.each([
    { name: 'a path', answer: '/home/a/liste.xlsx', expected: { status: 'selected', path: '/home/a/liste.xlsx' } },
    { name: 'cancelled', answer: null, expected: { status: 'cancelled' } },
    { name: 'an empty text', answer: '', expected: { status: 'cancelled' } },
  ])('$name', async ({ answer, expected }) => {
    const backend = installBackend({ 'plugin:dialog|open': () => answer });
    const filters = [{ name: 'Excel', extensions: ['xlsx'] }];
    await expect(pickFile({ filters })).resolves.toEqual(expected);
    expect(backend.calls('plugin:dialog|open')).toEqual([{ options: { filters, multiple: false, directory: false } }]);
  });
});

describe('isInAppRoute', () => {
  it.each([
    { route: '/leaves', expected: true },
    { route: '/employees/3?tab=contracts', expected: true },
    { route: 'https://example.com/', expected: false },
    { route: '//example.com/x', expected: false },
    { route: '/\\example.com', expected: false },
    { route: 'javascript:alert(1)', expected: false },
    { route: 'leaves', expected: false },
    { route: null, expected: false },
  ])('$route → $expected', ({ route, expected }) => {
    expect(isInAppRoute(route)).toBe(expected);
  });
});
