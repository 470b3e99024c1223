import { useTranslation } from 'react-i18next';
import { ToneBadge, type Tone } from '../../../components/shared/StatusBadge';

// Leave requests, absences and overtime share these statuses' colours.
const TONE_OF: Record<string, Tone> = {
  APPROVED: 'emerald',
  JUSTIFIED: 'emerald',
  REJECTED: 'rose',
  UNJUSTIFIED: 'rose',
  PENDING: 'amber',
  RECORDED: 'amber',
};

/** The tone of a leave, absence or overtime status: success, danger, warning, else neutral. */
export function leaveStatusTone(value: string): Tone {
  return Object.hasOwn(TONE_OF, value) ? TONE_OF[value] : 'neutral';
}

export function LeaveStatusBadge({ value, size = 'md' }: { value: string; size?: 'md' | 'sm' }) {
  const { t } = useTranslation();
  return <ToneBadge tone={leaveStatusTone(value)} label={t(`leave.status.${value}`)} size={size} />;
}
