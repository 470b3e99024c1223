import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { joinDuration, splitDuration } from '../../lib/duration';

export interface DurationInputProps {
  label: string;
  value: number;
  onChange: (minutes: number) => void;
  name?: string;
  min?: number;
  max?: number;
  disabled?: boolean;
  required?: boolean;
  signed?: boolean;
  showValidation?: boolean;
}

interface Entry {
  sign: 1 | -1;
  hours: string;
  minutes: string;
}

function entryOf(value: number, lastSign: 1 | -1): Entry {
  try {
    const parts = splitDuration(value);
    return { sign: value < 0 ? -1 : value > 0 ? 1 : lastSign, hours: String(parts.hours), minutes: String(parts.minutes) };
  } catch {
    return { sign: lastSign, hours: '0', minutes: '0' };
  }
}

/** The signed total of an entry, or undefined when the entry is not valid. */
export function durationTotal(entry: Entry, options: { min?: number; max?: number; signed?: boolean }): number | undefined {
  if (entry.hours.trim() === '' || entry.minutes.trim() === '') return undefined;
  if (!/^\d+$/.test(entry.hours.trim()) || !/^\d+$/.test(entry.minutes.trim())) return undefined;
  let total: number;
  try {
    total = joinDuration(Number(entry.hours), Number(entry.minutes));
  } catch {
    return undefined;
  }
  const signedTotal = options.signed ? entry.sign * total : total;
  if (!options.signed && signedTotal < (options.min ?? 0)) return undefined;
  if (options.max !== undefined && signedTotal > options.max) return undefined;
  return signedTotal === 0 ? 0 : signedTotal;
}

export function DurationInput({
  label,
  value,
  onChange,
  name,
  min = 0,
  max,
  disabled,
  required,
  signed = false,
  showValidation = false,
}: DurationInputProps) {
  const { t } = useTranslation();
  const id = useId();
  const lastSign = useRef<1 | -1>(value < 0 ? -1 : 1);
  const [entry, setEntry] = useState<Entry>(() => entryOf(value, lastSign.current));
  // A starting value outside the range keeps the form from being sent until it is set; its
  // message shows once the form reports the field (a submission) or after an edit.
  const [invalid, setInvalid] = useState(() => durationTotal(entryOf(value, lastSign.current), { min, max, signed }) === undefined);
  const [revealed, setRevealed] = useState(false);
  const hoursRef = useRef<HTMLInputElement>(null);
  const reported = useRef(value);

  // A value changed from outside refills the fields.
  useEffect(() => {
    if (value === reported.current) return;
    reported.current = value;
    setEntry(entryOf(value, lastSign.current));
    setInvalid(false);
  }, [value]);

  useEffect(() => {
    hoursRef.current?.setCustomValidity(invalid ? t('targeted.time.range') : '');
  }, [invalid, t]);

  const update = (next: Entry) => {
    setEntry(next);
    setRevealed(true);
    lastSign.current = next.sign;
    const total = durationTotal(next, { min, max, signed });
    if (total === undefined) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    reported.current = total;
    onChange(total);
  };

  const fieldClass =
    'h-[38px] w-20 rounded-[var(--radius-control)] border border-control-border bg-surface px-2 text-text aria-[invalid=true]:border-danger';
  const showInvalid = showValidation && invalid && revealed;
  const errorId = `${id}-error`;
  return (
    <fieldset disabled={disabled} className="flex flex-col gap-1">
      <legend className="text-[13px] font-medium">{required ? `${label} *` : label}</legend>
      <div dir="ltr" className="flex items-center gap-2">
        {signed && (
          <select
            aria-label={`${label} — ${t('targeted.time.sign')}`}
            className={fieldClass}
            value={entry.sign}
            onChange={(event) => update({ ...entry, sign: Number(event.target.value) === -1 ? -1 : 1 })}
          >
            <option value={1}>+</option>
            <option value={-1}>−</option>
          </select>
        )}
        <input
          ref={hoursRef}
          type="number"
          min={0}
          step={1}
          required
          aria-label={`${label} — ${t('targeted.time.hours')}`}
          aria-invalid={showInvalid || undefined}
          aria-describedby={showInvalid ? errorId : undefined}
          className={fieldClass}
          onInvalid={() => setRevealed(true)}
          value={entry.hours}
          onChange={(event) => update({ ...entry, hours: event.target.value })}
        />
        <span className="text-muted">{t('targeted.time.hours')}</span>
        <input
          type="number"
          min={0}
          max={59}
          step={1}
          required
          aria-label={`${label} — ${t('targeted.time.minutes')}`}
          aria-invalid={showInvalid || undefined}
          className={fieldClass}
          value={entry.minutes}
          onChange={(event) => update({ ...entry, minutes: event.target.value })}
        />
        <span className="text-muted">{t('targeted.time.minutes')}</span>
      </div>
      {name && <input type="hidden" name={name} value={value} />}
      {showInvalid && (
        <p id={errorId} role="alert" className="text-[12px] text-danger">
          {t('targeted.time.range')}
        </p>
      )}
    </fieldset>
  );
}
