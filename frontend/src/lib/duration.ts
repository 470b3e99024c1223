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

/** "1 h 15", "−0 h 05", Arabic "1 س 15 د"; ASCII digits always. */
export function formatDuration(value: number | string | null | undefined, language = 'fr'): string {
  const total = readMinutes(value);
  const negative = total < 0n;
  const absolute = negative ? -total : total;
  const hours = absolute / 60n;
  const minutes = (absolute % 60n).toString().padStart(2, '0');
  const arabic = language.startsWith('ar');
  const text = `${negative ? '\u2212' : ''}${hours} ${arabic ? 'س' : 'h'} ${minutes}`;
  return arabic ? `${text} د` : text;
}
