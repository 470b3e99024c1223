import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage, applyTheme } from './applyPreferences';
import { i18n } from './i18n';

function systemScheme(dark: boolean) {
  window.matchMedia = vi.fn().mockImplementation((query: string) => ({
    matches: dark && query === '(prefers-color-scheme: dark)',
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
}

afterEach(() => {
  // @ts-expect-error jsdom has no matchMedia of its own
  delete window.matchMedia;
});

describe('applyTheme', () => {
  it.each([
    { theme: 'dark', systemDark: false, dark: true },
    { theme: 'light', systemDark: true, dark: false },
    { theme: 'system', systemDark: true, dark: true },
    { theme: 'system', systemDark: false, dark: false },
  ])('$theme with a dark system: $systemDark → dark $dark', ({ theme, systemDark, dark }) => {
    systemScheme(systemDark);
    applyTheme(theme);
    expect(document.documentElement.classList.contains('dark')).toBe(dark);
  });
});

describe('applyLanguage', () => {
  it.each([
    { language: 'ar', dir: 'rtl', text: 'تسجيل الدخول' },
    { language: 'fr', dir: 'ltr', text: 'Se connecter' },
  ])('$language → dir $dir', ({ language, dir, text }) => {
    applyLanguage(language);
    expect(document.documentElement.lang).toBe(language);
    expect(document.documentElement.dir).toBe(dir);
    expect(i18n.t('auth.login')).toBe(text);
  });
});

describe('the language the window is told', () => {
  afterEach(() => {
    delete (window as { webkit?: unknown }).webkit;
  });

  it('each language applied is posted to the window, which then draws its own controls in it', () => {
    const posted: string[] = [];
    (window as { webkit?: unknown }).webkit = {
      messageHandlers: { tavrel_language: { postMessage: (language: string) => Promise.resolve(posted.push(language)) } },
    };
    applyLanguage('ar');
    applyLanguage('fr');
    expect(posted).toEqual(['ar', 'fr']);
  });

  it('a refused or missing channel changes nothing else', () => {
    (window as { webkit?: unknown }).webkit = {
      messageHandlers: { tavrel_language: { postMessage: () => Promise.reject(new Error('gone')) } },
    };
    applyLanguage('ar');
    delete (window as { webkit?: unknown }).webkit;
    applyLanguage('fr');
    expect(document.documentElement.lang).toBe('fr');
  });
});
