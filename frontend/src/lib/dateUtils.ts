// Date keys ("YYYY-MM-DD") are calendar days of the company's zone; timestamps are UTC.
// Every helper shows "—" for what it cannot read and never throws.

export const COMPANY_TIME_ZONE = 'Africa/Casablanca';
export const EMPTY_VALUE = '—';
export const DEFAULT_LOCALE = 'fr-MA';

const DATE_KEY_PATTERN = /^\d{4}-\d{2}-\d{2}$/;
const OFFSET_SUFFIX = /[+-]\d{2}:\d{2}$/;

/** True for a real calendar day written "YYYY-MM-DD" (no 30th of February). */
export function isDateKey(text: unknown): text is string {
  if (typeof text !== 'string' || !DATE_KEY_PATTERN.test(text)) return false;
  const instant = new Date(`${text}T12:00:00Z`);
  return !Number.isNaN(instant.getTime()) && instant.toISOString().slice(0, 10) === text;
}

/** The day in the locale's medium date style; read at noon UTC so the day never shifts. */
export function formatDateKey(key: string | null | undefined, locale: string = DEFAULT_LOCALE): string {
  if (!key || !isDateKey(key)) return EMPTY_VALUE;
  const instant = new Date(`${key}T12:00:00Z`);
  try {
    return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeZone: COMPANY_TIME_ZONE }).format(instant);
  } catch {
    return EMPTY_VALUE;
  }
}

/** A UTC timestamp ("YYYY-MM-DD HH:MM:SS" or ISO 8601) in the company's zone. */
export function formatTimestamp(text: string | null | undefined, locale: string = DEFAULT_LOCALE): string {
  if (!text) return EMPTY_VALUE;
  let iso = text.replace(' ', 'T');
  if (!/[zZ]/.test(iso) && !OFFSET_SUFFIX.test(iso)) iso += 'Z';
  const instant = new Date(iso);
  if (Number.isNaN(instant.getTime())) return EMPTY_VALUE;
  try {
    return new Intl.DateTimeFormat(locale, {
      dateStyle: 'medium',
      timeStyle: 'short',
      timeZone: COMPANY_TIME_ZONE,
    }).format(instant);
  } catch {
    return EMPTY_VALUE;
  }
}

function zonedParts(now: Date): Record<string, string> {
  const parts = new Intl.DateTimeFormat('en-GB', {
    timeZone: COMPANY_TIME_ZONE,
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
  }).formatToParts(now);
  return Object.fromEntries(parts.map((part) => [part.type, part.value]));
}

/** Today's date key in the company's zone, whatever the machine's zone. */
export function todayKey(now: Date = new Date()): string {
  const parts = zonedParts(now);
  return `${parts.year.padStart(4, '0')}-${parts.month}-${parts.day}`;
}

/** The company's wall-clock time "HH:MM", 24-hour. */
export function currentTimeText(now: Date = new Date()): string {
  const parts = zonedParts(now);
  return `${parts.hour}:${parts.minute}`;
}
