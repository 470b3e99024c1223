import { describe, expect, it } from 'vitest';
import fr from './fr.json';
import ar from './ar.json';
import expectedKeys from './__fixtures__/keys.json';
import arabicQuoted from './__fixtures__/arabic-quoted.json';
import frenchQuoted from './__fixtures__/french-quoted.json';
import { flatten, placeholders } from './testing';

const expectedGroups = expectedKeys as Record<string, string[]>;
const expectedPaths = Object.entries(expectedGroups).flatMap(([group, keys]) =>
  keys.map((key) => `${group}.${key}`),
);
const dictionaries = { fr: flatten(fr), ar: flatten(ar) };

// The placeholder names the texts may use.
const PLACEHOLDER_NAMES = new Set(
  (
    'count name date total page pages value fields column valid warnings errors created updated ' +
    'skipped failed missing rest unresolved justified unjustified previous present absent late year ' +
    'granted revoked hours minutes time event username duration matricule status selected company version'
  ).split(' '),
);

describe('dictionary key sets', () => {
  it('lists 1,332 keys in 34 groups', () => {
    expect(Object.keys(expectedGroups)).toHaveLength(34);
    expect(expectedPaths).toHaveLength(1332);
    expect(new Set(expectedPaths).size).toBe(1332);
  });

  it.each(['fr', 'ar'] as const)('%s holds exactly the expected keys, in order', (language) => {
    const entries = dictionaries[language];
    expect(entries.map(([path]) => path)).toEqual(expectedPaths);
    expect(Object.keys(language === 'fr' ? fr : ar)).toEqual(Object.keys(expectedGroups));
  });

  it.each(['fr', 'ar'] as const)('%s holds a non-empty text at every leaf', (language) => {
    for (const [path, text] of dictionaries[language]) {
      expect(typeof text, path).toBe('string');
      expect((text as string).trim().length, path).toBeGreaterThan(0);
    }
  });

  it('gives each text the same placeholders in both languages, from the known names', () => {
    const arabic = new Map(dictionaries.ar);
    for (const [path, french] of dictionaries.fr) {
      const names = placeholders(french as string);
      expect(placeholders(arabic.get(path) as string), path).toEqual(names);
      for (const name of names) expect(PLACEHOLDER_NAMES.has(name), `${path}: ${name}`).toBe(true);
    }
  });

  it('writes placeholders as two braces around a bare name', () => {
    for (const [path, text] of [...dictionaries.fr, ...dictionaries.ar]) {
      const braces = (text as string).match(/\{+[^{}]*\}+/g) ?? [];
      for (const brace of braces) expect(brace, path).toMatch(/^\{\{\w+\}\}$/);
    }
  });

  it('translates every text except the language names and the Arabic-name labels', () => {
    const arabic = new Map(dictionaries.ar);
    const same = dictionaries.fr
      .filter(([path, text]) => arabic.get(path) === text)
      .map(([path]) => path);
    expect(same).toEqual([
      'common.languageFrench',
      'common.languageArabic',
      'employees.firstNameAr',
      'employees.lastNameAr',
    ]);
  });

  it('keeps the route-path keys of the quick actions intact', () => {
    expect(Object.keys(fr.analytics.actions)).toEqual([
      '/employees/new',
      '/attendance',
      '/leaves',
      '/absences',
      '/reports',
    ]);
  });
});

describe('quoted texts', () => {
  const arabic = new Map(dictionaries.ar) as Map<string, string>;
  const french = new Map(dictionaries.fr) as Map<string, string>;

  // Every mismatch is listed at once: [path, expected, actual].
  function mismatches(quoted: Record<string, string>, dictionary: Map<string, string>) {
    return Object.entries(quoted)
      .filter(([path, text]) => dictionary.get(path) !== text)
      .map(([path, text]) => [path, text, dictionary.get(path)]);
  }

  it('holds every Arabic text the screens quote, character for character', () => {
    expect(Object.keys(arabicQuoted).length).toBeGreaterThan(150);
    expect(mismatches(arabicQuoted as Record<string, string>, arabic)).toEqual([]);
  });

  it('holds every quoted French text of the status, error and vocabulary tables', () => {
    expect(Object.keys(frenchQuoted).length).toBeGreaterThan(400);
    expect(mismatches(frenchQuoted as Record<string, string>, french)).toEqual([]);
  });

  it('keeps the two different Arabic refusals apart', () => {
    expect(arabic.get('backup.errors.FORBIDDEN')).toBe('الوصول غير مسموح.');
    expect(arabic.get('common.accessDenied')).toBe('غير مسموح بالوصول.');
  });
});
