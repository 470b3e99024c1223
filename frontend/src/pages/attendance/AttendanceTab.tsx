import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronLeft, ChevronRight, Clock, TriangleAlert } from 'lucide-react';
import { Button } from '../../components/Button';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { IdentifierText } from '../../components/shared/Isolated';
import { DurationText, SurplusDuration } from '../../components/shared/DurationText';
import { CountText } from '../../components/shared/CountText';
import { useInvalidationVersion } from '../../hooks/queries';
import { useLatestCall } from '../../hooks/useLatestCall';
import { todayKey } from '../../lib/dateUtils';
import { errorMessageKey } from '../../lib/errors';
import { logWarning } from '../../lib/logWarning';
import { ManualPunchModal } from './ManualPunchModal';
import { timeCell } from './attendanceModel';
import { attendanceService, type MonthlyAttendanceResult } from './attendanceService';

/** The tab's icon on the profile's strip. */
export { Clock as AttendanceTabIcon } from 'lucide-react';

interface Month {
  year: number;
  month: number;
}

/** The month's name in the interface language ("juin", "يونيو"). */
export function monthName(month: Month, language: string): string {
  const locale = language.startsWith('ar') ? 'ar-MA' : 'fr-MA';
  try {
    return new Intl.DateTimeFormat(locale, { month: 'long', timeZone: 'UTC' }).format(new Date(Date.UTC(month.year, month.month - 1, 1)));
  } catch {
    return String(month.month);
  }
}

/** The month before (delta −1) or after (+1), across year ends. */
export function stepMonth({ year, month }: Month, delta: 1 | -1): Month {
  const index = year * 12 + (month - 1) + delta;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

function currentMonth(): Month {
  const today = todayKey();
  return { year: Number(today.slice(0, 4)), month: Number(today.slice(5, 7)) };
}

/** A month's figure: a count of days (`value`) or a duration (`minutes`). */
function SummaryCard({ title, value, minutes, caption }: { title: string; value?: string; minutes?: number; caption: ReactNode }) {
  return (
    <section className="rounded-[var(--radius-card)] border border-border bg-surface p-4">
      <h3 className="text-[13px] font-medium text-muted">{title}</h3>
      <p className="mt-1 text-[20px] font-semibold">
        {minutes === undefined ? <CountText>{value ?? ''}</CountText> : <DurationText minutes={minutes} />}
      </p>
      <p className="text-[12px] text-muted">{caption}</p>
    </section>
  );
}

/** The profile's "Présence" tab: one employee's month, and the punch dialog for that employee. */
export function AttendanceTab({ employeeId }: { employeeId: string }) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const [shown, setShown] = useState<Month>(currentMonth);
  const [data, setData] = useState<MonthlyAttendanceResult | null>(null);
  const [loading, setLoading] = useState(true);
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const [punchOpen, setPunchOpen] = useState(false);
  const invalidation = useInvalidationVersion();
  const beginCall = useLatestCall();

  const load = useCallback(async () => {
    const isCurrent = beginCall();
    setLoading(true);
    setErrorKey(null);
    try {
      const answer = await attendanceService.getEmployeeMonthlyAttendance(employeeId, shown.year, shown.month);
      if (isCurrent()) setData(answer);
    } catch (failure) {
      if (!isCurrent()) return;
      logWarning('DATA_LOAD_FAILED');
      setErrorKey(errorMessageKey(failure));
    } finally {
      if (isCurrent()) setLoading(false);
    }
  }, [beginCall, employeeId, shown.year, shown.month]);

  useEffect(() => {
    void load();
  }, [load, invalidation]);

  const name = monthName(shown, language);
  const summaries = Array.isArray(data?.summaries) ? data.summaries : [];
  const closePunch = useCallback(() => setPunchOpen(false), []);
  const punched = useCallback(() => void load(), [load]);

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="flex items-center gap-2">
          <Button variant="icon" aria-label={t('polish.previousMonth')} title={t('polish.previousMonth')} onClick={() => setShown(stepMonth(shown, -1))}>
            <ChevronLeft aria-hidden="true" className="size-4 rtl:-scale-x-100" />
          </Button>
          <p className="min-w-[140px] text-center font-semibold">
            {name} <IdentifierText value={shown.year} />
          </p>
          <Button variant="icon" aria-label={t('polish.nextMonth')} title={t('polish.nextMonth')} onClick={() => setShown(stepMonth(shown, 1))}>
            <ChevronRight aria-hidden="true" className="size-4 rtl:-scale-x-100" />
          </Button>
        </div>
        <Button onClick={() => setPunchOpen(true)}>
          <Clock aria-hidden="true" className="size-4" />
          {t('attendance.recordPunchForEmployee')}
        </Button>
      </div>

      {loading && (
        <p role="status" className="flex items-center gap-2 text-muted">
          <Clock aria-hidden="true" className="size-4 animate-spin" />
          {t('common.loading')}
        </p>
      )}
      {errorKey && (
        <p role="alert" className="flex items-center gap-2 rounded-[var(--radius-control)] border border-danger/40 p-3 text-danger">
          <TriangleAlert aria-hidden="true" className="size-4" />
          {t(errorKey)}
        </p>
      )}

      {data && (
        <div className="grid grid-cols-4 gap-3 max-[900px]:grid-cols-2">
          <SummaryCard
            title={t('polish.workedHours')}
            minutes={data.total_worked_minutes}
            caption={
              <>
                {t('polish.expected')} <DurationText minutes={data.total_expected_minutes} />
              </>
            }
          />
          <SummaryCard title={t('polish.presenceDays')} value={`${data.present_days} ${t('polish.dayUnit')}`} caption={t('polish.completed')} />
          <SummaryCard title={t('polish.lateAccumulated')} minutes={data.total_late_minutes} caption={t('polish.wholeMonth')} />
          <SummaryCard title={t('polish.overtimeHours')} minutes={data.total_overtime_minutes} caption={t('polish.counted')} />
        </div>
      )}

      {summaries.length === 0 ? (
        !loading && <p className="text-muted">{`${t('polish.employeeAttendanceEmpty')} ${name}.`}</p>
      ) : (
        <div role="region" aria-label={`${t('employees.tabAttendance')} ${name}`} tabIndex={0} className="overflow-x-auto">
          <table className="w-full min-w-[560px] border-collapse text-[13px]">
            <thead>
              <tr>
                {['polish.date', 'polish.in', 'polish.out', 'polish.worked', 'polish.late', 'polish.overtimeAbbreviated', 'polish.status'].map((key) => (
                  <th key={key} scope="col" className="bg-inset px-3 py-2 text-start text-[12px] font-semibold text-muted">
                    {t(key)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {summaries.map((row) => (
                <tr key={row.id || row.date_key}>
                  <td className="border-t border-border px-3 py-2">
                    <IdentifierText value={row.date_key} />
                  </td>
                  <td className="border-t border-border px-3 py-2">
                    <IdentifierText value={timeCell(row.first_check_in)} />
                  </td>
                  <td className="border-t border-border px-3 py-2">
                    <IdentifierText value={timeCell(row.last_check_out)} />
                  </td>
                  <td className="border-t border-border px-3 py-2">
                    <DurationText minutes={row.worked_minutes} />
                  </td>
                  <td className="border-t border-border px-3 py-2">
                    <SurplusDuration minutes={row.late_minutes} />
                  </td>
                  <td className="border-t border-border px-3 py-2">
                    <SurplusDuration minutes={row.overtime_minutes} />
                  </td>
                  <td className="border-t border-border px-3 py-2">
                    <StatusBadge value={(row.status ?? '').toLowerCase()} size="sm" />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}

      <ManualPunchModal isOpen={punchOpen} onClose={closePunch} onSuccess={punched} preselectedEmployeeId={employeeId} />
    </div>
  );
}
