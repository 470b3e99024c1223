import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useSearchParams } from 'react-router';
import { CalendarDays, ChevronLeft, ChevronRight, Clock, FileUp, RefreshCw } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { inputClass } from '../../components/FormField';
import { useInvalidationVersion } from '../../hooks/queries';
import { useLatestCall } from '../../hooks/useLatestCall';
import { usePermissions } from '../../hooks/usePermissions';
import { todayKey } from '../../lib/dateUtils';
import { errorMessageKey } from '../../lib/errors';
import { logWarning } from '../../lib/logWarning';
import { departmentService } from '../organisation/organisationService';
import { BiometricImportDialog } from './BiometricImportDialog';
import { DailyAttendanceTable } from './DailyAttendanceTable';
import { ManualPunchModal } from './ManualPunchModal';
import { isAddressDateKey, shiftDateKey } from './attendanceModel';
import { attendanceService, type AttendanceSummaryRow, type DailyAttendanceStats } from './attendanceService';

const EMPTY_STATS: DailyAttendanceStats = {
  total_employees: 0,
  present_count: 0,
  late_count: 0,
  absent_count: 0,
  rest_or_leave_count: 0,
  attendance_rate: 100,
};

const STATUS_FILTERS: Array<[string, string]> = [
  ['PRESENT', 'attendance.status.present'],
  ['LATE', 'attendance.status.late'],
  ['HALF_DAY', 'attendance.status.halfDay'],
  ['ABSENT', 'attendance.status.absent'],
  ['REST_DAY', 'attendance.status.restDay'],
];

interface PunchDialog {
  open: boolean;
  employeeId?: string;
}

function Counter({ title, value, caption }: { title: string; value: number; caption: string }) {
  return (
    <section aria-label={`${title} ${value}`} className="rounded-[var(--radius-card)] border border-border bg-surface p-4 shadow-card">
      <h2 className="text-[13px] font-medium text-muted">{title}</h2>
      <p className="mt-1 text-[24px] font-semibold tabular-nums text-text">{value}</p>
      <p className="text-[12px] text-muted">{caption}</p>
    </section>
  );
}

/** The day board of the company: counters, filters, the day table and the quick punch. */
export default function AttendanceDashboardPage() {
  const { t } = useTranslation();
  const { hasPermission } = usePermissions();
  const [params] = useSearchParams();
  const [day, setDay] = useState(() => {
    const asked = params.get('date');
    return isAddressDateKey(asked) ? asked : todayKey();
  });
  const [departmentId, setDepartmentId] = useState('');
  const [status, setStatus] = useState('');
  const [search, setSearch] = useState('');
  const [items, setItems] = useState<AttendanceSummaryRow[]>([]);
  const [stats, setStats] = useState<DailyAttendanceStats>(EMPTY_STATS);
  const [departments, setDepartments] = useState<Array<{ id: string; name: string }>>([]);
  const [loading, setLoading] = useState(true);
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const [punch, setPunch] = useState<PunchDialog>({ open: false });
  const [importOpen, setImportOpen] = useState(false);
  const invalidation = useInvalidationVersion();
  const beginCall = useLatestCall();

  const load = useCallback(async () => {
    const isCurrent = beginCall();
    setLoading(true);
    setErrorKey(null);
    try {
      const answer = await attendanceService.getDailyAttendance({ dateKey: day, departmentId, status, query: search });
      if (!isCurrent()) return;
      setItems(Array.isArray(answer?.items) ? answer.items : []);
      setStats(answer?.stats ?? EMPTY_STATS);
    } catch (failure) {
      if (!isCurrent()) return;
      logWarning('DATA_LOAD_FAILED');
      setErrorKey(errorMessageKey(failure));
    } finally {
      if (isCurrent()) setLoading(false);
    }
  }, [beginCall, day, departmentId, status, search]);

  useEffect(() => {
    void load();
  }, [load, invalidation]);

  useEffect(() => {
    departmentService
      .listDepartments({ page: 1, pageSize: 100 })
      .then((answer) =>
        setDepartments(Array.isArray(answer?.items) ? answer.items.map((item) => ({ id: item.id, name: item.name })) : []),
      )
      .catch(() => logWarning('DATA_LOAD_FAILED'));
  }, []);

  const today = todayKey();
  const canPunch = hasPermission('attendance.record');
  const closePunch = useCallback(() => setPunch({ open: false }), []);
  const punched = useCallback(() => void load(), [load]);
  const closeImport = useCallback(() => setImportOpen(false), []);

  return (
    <div>
      <PageHeader
        title={t('attendance.title')}
        description={t('attendance.subtitle')}
        actions={
          <>
            <Link
              to="/attendance/timesheet"
              className="inline-flex h-[38px] items-center gap-2 rounded-[var(--radius-control)] border border-control-border bg-surface px-3 text-[13px] font-medium text-text hover:bg-hover-tint"
            >
              <CalendarDays aria-hidden="true" className="size-4" />
              {t('attendance.timesheetLink')}
            </Link>
            <Link
              to="/attendance/schedules"
              className="inline-flex h-[38px] items-center gap-2 rounded-[var(--radius-control)] border border-control-border bg-surface px-3 text-[13px] font-medium text-text hover:bg-hover-tint"
            >
              <Clock aria-hidden="true" className="size-4" />
              {t('attendance.schedulesLink')}
            </Link>
            {hasPermission('attendance.import') && (
              <Button variant="secondary" onClick={() => setImportOpen(true)}>
                <FileUp aria-hidden="true" className="size-4" />
                {t('attendance.importBtn')}
              </Button>
            )}
            {canPunch && (
              <Button onClick={() => setPunch({ open: true })}>
                <Clock aria-hidden="true" className="size-4" />
                {t('attendance.punchBtn')}
              </Button>
            )}
          </>
        }
      />

      <div className="mb-4 flex flex-wrap items-center gap-2">
        <Button variant="icon" aria-label={t('attendance.prevDay')} title={t('attendance.prevDay')} onClick={() => setDay(shiftDateKey(day, -1))}>
          <ChevronLeft aria-hidden="true" className="size-4 rtl:-scale-x-100" />
        </Button>
        <div className="w-[180px]">
          <input
            type="date"
            dir="ltr"
            aria-label={t('attendance.date')}
            className={inputClass}
            value={day}
            onChange={(event) => {
              if (event.target.value) setDay(event.target.value);
            }}
          />
        </div>
        <Button variant="icon" aria-label={t('attendance.nextDay')} title={t('attendance.nextDay')} onClick={() => setDay(shiftDateKey(day, 1))}>
          <ChevronRight aria-hidden="true" className="size-4 rtl:-scale-x-100" />
        </Button>
        <Button variant="secondary" compact onClick={() => setDay(todayKey())}>
          {t('common.today')}
        </Button>
        {day === today && (
          <span className="rounded-full bg-inset px-2 py-0.5 text-[12px] font-medium text-primary">{t('common.today')}</span>
        )}
        <Button variant="secondary" compact onClick={() => void load()} aria-busy={loading || undefined}>
          <RefreshCw aria-hidden="true" className={`size-4 ${loading ? 'animate-spin' : ''}`} />
          {t('common.refresh')}
        </Button>
      </div>

      <div className="mb-6 grid grid-cols-5 gap-3 max-[1100px]:grid-cols-3 max-[700px]:grid-cols-2">
        <Counter
          title={t('attendance.kpiTotal')}
          value={stats.total_employees}
          caption={`${stats.attendance_rate}% ${t('attendance.presenceRate')}`}
        />
        <Counter title={t('attendance.kpiPresent')} value={stats.present_count} caption={t('attendance.onSiteOrDone')} />
        <Counter title={t('attendance.kpiLate')} value={stats.late_count} caption={t('attendance.afterGracePeriod')} />
        <Counter title={t('attendance.kpiAbsent')} value={stats.absent_count} caption={t('attendance.withoutPunch')} />
        <Counter title={t('attendance.kpiRest')} value={stats.rest_or_leave_count} caption={t('attendance.nonWorkingDay')} />
      </div>

      <div className="mb-4 flex flex-wrap items-center gap-2">
        <div className="min-w-[240px] flex-1">
          <input
            type="search"
            className={inputClass}
            placeholder={t('attendance.searchPlaceholder')}
            aria-label={t('attendance.searchPlaceholder')}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </div>
        <div className="w-[220px]">
          <select
            className={inputClass}
            aria-label={t('attendance.allDepartments')}
            value={departmentId}
            onChange={(event) => setDepartmentId(event.target.value)}
          >
            <option value="">{t('attendance.allDepartments')}</option>
            {departments.map((department) => (
              <option key={department.id} value={department.id}>
                {department.name}
              </option>
            ))}
          </select>
        </div>
        <div className="w-[200px]">
          <select
            className={inputClass}
            aria-label={t('attendance.allStatuses')}
            value={status}
            onChange={(event) => setStatus(event.target.value)}
          >
            <option value="">{t('attendance.allStatuses')}</option>
            {STATUS_FILTERS.map(([value, key]) => (
              <option key={value} value={value}>
                {t(key)}
              </option>
            ))}
          </select>
        </div>
      </div>

      <section className="overflow-hidden rounded-[var(--radius-card)] border border-border bg-surface shadow-card">
        {errorKey ? (
          <div className="flex flex-col items-start gap-3 p-4">
            <p role="alert" className="text-danger">
              {t(errorKey)}
            </p>
            <Button variant="secondary" onClick={() => void load()}>
              {t('common.retry')}
            </Button>
          </div>
        ) : loading ? (
          <p role="status" className="p-4 text-muted">
            {t('common.loading')}
          </p>
        ) : items.length === 0 ? (
          <p className="p-4 text-muted">{t('attendance.noRecordsFound')}</p>
        ) : (
          <DailyAttendanceTable
            rows={items}
            linkToProfile={hasPermission('employees.view')}
            canPunch={canPunch}
            onPunch={(employeeId) => setPunch({ open: true, employeeId })}
          />
        )}
      </section>

      <ManualPunchModal
        isOpen={punch.open}
        onClose={closePunch}
        onSuccess={punched}
        preselectedEmployeeId={punch.employeeId}
        defaultDate={day}
      />
      <BiometricImportDialog isOpen={importOpen} onClose={closeImport} onSuccess={punched} />
    </div>
  );
}
