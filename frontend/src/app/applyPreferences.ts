import { useLayoutEffect } from 'react';
import { i18n } from './i18n';
import { usePreferencesStore, type Theme } from '../stores/preferencesStore';

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

/** Sets the class "dark" on the root element; "system" is read at this moment only. */
export function applyTheme(theme: Theme | string): void {
  const dark = theme === 'dark' || (theme === 'system' && systemPrefersDark());
  document.documentElement.classList.toggle('dark', dark);
}

/** Sets lang and dir on the root element and switches the translation service. */
export function applyLanguage(language: string): void {
  const root = document.documentElement;
  root.lang = language;
  root.dir = language === 'ar' ? 'rtl' : 'ltr';
  if (i18n.language !== language) void i18n.changeLanguage(language);
}

/** Applies the stored preferences now (before the first screen is drawn). */
export function applyPreferences(): void {
  const { theme, language } = usePreferencesStore.getState();
  applyTheme(theme);
  applyLanguage(language);
}

/** Keeps the document in step with the preferences while the root screen is shown. */
export function useApplyPreferences(): void {
  const theme = usePreferencesStore((state) => state.theme);
  const language = usePreferencesStore((state) => state.language);
  useLayoutEffect(() => applyTheme(theme), [theme]);
  useLayoutEffect(() => applyLanguage(language), [language]);
}
