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
