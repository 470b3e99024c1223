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

interface LanguageChannel {
  postMessage: (message: string) => Promise<unknown> | void;
}

/**
 * Tells the window the interface language: the web engine then draws its own controls (date and
 * month fields) in French or Arabic rather than in the machine's language. Absent outside the window.
 */
function reportLanguage(language: string): void {
  const handlers = (window as { webkit?: { messageHandlers?: Record<string, LanguageChannel | undefined> } }).webkit
    ?.messageHandlers;
  const channel = handlers?.tavrel_language;
  if (!channel) return;
  try {
    void Promise.resolve(channel.postMessage(language)).catch(() => undefined);
  } catch {
    // A window without the channel draws its controls in its own language.
  }
}

/** Sets lang and dir on the root element, switches the translation service and tells the window. */
export function applyLanguage(language: string): void {
  const root = document.documentElement;
  root.lang = language;
  root.dir = language === 'ar' ? 'rtl' : 'ltr';
  if (i18n.language !== language) void i18n.changeLanguage(language);
  reportLanguage(language);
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
