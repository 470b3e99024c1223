import { z } from 'zod';

function readCentimes(value: number | string | bigint | null | undefined): bigint {
  if (typeof value === 'bigint') return value;
  if (typeof value === 'number') return Number.isSafeInteger(value) ? BigInt(value) : 0n;
  if (typeof value === 'string' && /^[+-]?\d+$/.test(value.trim())) return BigInt(value.trim());
  return 0n;
}

/**
 * An amount of centimes in the locale's currency format for MAD. The dirhams go through
 * the locale's format; the cents are written exactly (never through floating point).
 */
export function formatMoney(value: number | string | bigint | null | undefined, locale = 'fr-MA'): string {
  const centimes = readCentimes(value);
  const negative = centimes < 0n;
  const absolute = negative ? -centimes : centimes;
  const dirhams = absolute / 100n;
  const cents = Number(absolute % 100n);
  const currency = new Intl.NumberFormat(locale, {
    style: 'currency',
    currency: 'MAD',
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
  });
  const centsText = new Intl.NumberFormat(locale, { minimumIntegerDigits: 2, useGrouping: false }).format(cents);
  const amount = negative ? (dirhams === 0n ? -0 : -dirhams) : dirhams;
  return currency
    .formatToParts(amount as number | bigint)
    .map((part) => (part.type === 'fraction' ? centsText : part.value))
    .join('');
}

/** A date key "YYYY-MM-DD" from 1900 on that reads back as the same calendar day. */
export const dateKeySchema = z
  .string()
  .regex(/^\d{4}-\d{2}-\d{2}$/)
  .refine((text) => text.slice(0, 4) >= '1900', { message: 'Invalid date' })
  .refine(
    (text) => {
      const instant = new Date(`${text}T00:00:00Z`);
      return !Number.isNaN(instant.getTime()) && instant.toISOString().slice(0, 10) === text;
    },
    { message: 'Invalid date' },
  );

/**
 * The locale of the numbers, dates and amounts of an interface language: "ar-MA" for Arabic
 * (Latin digits, as Moroccan offices write them, so a screen never mixes digit systems),
 * "fr-MA" otherwise.
 */
export function localeOf(language: string): 'fr-MA' | 'ar-MA' {
  return language === 'ar' || language.startsWith('ar-') ? 'ar-MA' : 'fr-MA';
}

/** A count or other number in the interface language's locale. */
export function formatNumber(value: number, language: string): string {
  return new Intl.NumberFormat(localeOf(language)).format(value);
}
