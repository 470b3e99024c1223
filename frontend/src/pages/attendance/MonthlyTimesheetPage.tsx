import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { ArrowLeft, ChevronLeft, ChevronRight, Lock, SlidersHorizontal } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { DurationInput } from '../../components/shared/DurationInput';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { IdentifierText } from '../../components/shared/Isolated';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { useInvalidationVersion } from '../../hooks/queries';
import { useLatestCall } from '../../hooks/useLatestCall';
import { todayKey } from '../../lib/dateUtils';
import { formatDuration } from '../../lib/duration';
import { DurationText, SurplusDuration } from '../../components/shared/DurationText';
import { CountText } from '../../components/shared/CountText';
import { errorMessageKey } from '../../lib/errors';
import { logWarning } from '../../lib/logWarning';
import { employeeService, type EmployeeOption } from '../employees/employeeService';
import { monthLabel, shiftMonth, timeCell, yearMonthOf, type YearMonth } from './attendanceModel';
import { attendanceService, type AttendanceSummaryRow, type MonthlyAttendanceResult } from './attendanceService';

export const CORRECTION_STATUSES: Array<[string, string]> = [
  ['PRESENT', 'polish.present'],
  ['LATE', 'polish.lateState'],
  ['HALF_DAY', 'polish.halfDay'],
  ['ABSENT', 'polish.absent'],
  ['REST_DAY', 'polish.rest'],
  ['ON_LEAVE', 'polish.onLeave'],
];

export const backLinkClass =
  'inline-flex h-[38px] items-center gap-2 rounded-[var(--radius-control)] border border-control-border bg-surface px-3 text-[13px] font-medium text-text hover:bg-hover-tint';

/** A month's total: a count of days (`value`) or a duration (`minutes`). */
function Total({ title, value, minutes, caption }: { title: string; value?: string; minutes?: number; caption: ReactNode }) {
  const { i18n } = useTranslation();
  const spoken = minutes === undefined ? (value ?? '') : formatDuration(minutes, i18n.language);
  return (
    <section aria-label={`${title} ${spoken}`} className="rounded-[var(--radius-card)] border border-border bg-surface p-4 shadow-card">
      <h2 className="text-[13px] font-medium text-muted">{title}</h2>
      <p className="mt-1 text-start text-[22px] font-semibold text-text">
        {minutes === undefined ? <CountText>{value ?? ''}</CountText> : <DurationText minutes={minutes} />}
      </p>
      <p className="text-[12px] text-muted">{caption}</p>
    </section>
  );
}


interface AdjustDialogProps {
  row: AttendanceSummaryRow | null;
  onClose: () => void;
  onSaved: () => void;
}

/** The hand correction of one day; saving it locks the day against recomputation. */
function TimesheetAdjustDialog({ row, onClose, onSaved }: AdjustDialogProps) {
  const { t } = useTranslation();
  const [worked, setWorked] = useState(0);
  const [late, setLate] = useState(0);
  const [overtime, setOvertime] = useState(0);
  const [status, setStatus] = useState('PRESENT');
  const [reason, setReason] = useState('');
  const [saving, setSaving] = useState(false);
  // Set at the first press, before the form is drawn disabled: a double click sends one command.
  const pending = useRef(false);
  const { ref, onKeyDown } = useFormDialog(row !== null, saving, onClose);

  useEffect(() => {
    if (!row) return;
    setWorked(row.worked_minutes);
    setLate(row.late_minutes);
    setOvertime(row.overtime_minutes);
    setStatus(row.status);
    setReason(row.lock_reason ?? '');
  }, [row]);

  if (!row) return null;

  const submit = async () => {
    if (pending.current) return;
    const trimmed = reason.trim();
    if (!trimmed) {
      window.alert(t('attendance.reasonRequired'));
      return;
    }
    pending.current = true;
    setSaving(true);
    try {
      await attendanceService.updateAttendanceSummary({
        summaryId: row.id,
        workedMinutes: worked,
        lateMinutes: late,
        overtimeMinutes: overtime,
        absenceMinutes: row.absence_minutes,
        status,
        lockReason: trimmed,
      });
      onSaved();
    } catch (failure) {
      window.alert(t(errorMessageKey(failure)));
    } finally {
      pending.current = false;
      setSaving(false);
    }
  };

  return (
    <FormDialogFrame
      title={
        <>
          {t('polish.adjustment')} <IdentifierText value={row.date_key} />
        </>
      }
      icon={<SlidersHorizontal aria-hidden="true" className="size-6 text-primary" />}
      busy={saving}
      onClose={onClose}
      dialogRef={ref}
      onKeyDown={onKeyDown}
    >
      <form
        className="flex flex-col gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <DurationInput label={t('targeted.time.worked')} value={worked} onChange={setWorked} disabled={saving} />
        <DurationInput label={t('targeted.time.late')} value={late} onChange={setLate} disabled={saving} />
        <DurationInput label={t('targeted.time.overtime')} value={overtime} onChange={setOvertime} disabled={saving} />
        <FormField label={t('polish.status')} disabled={saving}>
          <select className={inputClass} value={status} onChange={(event) => setStatus(event.target.value)}>
            {CORRECTION_STATUSES.map(([value, key]) => (
              <option key={value} value={value}>
                {t(key)}
              </option>
            ))}
          </select>
        </FormField>
        <FormField label={t('polish.adjustmentReason')} disabled={saving}>
          <textarea
            required
            rows={3}
            className={`${inputClass} h-auto py-2`}
            placeholder={t('polish.adjustmentExample')}
            value={reason}
            onChange={(event) => setReason(event.target.value)}
          />
        </FormField>
        <div className="flex justify-end gap-2">
          <Button variant="secondary" disabled={saving} onClick={onClose}>
            {t('polish.cancel')}
          </Button>
          <Button type="submit" disabled={saving}>
            {saving ? t('polish.saving') : t('polish.validateAdjustment')}
          </Button>
        </div>
      </form>
    </FormDialogFrame>
  );
}

/** One employee's month: its totals, its stored days, and the hand correction of a day. */
export default function MonthlyTimesheetPage() {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const [period, setPeriod] = useState<YearMonth>(() => yearMonthOf(todayKey()));
  const [employees, setEmployees] = useState<EmployeeOption[]>([]);
  const [employeeId, setEmployeeId] = useState('');
  const [data, setData] = useState<MonthlyAttendanceResult | null>(null);
  const [loading, setLoading] = useState(false);
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const [correction, setCorrection] = useState<AttendanceSummaryRow | null>(null);
  const invalidation = useInvalidationVersion();
  const beginCall = useLatestCall();

  useEffect(() => {
    employeeService
      .getEmployeesDropdown()
      .then((list) => {
        const options = Array.isArray(list) ? list : [];
        setEmployees(options);
        if (options.length > 0) setEmployeeId((current) => current || options[0].id);
      })
      .catch(() => logWarning('DATA_LOAD_FAILED'));
  }, []);

  const load = useCallback(async () => {
    if (!employeeId) return;
    const isCurrent = beginCall();
    setLoading(true);
    setErrorKey(null);
    try {
      const answer = await attendanceService.getEmployeeMonthlyAttendance(employeeId, period.year, period.month);
      if (isCurrent()) setData(answer);
    } catch (failure) {
      if (!isCurrent()) return;
      logWarning('DATA_LOAD_FAILED');
      setErrorKey(errorMessageKey(failure));
    } finally {
      if (isCurrent()) setLoading(false);
    }
  }, [beginCall, employeeId, period]);

  useEffect(() => {
    void load();
  }, [load, invalidation]);

  const closeCorrection = useCallback(() => setCorrection(null), []);
  const corrected = useCallback(() => {
    setCorrection(null);
    void load();
  }, [load]);

  const summaries = data?.summaries ?? [];
  const head = 'whitespace-nowrap bg-inset px-3 py-2 text-start text-[12px] font-semibold text-muted';
  const cell = 'border-t border-border px-3 py-2';
  const duration = (minutes: number) => <DurationText minutes={minutes} />;

  return (
    <div>
      <PageHeader
        title={t('attendance.timesheetTitle')}
        description={t('attendance.timesheetSubtitle')}
        actions={
          <Link to="/attendance" className={backLinkClass}>
            <ArrowLeft aria-hidden="true" className="size-4 rtl:-scale-x-100" />
            {t('workflow.backAttendance')}
          </Link>
        }
      />

      <div className="mb-4 flex flex-wrap items-center gap-3">
        <div className="w-[320px]">
          <select
            className={inputClass}
            aria-label={t('employees.employee')}
            value={employeeId}
            onChange={(event) => setEmployeeId(event.target.value)}
          >
            {employees.map((employee) => (
              <option key={employee.id} value={employee.id}>
                {`${employee.matricule} - ${employee.fullName}`}
              </option>
            ))}
          </select>
        </div>
        <div className="flex items-center gap-2">
          <Button
            variant="icon"
            aria-label={t('polish.previousMonth')}
            title={t('polish.previousMonth')}
            onClick={() => setPeriod((current) => shiftMonth(current, -1))}
          >
            <ChevronLeft aria-hidden="true" className="size-4 rtl:-scale-x-100" />
          </Button>
          <span aria-live="polite" className="min-w-[140px] text-center font-medium">
            {monthLabel(period, language)}
          </span>
          <Button
            variant="icon"
            aria-label={t('polish.nextMonth')}
            title={t('polish.nextMonth')}
            onClick={() => setPeriod((current) => shiftMonth(current, 1))}
          >
            <ChevronRight aria-hidden="true" className="size-4 rtl:-scale-x-100" />
          </Button>
        </div>
      </div>

      {data && (
        <div className="mb-6 grid grid-cols-5 gap-3 max-[1100px]:grid-cols-3 max-[700px]:grid-cols-2">
          <Total
            title={t('polish.workedHoursTitle')}
            minutes={data.total_worked_minutes}
            caption={
              <>
                {t('polish.expected')} <DurationText minutes={data.total_expected_minutes} />
              </>
            }
          />
          <Total title={t('polish.presentDays')} value={`${data.present_days} ${t('polish.dayUnit')}`} caption={t('polish.actualPunches')} />
          <Total title={t('polish.lateTotal')} minutes={data.total_late_minutes} caption={t('polish.monthTotal')} />
          <Total
            title={t('polish.overtimeShort')}
            minutes={data.total_overtime_minutes}
            caption={t('polish.beyondSchedule')}
          />
          <Total title={t('polish.absentDays')} value={`${data.absent_days} ${t('polish.dayUnit')}`} caption={t('polish.unjustified')} />
        </div>
      )}

      <section className="overflow-hidden rounded-[var(--radius-card)] border border-border bg-surface shadow-card">
        {loading ? (
          <p role="status" className="p-4 text-muted">
            {t('common.loading')}
          </p>
        ) : errorKey ? (
          <p role="alert" className="p-4 text-danger">
            {t(errorKey)}
          </p>
        ) : summaries.length === 0 ? (
          <p className="p-4 text-muted">{t('polish.timesheetEmpty')}</p>
        ) : (
          <div role="region" aria-label={t('attendance.timesheetLink')} tabIndex={0} className="overflow-x-auto">
            <table className="w-full min-w-[900px] border-collapse text-[13px]">
              <caption className="sr-only">{t('attendance.timesheetLink')}</caption>
              <thead>
                <tr>
                  {[
                    'polish.date',
                    'polish.schedule',
                    'polish.in',
                    'polish.out',
                    'polish.expectedShort',
                    'polish.worked',
                    'polish.late',
                    'polish.overtimeShort',
                    'polish.status',
                    'polish.actions',
                  ].map((key) => (
                    <th key={key} scope="col" className={head}>
                      {t(key)}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {summaries.map((row) => (
                  <tr key={row.date_key} data-locked={row.is_manually_locked || undefined} className={row.is_manually_locked ? 'bg-primary-subtle' : ''}>
                    <td className={cell}>
                      <div className="flex flex-wrap items-center gap-2">
                        <IdentifierText value={row.date_key} />
                        {row.is_manually_locked && (
                          <span
                            title={row.lock_reason || t('polish.manualEdited')}
                            className="inline-flex items-center gap-1 rounded-full border border-border bg-surface px-2 py-0.5 text-[11px] font-medium"
                          >
                            <Lock aria-hidden="true" className="size-3" />
                            {t('polish.locked')}
                          </span>
                        )}
                      </div>
                    </td>
                    <td className={cell}>{row.schedule_name || '-'}</td>
                    <td className={cell}>
                      <IdentifierText value={timeCell(row.first_check_in)} />
                    </td>
                    <td className={cell}>
                      <IdentifierText value={timeCell(row.last_check_out)} />
                    </td>
                    <td className={cell}>{duration(row.expected_minutes)}</td>
                    <td className={cell}>{duration(row.worked_minutes)}</td>
                    <td className={cell}>
                      <SurplusDuration minutes={row.late_minutes} />
                    </td>
                    <td className={cell}>
                      <SurplusDuration minutes={row.overtime_minutes} />
                    </td>
                    <td className={cell}>
                      <StatusBadge value={row.status} size="sm" />
                    </td>
                    <td className={cell}>
                      {/* Kept on one line: the other columns give way first. */}
                      <Button variant="secondary" compact className="shrink-0 whitespace-nowrap" onClick={() => setCorrection(row)}>
                        {t('polish.adjust')}
                      </Button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>

      <TimesheetAdjustDialog row={correction} onClose={closeCorrection} onSaved={corrected} />
    </div>
  );
}
