import { describe, expect, it } from 'vitest';
import { currentTimeText, formatDateKey, formatTimestamp, isDateKey, todayKey } from './dateUtils';
import { formatDuration, joinDuration, splitDuration } from './duration';
import { dateKeySchema, formatMoney, formatNumber, localeOf } from './hrFormatting';

declare const process: { env: Record<string, string | undefined> };

// The machine's zone must not matter: run these cases far from Casablanca.
process.env.TZ = 'Pacific/Kiritimati';


// Locale data differs between engines; the expectations are the engine's own medium
// styles for the instant that must be shown, read in UTC.
const utcDate = (iso: string, locale = 'fr-MA') =>
  new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeZone: 'UTC' }).format(new Date(iso));
const utcDateTime = (iso: string, locale = 'fr-MA') =>
  new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short', timeZone: 'UTC' }).format(new Date(iso));

/** The digits of a text in ASCII (Arabic-Indic digits mapped), everything else dropped. */
const digitsOf = (text: string) =>
  text.replace(/[\u0660-\u0669]/g, (digit) => String(digit.charCodeAt(0) - 0x0660)).replace(/\D/g, '');

describe('isDateKey', () => {
  it.each([
    { input: '2024-02-29', expected: true },
    { input: '2023-02-29', expected: false },
    { input: '2024-02-30', expected: false },
    { input: '2024-13-01', expected: false },
    { input: '31/03/2024', expected: false },
    { input: '2024-3-31', expected: false },
    { input: '', expected: false },
  ])('$input → $expected', ({ input, expected }) => {
    expect(isDateKey(input)).toBe(expected);
  });
});

describe('formatDateKey', () => {
  it.each([
    { name: 'the 31st of March 2024 stays the 31st', key: '2024-03-31', locale: 'fr-MA', expected: utcDate('2024-03-31T12:00:00Z') },
    { name: 'Arabic', key: '2024-03-31', locale: 'ar-MA', expected: utcDate('2024-03-31T12:00:00Z', 'ar-MA') },
    { name: 'empty', key: '', locale: 'fr-MA', expected: '—' },
    { name: 'null', key: null, locale: 'fr-MA', expected: '—' },
    { name: 'month 13', key: '2024-13-01', locale: 'fr-MA', expected: '—' },
    { name: 'day-first with slashes', key: '31/03/2024', locale: 'fr-MA', expected: '—' },
  ])('$name', ({ key, locale, expected }) => {
    expect(formatDateKey(key, locale)).toBe(expected);
  });
});

describe('formatTimestamp', () => {
  it.each([
    // Casablanca is one hour ahead of UTC on these dates.
    { name: 'UTC with a space is the next day in Casablanca', input: '2024-06-01 23:30:00', expected: utcDateTime('2024-06-02T00:30:00Z') },
    { name: 'ISO with Z', input: '2024-06-01T10:00:00Z', expected: utcDateTime('2024-06-01T11:00:00Z') },
    { name: 'ISO with lower-case z', input: '2024-06-01T10:00:00z', expected: utcDateTime('2024-06-01T11:00:00Z') },
    { name: 'ISO with an offset', input: '2024-06-01T10:00:00+02:00', expected: utcDateTime('2024-06-01T09:00:00Z') },
    { name: 'ISO without a zone is UTC', input: '2024-06-01T10:00:00', expected: utcDateTime('2024-06-01T11:00:00Z') },
    { name: 'empty', input: '', expected: '—' },
    { name: 'unreadable', input: 'hier', expected: '—' },
    { name: 'null', input: null, expected: '—' },
  ])('$name', ({ input, expected }) => {
    expect(formatTimestamp(input, 'fr-MA')).toBe(expected);
  });
});

describe('todayKey and currentTimeText use the company zone', () => {
  it.each([
    { name: '23:30 UTC on a +1 day is the next day', now: '2024-06-01T23:30:00Z', key: '2024-06-02', time: '00:30' },
    { name: 'midday', now: '2025-01-15T12:05:00Z', key: '2025-01-15', time: '13:05' },
  ])('$name', ({ now, key, time }) => {
    expect(todayKey(new Date(now))).toBe(key);
    expect(currentTimeText(new Date(now))).toBe(time);
  });
});

describe('splitDuration and joinDuration', () => {
  it.each([
    { minutes: 75, parts: { hours: 1, minutes: 15 } },
    { minutes: -90, parts: { hours: 1, minutes: 30 } },
    { minutes: 0, parts: { hours: 0, minutes: 0 } },
  ])('split $minutes', ({ minutes, parts }) => {
    expect(splitDuration(minutes)).toEqual(parts);
  });
  it.each([
    { name: 'fraction', call: () => splitDuration(1.5), message: 'Duration must be integer minutes' },
    { name: 'unsafe', call: () => splitDuration(2 ** 60), message: 'Duration must be integer minutes' },
    { name: 'minutes 60', call: () => joinDuration(1, 60), message: 'Invalid duration' },
    { name: 'negative hours', call: () => joinDuration(-1, 0), message: 'Invalid duration' },
    { name: 'too large', call: () => joinDuration(Number.MAX_SAFE_INTEGER, 0), message: 'Duration is too large' },
  ])('refuses $name', ({ call, message }) => {
    expect(call).toThrow(RangeError);
    expect(call).toThrow(message);
  });
  it('joins', () => expect(joinDuration(2, 5)).toBe(125));
});

describe('formatDuration', () => {
  it.each([
    { input: 75, language: 'fr', expected: '1 h 15' },
    { input: 600, language: 'fr', expected: '10 h 00' },
    { input: -5, language: 'fr', expected: '\u22120 h 05' },
    { input: 75, language: 'ar', expected: '1 س 15 د' },
    { input: '90', language: 'fr', expected: '1 h 30' },
    { input: '90071992547409930', language: 'fr', expected: '1501199875790165 h 30' },
    { input: 2 ** 60, language: 'fr', expected: '0 h 00' },
    { input: null, language: 'fr', expected: '0 h 00' },
  ])('$input ($language) → $expected', ({ input, language, expected }) => {
    expect(formatDuration(input, language)).toBe(expected);
  });
});

describe('formatMoney', () => {
  it.each([
    { input: 123456, locale: 'fr-MA', digits: '123456', cents: '56' },
    { input: 5, locale: 'fr-MA', digits: '005', cents: '05' },
    { input: 0, locale: 'fr-MA', digits: '000', cents: '00' },
    { input: '900719925474099199', locale: 'fr-MA', digits: '900719925474099199', cents: '99' },
    { input: 123456, locale: 'ar', digits: '123456', cents: '56' },
    { input: 123456, locale: 'ar-MA', digits: '123456', cents: '56' },
    { input: 'abc', locale: 'fr-MA', digits: '000', cents: '00' },
  ])('$input in $locale', ({ input, locale, digits, cents }) => {
    const text = formatMoney(input, locale);
    // Exact digits, the cents last, and the locale's currency text around them.
    expect(digitsOf(text)).toBe(digits);
    expect(digitsOf(text).endsWith(cents)).toBe(true);
    const sample = new Intl.NumberFormat(locale, { style: 'currency', currency: 'MAD' }).formatToParts(1);
    const currency = sample.find((part) => part.type === 'currency')?.value ?? '';
    expect(text).toContain(currency);
  });

  it("writes the cents in the locale's digits", () => {
    const sample = new Intl.NumberFormat('ar-EG').format(5);
    const text = formatMoney(105, 'ar-EG');
    expect(text).toContain(new Intl.NumberFormat('ar-EG', { minimumIntegerDigits: 2 }).format(5));
    expect(sample).toMatch(/[\u0660-\u0669]/);
  });
});

describe('dateKeySchema', () => {
  it.each([
    { input: '1899-12-31', ok: false },
    { input: '2024-02-30', ok: false },
    { input: '2024-02-29', ok: true },
    { input: '1900-01-01', ok: true },
    { input: '2024-2-29', ok: false },
  ])('$input', ({ input, ok }) => {
    expect(dateKeySchema.safeParse(input).success).toBe(ok);
  });
});

describe('numbers of the interface languages', () => {
  it.each([
    { language: 'fr', locale: 'fr-MA' },
    { language: 'ar', locale: 'ar-MA' },
    { language: 'ar-MA', locale: 'ar-MA' },
    { language: 'en', locale: 'fr-MA' },
  ])('$language counts in $locale', ({ language, locale }) => {
    expect(localeOf(language)).toBe(locale);
  });

  it('Arabic counts use Latin digits, never Arabic-Indic ones', () => {
    const text = formatNumber(1234567, 'ar');
    expect(text).toMatch(/^[0-9\s.,\u00A0\u202F\u066C]+$/);
    expect(text.replace(/\D/g, '')).toBe('1234567');
  });
});
