import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { formatDateKey } from '../../lib/dateUtils';

export interface PunchFailure {
  id: string;
  name: string;
  errorKey: string;
}

export interface PunchRunResult {
  saved: number;
  failures: PunchFailure[];
}

interface PunchSummaryProps {
  modeLabel: string;
  date: string;
  time: string;
  eventLabel: string;
  counts: { selected: number; excluded: number; added: number };
  /** Whether the employees left out of and added to the scope are counted. */
  showScopeCounts: boolean;
}

/** What the punch will record: scope, day and time, kind, and how many employees. */
export function PunchSummary({ modeLabel, date, time, eventLabel, counts, showScopeCounts }: PunchSummaryProps) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language.startsWith('ar') ? 'ar-MA' : 'fr-MA';
  return (
    <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 rounded-[var(--radius-control)] bg-inset p-3 text-[12px]">
      <dt className="text-muted">{t('workflow.punchScope')}</dt>
      <dd>{modeLabel}</dd>
      <dt className="text-muted">{t('attendance.date')}</dt>
      <dd>
        <IdentifierText value={`${formatDateKey(date, locale)} · ${time}`} />
      </dd>
      <dt className="text-muted">{t('attendance.eventType')}</dt>
      <dd>{eventLabel}</dd>
      <dt className="text-muted">{t('workflow.effective')}</dt>
      <dd data-testid="punch-effective">{counts.selected}</dd>
      {showScopeCounts && (
        <>
          <dt className="text-muted">{t('workflow.excluded')}</dt>
          <dd data-testid="punch-excluded">{counts.excluded}</dd>
          <dt className="text-muted">{t('workflow.overrides')}</dt>
          <dd data-testid="punch-added">{counts.added}</dd>
        </>
      )}
    </dl>
  );
}

/** How a run went: the punches saved, and each failure with a way to try those again. */
export function PunchResult({ result, saving, retryFailed }: { result: PunchRunResult; saving: boolean; retryFailed: () => void }) {
  const { t } = useTranslation();
  return (
    <div role="status" className="flex flex-col gap-1">
      <p className="text-success">{t('targeted.punch.saved', { count: result.saved })}</p>
      {result.failures.length > 0 && (
        <>
          <p className="text-danger">{t('targeted.punch.failed', { count: result.failures.length })}</p>
          <ul className="text-[12px]">
            {result.failures.map((failure) => (
              <li key={failure.id}>
                <AutoDirectionText>{failure.name}</AutoDirectionText>
                {' : '}
                {t(failure.errorKey)}
              </li>
            ))}
          </ul>
          <div>
            <Button variant="secondary" compact disabled={saving} onClick={retryFailed}>
              {t('workflow.retryFailed')}
            </Button>
          </div>
        </>
      )}
    </div>
  );
}
