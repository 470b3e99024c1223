import { describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { createI18n, directionOf, i18nOptions, resources, setLanguage } from './index';

function instanceIn(language: 'fr' | 'ar') {
  const instance = createI18n();
  void instance.changeLanguage(language);
  return instance;
}

const fr = instanceIn('fr');
const ar = instanceIn('ar');
const instances = { fr, ar };

describe('plural forms', () => {
  it.each([
    // French: 0 and 1 are "one", exact millions are "many", the rest "other"; _zero wins for 0.
    { lng: 'fr', key: 'targeted.punch.selected', count: 0, expected: 'Aucun employé sélectionné' },
    { lng: 'fr', key: 'targeted.punch.selected', count: 1, expected: '1 employé sélectionné' },
    { lng: 'fr', key: 'targeted.punch.selected', count: 5, expected: '5 employés sélectionnés' },
    { lng: 'fr', key: 'targeted.punch.saved', count: 0, expected: '0 pointage enregistré' },
    { lng: 'fr', key: 'targeted.punch.saved', count: 1, expected: '1 pointage enregistré' },
    { lng: 'fr', key: 'targeted.punch.saved', count: 7, expected: '7 pointages enregistrés' },
    { lng: 'fr', key: 'targeted.punch.saved', count: 1000000, expected: '1000000 pointage(s) enregistré(s)' },
    { lng: 'fr', key: 'targeted.punch.failed', count: 2, expected: '2 non enregistrés' },
    { lng: 'fr', key: 'targeted.punch.save', count: 1, expected: 'Enregistrer le pointage — 1 employé' },
    // Arabic: zero, one, two, few (3–10 mod 100), many (11–99 mod 100), other.
    { lng: 'ar', key: 'targeted.punch.selected', count: 0, expected: 'لم يتم اختيار أي موظف' },
    { lng: 'ar', key: 'targeted.punch.selected', count: 1, expected: '1 موظف محدد' },
    { lng: 'ar', key: 'targeted.punch.selected', count: 2, expected: '2 موظفان محددان' },
    { lng: 'ar', key: 'targeted.punch.selected', count: 3, expected: '3 موظفين محددين' },
    { lng: 'ar', key: 'targeted.punch.selected', count: 10, expected: '10 موظفين محددين' },
    { lng: 'ar', key: 'targeted.punch.selected', count: 103, expected: '103 موظفين محددين' },
    { lng: 'ar', key: 'targeted.punch.selected', count: 11, expected: '11 موظفاً محدداً' },
    { lng: 'ar', key: 'targeted.punch.selected', count: 99, expected: '99 موظفاً محدداً' },
    { lng: 'ar', key: 'targeted.punch.selected', count: 100, expected: '100 من الموظفين المحددين' },
    { lng: 'ar', key: 'targeted.punch.selected', count: 102, expected: '102 من الموظفين المحددين' },
    // No "_two" form: the base text with the number filled in.
    { lng: 'ar', key: 'targeted.punch.saved', count: 2, expected: 'تم حفظ 2 تسجيل حضور' },
    { lng: 'ar', key: 'targeted.punch.saved', count: 0, expected: 'تم حفظ 0 تسجيل حضور' },
    { lng: 'ar', key: 'targeted.punch.saved', count: 100, expected: 'تم حفظ 100 من تسجيلات الحضور' },
  ])('$lng: $key with $count', ({ lng, key, count, expected }) => {
    expect(instances[lng as 'fr' | 'ar'].t(key, { count })).toBe(expected);
  });

  it.each([
    // A count given as text selects no plural form: only the base key is a candidate.
    { lng: 'fr', key: 'targeted.punch.saved', count: '5', expected: '5 pointage(s) enregistré(s)' },
    { lng: 'ar', key: 'targeted.punch.saved', count: '1', expected: 'تم حفظ 1 تسجيل حضور' },
    { lng: 'fr', key: 'targeted.punch.selected', count: '1', expected: 'targeted.punch.selected' },
  ])('$lng: $key with the text count "$count"', ({ lng, key, count, expected }) => {
    expect(instances[lng as 'fr' | 'ar'].t(key, { count })).toBe(expected);
  });
});

describe('fallback and defaults', () => {
  // An Arabic dictionary with one text and one plural variant taken out.
  const arabicWithGaps = structuredClone(resources.ar.translation) as typeof resources.ar.translation;
  delete (arabicWithGaps.common as Partial<typeof arabicWithGaps.common>).save;
  delete (arabicWithGaps.targeted.punch as Partial<typeof arabicWithGaps.targeted.punch>).selected_two;
  const gappy = i18next.createInstance();
  void gappy.init({
    ...i18nOptions,
    lng: 'ar',
    resources: { ...resources, ar: { translation: arabicWithGaps } },
  });

  it.each([
    { name: 'key missing in Arabic shows French', run: () => gappy.t('common.save'), expected: 'Enregistrer' },
    {
      name: 'missing Arabic variant falls back to the French candidates, then the French base',
      run: () => gappy.t('targeted.punch.selected', { count: 2 }),
      // French "other" for 2 is present.
      expected: '2 employés sélectionnés',
    },
    {
      name: 'key in neither shows the default text',
      run: () => ar.t('nowhere.key', { defaultValue: 'Texte par défaut' }),
      expected: 'Texte par défaut',
    },
    { name: 'key in neither without default shows the key path', run: () => ar.t('nowhere.key'), expected: 'nowhere.key' },
    {
      name: 'the dictionary text wins over a default',
      run: () => fr.t('attendance.title', { defaultValue: 'Autre texte' }),
      expected: 'Pointage & Présence des Équipes',
    },
    {
      name: 'a route-path key is looked up unchanged',
      run: () => ar.t('analytics.actions./employees/new'),
      expected: 'إضافة موظف',
    },
  ])('$name', ({ run, expected }) => {
    expect(run()).toBe(expected);
  });
});

describe('placeholders', () => {
  it.each([
    {
      name: 'values are inserted without escaping',
      run: () => fr.t('lists.confirmRecord', { name: '<b>Amal</b> & co' }),
      expected: 'Confirmer l’action pour <b>Amal</b> & co',
    },
    {
      name: 'numbers are inserted without formatting',
      run: () => fr.t('reports.rowCount', { count: 1234567 }),
      expected: '1234567 ligne(s)',
    },
    {
      name: 'several values fill one text',
      run: () => ar.t('reports.page', { page: 2, pages: 9 }),
      expected: 'الصفحة 2 / 9',
    },
    {
      name: 'a count that is not named count selects no plural',
      run: () => fr.t('admin.groupCount', { selected: 3, total: 12 }),
      expected: '3 / 12 sélectionnées',
    },
  ])('$name', ({ run, expected }) => {
    expect(run()).toBe(expected);
  });
});

describe('language and direction', () => {
  it('starts in French with French as fallback', () => {
    const instance = createI18n();
    expect(instance.language).toBe('fr');
    expect(instance.options.fallbackLng).toEqual(['fr']);
    expect(instance.t('common.save')).toBe('Enregistrer');
  });

  it('switches language at once and reports the direction', async () => {
    const instance = createI18n();
    expect(await setLanguage(instance, 'ar')).toBe('rtl');
    expect(instance.t('common.save')).toBe('حفظ');
    expect(instance.dir()).toBe('rtl');
    expect(await setLanguage(instance, 'fr')).toBe('ltr');
    expect(instance.t('common.save')).toBe('Enregistrer');
    expect(instance.dir()).toBe('ltr');
  });

  it.each([
    { language: 'ar', expected: 'rtl' },
    { language: 'ar-MA', expected: 'rtl' },
    { language: 'fr', expected: 'ltr' },
    { language: 'arabic', expected: 'ltr' },
  ])('directionOf($language) is $expected', ({ language, expected }) => {
    expect(directionOf(language)).toBe(expected);
  });
});
