// Translation service: one namespace ("translation"), French and Arabic, French as the
// language at load and as the fallback. Both dictionaries are compiled into the main
// script, so switching language loads nothing.
//
// Lookup of `t(key, { count })`: with a numeric count the candidates are key_zero (only
// when count is exactly 0), key_<CLDR category of the count> and the key itself, tried in
// that order in the current language and then in French; a count given as text selects
// no plural form. A key found nowhere shows the call's default text, else its path.
// Values are inserted unchanged: no HTML escaping (the rendering layer escapes text) and
// no number formatting (screens format numbers and dates themselves).
import i18next, { type i18n, type InitOptions } from 'i18next';
import fr from './fr.json';
import ar from './ar.json';

export const LANGUAGES = ['fr', 'ar'] as const;
export type Language = (typeof LANGUAGES)[number];
export const DEFAULT_LANGUAGE: Language = 'fr';
export const FALLBACK_LANGUAGE: Language = 'fr';
export const NAMESPACE = 'translation';

export type Dictionary = typeof fr;

export const dictionaries: Record<Language, Dictionary> = { fr, ar };

export const resources = {
  fr: { [NAMESPACE]: fr },
  ar: { [NAMESPACE]: ar },
} as const;

export function isLanguage(value: unknown): value is Language {
  return value === 'fr' || value === 'ar';
}

/** The text direction of a language: "rtl" for Arabic, "ltr" otherwise. */
export function directionOf(language: string): 'rtl' | 'ltr' {
  return language === 'ar' || language.startsWith('ar-') ? 'rtl' : 'ltr';
}

export const i18nOptions: InitOptions = {
  resources,
  lng: DEFAULT_LANGUAGE,
  fallbackLng: FALLBACK_LANGUAGE,
  supportedLngs: [...LANGUAGES],
  load: 'languageOnly',
  ns: [NAMESPACE],
  defaultNS: NAMESPACE,
  keySeparator: '.',
  // Keys never name a namespace; route-path keys such as "/employees/new" stay intact.
  nsSeparator: false,
  pluralSeparator: '_',
  interpolation: { escapeValue: false, prefix: '{{', suffix: '}}' },
  returnNull: false,
  returnObjects: false,
  // Resources are inline: initialise synchronously so the first screen renders translated.
  initAsync: false,
};

/**
 * Creates and initialises a translation instance with both dictionaries. The interface
 * mounts one instance at start-up; tests create their own. Pass `plugins` (for example
 * react-i18next's `initReactI18next`) to bind the instance to the rendering layer.
 */
export function createI18n(plugins: Parameters<i18n['use']>[0][] = []): i18n {
  const instance = i18next.createInstance();
  for (const plugin of plugins) instance.use(plugin);
  void instance.init(i18nOptions);
  return instance;
}

/** Switches the language of `instance` and reports the direction to apply to the page. */
export async function setLanguage(instance: i18n, language: Language): Promise<'rtl' | 'ltr'> {
  await instance.changeLanguage(language);
  return directionOf(language);
}
