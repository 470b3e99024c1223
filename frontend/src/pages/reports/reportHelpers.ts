// Pure helpers of the reports page, available to other screens.
import { formatDateKey, EMPTY_VALUE } from '../../lib/dateUtils';
import { formatDuration } from '../../lib/duration';
import { formatMoney } from '../../lib/hrFormatting';
import type { ColumnKind } from './reportsService';

const MINUTE_UNIT = /\s*\((?:min|minute|minutes|دقيقة|دقائق)\)/gu;
const INTEGER_TEXT = /^[+-]?\d+$/;

/** A minutes column's label without its unit ("Retard (min)" → "Retard"); other kinds unchanged. */
export function durationLabel(label: string | null | undefined, kind: ColumnKind | string): string {
  const text = label ?? '';
  return kind === 'minutes' ? text.replace(MINUTE_UNIT, '') : text;
}

/** The report note as the screen shows it: durations in hours and minutes, CSV files in minutes. */
export function reportDescription(text: string | null | undefined): string {
  return (text ?? '')
    .replace('durées en minutes', () => 'durées en heures/minutes (CSV : minutes)')
    .replace('المدد بالدقائق', () => 'المدد بالساعات والدقائق (CSV: دقائق)');
}

/** The code of a report error value; anything else is "DATABASE". */
export function reportError(error: unknown): string {
  if (typeof error === 'object' && error !== null && 'code' in error) {
    const code = (error as { code: unknown }).code;
    if (typeof code === 'string') return code;
  }
  return 'DATABASE';
}

/** One cell or total for display in `locale` ("fr-MA" or "ar-MA"). */
export function reportValue(value: string | null | undefined, kind: ColumnKind | string, locale: string): string {
  if (value === null || value === undefined || value === '') return EMPTY_VALUE;
  switch (kind) {
    case 'money':
      return formatMoney(value, locale);
    case 'date':
      return formatDateKey(value, locale);
    case 'minutes':
      return formatDuration(value, locale);
    case 'integer': {
      const text = value.trim();
      // Through BigInt, so that no digit of a long count is lost.
      return INTEGER_TEXT.test(text) ? new Intl.NumberFormat(locale).format(BigInt(text)) : value;
    }
    default:
      return value;
  }
}
