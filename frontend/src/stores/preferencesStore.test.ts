import { describe, expect, it, vi } from 'vitest';

const KEY = 'tavrel-orvanta-preferences';

/** A fresh copy of the store, created as at page load from what storage holds now. */
async function loadStore() {
  vi.resetModules();
  return (await import('./preferencesStore')).usePreferencesStore;
}

describe('preferencesStore reads its entry at creation', () => {
  it.each([
    { name: 'no entry', stored: null, theme: 'system', language: 'fr' },
    { name: 'version 0, language only', stored: '{"state":{"language":"ar"},"version":0}', theme: 'system', language: 'ar' },
    { name: 'version 0, both', stored: '{"state":{"theme":"dark","language":"ar"},"version":0}', theme: 'dark', language: 'ar' },
    { name: 'version 1 is ignored', stored: '{"state":{"language":"ar"},"version":1}', theme: 'system', language: 'fr' },
    { name: 'text that is no JSON', stored: '{"state":', theme: 'system', language: 'fr' },
    { name: 'values taken as they are', stored: '{"state":{"theme":"sepia"},"version":0}', theme: 'sepia', language: 'fr' },
  ])('$name', async ({ stored, theme, language }) => {
    if (stored !== null) window.localStorage.setItem(KEY, stored);
    const store = await loadStore();
    expect(store.getState().theme).toBe(theme);
    expect(store.getState().language).toBe(language);
    // Reading never rewrites the entry.
    expect(window.localStorage.getItem(KEY)).toBe(stored);
  });

  it('every change writes the whole state as version 0, overwriting an ignored entry', async () => {
    window.localStorage.setItem(KEY, '{"state":{"language":"ar"},"version":1}');
    const store = await loadStore();
    store.getState().setTheme('dark');
    expect(JSON.parse(window.localStorage.getItem(KEY) ?? 'null')).toEqual({
      state: { theme: 'dark', language: 'fr' },
      version: 0,
    });
    store.getState().setLanguage('ar');
    expect(window.localStorage.getItem(KEY)).toBe('{"state":{"theme":"dark","language":"ar"},"version":0}');
  });

  it('works in memory when local storage refuses access', async () => {
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const setSpy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    try {
      const store = await loadStore();
      expect(store.getState().language).toBe('fr');
      store.getState().setLanguage('ar');
      expect(store.getState().language).toBe('ar');
    } finally {
      spy.mockRestore();
      setSpy.mockRestore();
    }
  });
});

describe('the session is never kept in web storage', () => {
  it('setSession writes nothing; the legacy entry is purged at load and on clearSession', async () => {
    window.localStorage.setItem('tavrel-auth', 'old');
    window.sessionStorage.setItem('tavrel-auth', 'old');
    vi.resetModules();
    await import('../app/startupPurge');
    expect(window.localStorage.getItem('tavrel-auth')).toBeNull();
    expect(window.sessionStorage.getItem('tavrel-auth')).toBeNull();

    const { useAuthStore } = await import('./authStore');
    useAuthStore.getState().setSession(
      { id: 'u', fullName: 'A', username: 'a', role: 'r', isActive: true, mustChangePassword: false },
      'secret-session',
    );
    const everything = JSON.stringify({ ...window.localStorage }) + JSON.stringify({ ...window.sessionStorage });
    expect(everything).not.toContain('secret-session');

    window.localStorage.setItem('tavrel-auth', 'again');
    useAuthStore.getState().clearSession();
    expect(window.localStorage.getItem('tavrel-auth')).toBeNull();
    expect(useAuthStore.getState().user).toBeNull();
  });
});
