import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { AutoDirectionText } from '../../components/shared/Isolated';
import { useCachedQuery } from '../../hooks/queries';
import { usePermissions } from '../../hooks/usePermissions';
import { formatDateKey, todayKey } from '../../lib/dateUtils';
import { formatNumber, localeOf } from '../../lib/hrFormatting';
import { LeaveErrorNotice, LeaveLoading, listAbsences, listLeaveRequests, type LeaveRequestItem, type Paginated } from './components';
import { LeaveRequestDetailDialog } from './LeaveRequestDetailDialog';

export const UPCOMING_COUNT = 5;

export interface LeaveOverviewData {
  pending: number;
  approved: number;
  /** Left out when the user may not read absences. */
  unjustifiedAbsences?: number;
  upcoming: LeaveRequestItem[];
}

const totalOf = (page: Paginated<unknown> | null) => (typeof page?.total === 'number' ? page.total : 0);

/** The cache key of the overview: what it shows depends on the absence right and on today. */
export function overviewKey(canReadAbsences: boolean, today: string): string {
  return `overview:${canReadAbsences}:${today}`;
}

/** The overview's four calls, made at once; the absence count only with the absence right. */
export async function loadOverview(canReadAbsences: boolean, today: string): Promise<LeaveOverviewData> {
  const [pending, approved, absences, upcoming] = await Promise.all([
    listLeaveRequests({ status: 'PENDING', pageSize: 1 }),
    listLeaveRequests({ status: 'APPROVED', pageSize: 1 }),
    canReadAbsences ? listAbsences({ status: 'UNJUSTIFIED', pageSize: 1 }) : Promise.resolve(null),
    listLeaveRequests({ status: 'APPROVED', startDateFrom: today, pageSize: UPCOMING_COUNT }),
  ]);
  return {
    pending: totalOf(pending),
    approved: totalOf(approved),
    ...(absences ? { unjustifiedAbsences: totalOf(absences) } : {}),
    upcoming: Array.isArray(upcoming?.items) ? upcoming.items.slice(0, UPCOMING_COUNT) : [],
  };
}

function Counter({ label, value }: { label: string; value: number }) {
  const { t, i18n } = useTranslation();
  return (
    <div className="rounded-[var(--radius-card)] border border-border bg-surface p-4 shadow-card">
      <p className="text-[13px] font-medium text-muted">{label}</p>
      <p className="mt-1 text-[26px] font-semibold tabular-nums">
        <bdi dir="ltr">{formatNumber(value, i18n.language)}</bdi>
      </p>
      <p className="text-[12px] text-muted">{t('leave.allDates')}</p>
    </div>
  );
}

/** The leave page's counters and the upcoming approved leave. */
export function LeaveOverview() {
  const { t, i18n } = useTranslation();
  const locale = localeOf(i18n.language);
  const permissions = usePermissions();
  const canReadAbsences = permissions.hasPermission('absence.read');
  const today = todayKey();
  const query = useCachedQuery(
    overviewKey(canReadAbsences, today),
    () => loadOverview(canReadAbsences, today),
    !permissions.loading,
  );
  const [openId, setOpenId] = useState<string | null>(null);

  let body;
  if (query.data) {
    const data = query.data;
    body = (
      <>
        <div className="grid grid-cols-[repeat(auto-fill,minmax(200px,1fr))] gap-3">
          <Counter label={t('leave.metrics.pending')} value={data.pending} />
          <Counter label={t('leave.metrics.approved')} value={data.approved} />
          {data.unjustifiedAbsences !== undefined && (
            <Counter label={t('leave.metrics.absences')} value={data.unjustifiedAbsences} />
          )}
        </div>
        <section
          aria-labelledby="leave-upcoming-title"
          className="rounded-[var(--radius-card)] border border-border bg-surface p-4 shadow-card"
        >
          <h2 id="leave-upcoming-title" className="text-[15px] font-semibold">
            {t('leave.upcoming')}
          </h2>
          <p className="mt-1 text-[12px] text-muted">{t('leave.upcomingHint')}</p>
          {data.upcoming.length === 0 ? (
            <p className="mt-3 text-muted">{t('leave.noUpcoming')}</p>
          ) : (
            <ul className="mt-3 flex flex-col divide-y divide-border">
              {data.upcoming.map((item) => (
                <li key={item.id} className="flex flex-wrap items-center justify-between gap-3 py-2">
                  <div className="min-w-0">
                    <p className="font-medium">
                      <AutoDirectionText>{item.employeeName}</AutoDirectionText> · <AutoDirectionText>{item.typeName}</AutoDirectionText>
                    </p>
                    <p className="text-[13px] text-muted">
                      {formatDateKey(item.startDate, locale)} — {formatDateKey(item.endDate, locale)}
                    </p>
                  </div>
                  <Button variant="secondary" compact onClick={() => setOpenId(item.id)}>
                    {t('leave.details')}
                  </Button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </>
    );
  } else if (query.error !== undefined) {
    body = <LeaveErrorNotice error={query.error} retry={query.reload} />;
  } else {
    body = <LeaveLoading />;
  }

  return (
    <div className="mb-4 flex flex-col gap-3">
      {body}
      {openId !== null && <LeaveRequestDetailDialog id={openId} onClose={() => setOpenId(null)} />}
    </div>
  );
}
