import { dictionaries } from '../../i18n';
import { reportError } from './reportHelpers';

export type Language = 'fr' | 'ar';

/** The message of a refused report command, from its code; an unknown code reads as a database error. */
export function errorText(t: (key: string) => string, error: unknown): string {
  const code = reportError(error);
  const key = `reports.errors.${code}`;
  const text = t(key);
  return text === key ? t('reports.errors.DATABASE') : text;
}

/** The label of a state code, when the dictionary of `language` has one (own keys only). */
export function stateLabel(t: (key: string) => string, language: Language, code: string): string | null {
  const states = dictionaries[language].reports.states as Record<string, string>;
  return Object.hasOwn(states, code) ? t(`reports.states.${code}`) : null;
}
