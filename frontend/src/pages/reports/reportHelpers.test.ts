import { describe, expect, it } from 'vitest';
import { durationLabel, reportDescription, reportError, reportValue } from './reportHelpers';

describe('durationLabel', () => {
  it.each([
    ['Retard (min)', 'minutes', 'Retard'],
    ['Durée demandée  (minutes)', 'minutes', 'Durée demandée'],
    ['التأخر (دقيقة)', 'minutes', 'التأخر'],
    ['المدة (دقائق) (min)', 'minutes', 'المدة'],
    ['Travail(minute)', 'minutes', 'Travail'],
    ['Retard (min)', 'integer', 'Retard (min)'],
    ['Retard (h)', 'minutes', 'Retard (h)'],
  ])('%s as %s', (label, kind, expected) => {
    expect(durationLabel(label, kind)).toBe(expected);
  });
  it('accepts null', () => expect(durationLabel(null, 'minutes')).toBe(''));
});

describe('reportDescription', () => {
  it.each([
    [
      'Données enregistrées · durées en minutes. durées en minutes',
      'Données enregistrées · durées en heures/minutes (CSV : minutes). durées en minutes',
    ],
    ['البيانات · المدد بالدقائق.', 'البيانات · المدد بالساعات والدقائق (CSV: دقائق).'],
    ['Sans durée', 'Sans durée'],
  ])('%s', (text, expected) => expect(reportDescription(text)).toBe(expected));
  it('keeps a dollar sign as written', () =>
    expect(reportDescription('$& durées en minutes')).toBe('$& durées en heures/minutes (CSV : minutes)'));
  it('accepts null', () => expect(reportDescription(undefined)).toBe(''));
});

describe('reportError', () => {
  it.each([
    [{ code: 'VALIDATION' }, 'VALIDATION'],
    [{ code: 'SOMETHING_NEW' }, 'SOMETHING_NEW'],
    [{ code: 7 }, 'DATABASE'],
    ['Accès non autorisé.', 'DATABASE'],
    [null, 'DATABASE'],
    [new Error('x'), 'DATABASE'],
  ])('%j', (error, expected) => expect(reportError(error)).toBe(expected));
});

describe('reportValue', () => {
  it.each([
    ['', 'text', 'fr-MA', '—'],
    [null, 'integer', 'fr-MA', '—'],
    ['Alaoui Sara', 'text', 'fr-MA', 'Alaoui Sara'],
    ['75', 'minutes', 'fr-MA', '1 h 15'],
    ['-5', 'minutes', 'fr-MA', '\u22120 h 05'],
    ['75', 'minutes', 'ar-MA', '1 س 15 د'],
    ['not a date', 'date', 'fr-MA', '—'],
    ['abc', 'integer', 'fr-MA', 'abc'],
  ])('%s as %s in %s', (value, kind, locale, expected) => {
    expect(reportValue(value, kind, locale)).toBe(expected);
  });

  it('groups integers of any length without losing a digit', () => {
    const long = '123456789012345678901234567890';
    const grouped = new Intl.NumberFormat('fr-MA').format(BigInt(long));
    expect(reportValue(long, 'integer', 'fr-MA')).toBe(grouped);
    expect(grouped.replace(/\D/g, '')).toBe(long);
    expect(reportValue('-9007199254740993', 'integer', 'ar-MA').replace(/[^\d-]/g, '')).toBe('-9007199254740993');
  });

  it('formats dates and money in the locale', () => {
    expect(reportValue('2025-03-14', 'date', 'fr-MA')).toBe(
      new Intl.DateTimeFormat('fr-MA', { dateStyle: 'medium', timeZone: 'Africa/Casablanca' }).format(
        new Date('2025-03-14T12:00:00Z'),
      ),
    );
    expect(reportValue('123456', 'money', 'fr-MA')).toContain('234,56');
  });
});
