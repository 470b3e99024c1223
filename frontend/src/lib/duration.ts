// Durations are whole minutes on the wire; the screen shows hours and minutes.

const MINUTES_PER_HOUR = 60;

export interface DurationParts {
  hours: number;
  minutes: number;
}

/** Whole hours and remaining minutes of the absolute value (the sign is not kept). */
export function splitDuration(minutes: number): DurationParts {
  if (!Number.isSafeInteger(minutes)) throw new RangeError('Duration must be integer minutes');
  const absolute = Math.abs(minutes);
  return { hours: Math.floor(absolute / MINUTES_PER_HOUR), minutes: absolute % MINUTES_PER_HOUR };
}

/** Minutes of hours and minutes; hours ≥ 0, minutes 0 to 59, the total a safe integer. */
export function joinDuration(hours: number, minutes: number): number {
  if (!Number.isSafeInteger(hours) || hours < 0 || !Number.isInteger(minutes) || minutes < 0 || minutes > 59) {
    throw new RangeError('Invalid duration');
  }
  const total = hours * MINUTES_PER_HOUR + minutes;
  if (!Number.isSafeInteger(total)) throw new RangeError('Duration is too large');
  return total;
}

function readMinutes(value: number | string | null | undefined): bigint {
  if (typeof value === 'number') return Number.isSafeInteger(value) ? BigInt(value) : 0n;
  if (typeof value === 'string' && /^[+-]?\d+$/.test(value.trim())) return BigInt(value.trim());
  return 0n;
}

/** The drawn pieces of a duration: the signed hours, the minutes (two digits) and the units. */
export interface DurationPieces {
  /** "−" below zero, "+" above zero when asked for, otherwise empty. */
  sign: string;
  hours: string;
  minutes: string;
  hourUnit: string;
  /** Arabic names the minutes ("د"); French leaves them bare. */
  minuteUnit: string;
  /** Arabic reads right to left: the hours at the right, the minutes' unit at the left. */
  direction: 'ltr' | 'rtl';
}

export function durationPieces(
  value: number | string | null | undefined,
  language = 'fr',
  { plus = false }: { plus?: boolean } = {},
): DurationPieces {
  const total = readMinutes(value);
  const negative = total < 0n;
  const absolute = negative ? -total : total;
  const arabic = language.startsWith('ar');
  return {
    sign: negative ? '\u2212' : plus && total > 0n ? '+' : '',
    hours: (absolute / 60n).toString(),
    minutes: (absolute % 60n).toString().padStart(2, '0'),
    hourUnit: arabic ? 'س' : 'h',
    minuteUnit: arabic ? 'د' : '',
    direction: arabic ? 'rtl' : 'ltr',
  };
}

const LRI = '\u2066';
const PDI = '\u2069';

/**
 * The text of a duration to be drawn in its own direction (`pieces.direction`). In Arabic a sign
 * stays on the left of its hours through a left-to-right isolate; an unsigned one needs none.
 */
export function durationText({ sign, hours, minutes, hourUnit, minuteUnit, direction }: DurationPieces): string {
  if (direction === 'ltr') return `${sign}${hours} ${hourUnit} ${minutes}`;
  const signed = sign ? `${LRI}${sign}${hours}${PDI}` : hours;
  return `${signed} ${hourUnit} ${minutes} ${minuteUnit}`;
}

/** "1 h 15", "−0 h 05", Arabic "1 س 15 د"; ASCII digits always. Plain text, for
 * sentences and labels in the interface's own direction; a cell or a field draws `DurationText`. */
export function formatDuration(value: number | string | null | undefined, language = 'fr'): string {
  const { sign, hours, minutes, hourUnit, minuteUnit } = durationPieces(value, language);
  const text = `${sign}${hours} ${hourUnit} ${minutes}`;
  return minuteUnit ? `${text} ${minuteUnit}` : text;
}
