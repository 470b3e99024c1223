import { useTranslation } from 'react-i18next';

export type Tone =
  | 'emerald'
  | 'amber'
  | 'rose'
  | 'blue'
  | 'orange'
  | 'purple'
  | 'teal'
  | 'indigo'
  | 'slate'
  | 'amberStrong'
  | 'slateStrong'
  | 'neutral';

const STATUSES: Record<string, { tone: Tone; key: string }> = {
  active: { tone: 'emerald', key: 'status.active' },
  suspended: { tone: 'amber', key: 'status.suspended' },
  terminated: { tone: 'rose', key: 'status.terminated' },
  archived: { tone: 'slate', key: 'status.archived' },
  pending: { tone: 'blue', key: 'status.pending' },
  ended: { tone: 'orange', key: 'status.ended' },
  present: { tone: 'emerald', key: 'attendance.status.present' },
  late: { tone: 'amber', key: 'attendance.status.late' },
  half_day: { tone: 'purple', key: 'attendance.status.halfDay' },
  absent: { tone: 'rose', key: 'attendance.status.absent' },
  rest_day: { tone: 'slate', key: 'attendance.status.restDay' },
  holiday: { tone: 'teal', key: 'attendance.status.holiday' },
  on_leave: { tone: 'indigo', key: 'attendance.status.onLeave' },
  expired: { tone: 'amberStrong', key: 'suite.expired' },
  inactive: { tone: 'slateStrong', key: 'suite.inactive' },
};

// Full class names so the style sheet generator finds them.
const TONES: Record<Tone, { pill: string; dot: string }> = {
  emerald: {
    pill: 'bg-emerald-50 text-emerald-700 border-emerald-200 dark:bg-emerald-500/10 dark:text-emerald-400 dark:border-emerald-500/20',
    dot: 'bg-emerald-500',
  },
  amber: {
    pill: 'bg-amber-50 text-amber-700 border-amber-200 dark:bg-amber-500/10 dark:text-amber-400 dark:border-amber-500/20',
    dot: 'bg-amber-500',
  },
  rose: {
    pill: 'bg-rose-50 text-rose-700 border-rose-200 dark:bg-rose-500/10 dark:text-rose-400 dark:border-rose-500/20',
    dot: 'bg-rose-500',
  },
  blue: {
    pill: 'bg-blue-50 text-blue-700 border-blue-200 dark:bg-blue-500/10 dark:text-blue-400 dark:border-blue-500/20',
    dot: 'bg-blue-500',
  },
  orange: {
    pill: 'bg-orange-50 text-orange-700 border-orange-200 dark:bg-orange-500/10 dark:text-orange-400 dark:border-orange-500/20',
    dot: 'bg-orange-500',
  },
  purple: {
    pill: 'bg-purple-50 text-purple-700 border-purple-200 dark:bg-purple-500/10 dark:text-purple-400 dark:border-purple-500/20',
    dot: 'bg-purple-500',
  },
  teal: {
    pill: 'bg-teal-50 text-teal-700 border-teal-200 dark:bg-teal-500/10 dark:text-teal-400 dark:border-teal-500/20',
    dot: 'bg-teal-500',
  },
  indigo: {
    pill: 'bg-indigo-50 text-indigo-700 border-indigo-200 dark:bg-indigo-500/10 dark:text-indigo-400 dark:border-indigo-500/20',
    dot: 'bg-indigo-500',
  },
  slate: {
    pill: 'bg-slate-100 text-slate-600 border-slate-200 dark:bg-slate-800 dark:text-slate-400 dark:border-slate-700',
    dot: 'bg-slate-400',
  },
  amberStrong: {
    pill: 'bg-amber-50 text-amber-800 border-amber-200 dark:bg-amber-950 dark:text-amber-200 dark:border-amber-800',
    dot: 'bg-amber-500',
  },
  slateStrong: {
    pill: 'bg-slate-100 text-slate-700 border-slate-200 dark:bg-slate-800 dark:text-slate-200 dark:border-slate-600',
    dot: 'bg-slate-400',
  },
  neutral: {
    pill: 'bg-slate-50 text-slate-600 border-slate-200 dark:bg-slate-800 dark:text-slate-400 dark:border-slate-700',
    dot: 'bg-slate-400',
  },
};

/** The tone and label key of a status value (case ignored; accepts null). */
export function statusAppearance(value: string | null | undefined): { tone: Tone; key: string } {
  const name = (value ?? '').toLowerCase();
  // Only the table's own entries: "constructor" or "__proto__" are no status.
  const entry = Object.hasOwn(STATUSES, name) ? STATUSES[name] : undefined;
  return entry ?? { tone: 'neutral', key: 'suite.unknownStatus' };
}

/** A rounded badge of one tone with its dot and label. */
export function ToneBadge({ tone, label, size = 'md' }: { tone: Tone; label: string; size?: 'md' | 'sm' }) {
  const style = TONES[tone];
  const spacing = size === 'sm' ? 'px-2 py-0.5' : 'px-2.5 py-1';
  return (
    <span
      data-tone={tone}
      className={`inline-flex items-center gap-1.5 whitespace-nowrap rounded-full border text-[12px] font-medium ${spacing} ${style.pill}`}
    >
      <span aria-hidden="true" className={`size-1.5 rounded-full ${style.dot}`} />
      {label}
    </span>
  );
}

export function StatusBadge({ value, size = 'md' }: { value: string | null | undefined; size?: 'md' | 'sm' }) {
  const { t } = useTranslation();
  const { tone, key } = statusAppearance(value);
  return <ToneBadge tone={tone} label={t(key)} size={size} />;
}
