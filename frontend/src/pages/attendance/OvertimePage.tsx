import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { useNotifications } from '../../components/NotificationProvider';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { DurationInput } from '../../components/shared/DurationInput';
import { FilterToolbar } from '../../components/shared/FilterToolbar';
import { AutoDirectionText } from '../../components/shared/Isolated';
import { ListTable, type Column } from '../../components/shared/ListTable';
import { RowActions } from '../../components/shared/RowActions';
import { FormSection, useUnsavedChanges } from '../../components/shared/WorkflowGuard';
import { useLatestCall } from '../../hooks/useLatestCall';
import { usePermissions } from '../../hooks/usePermissions';
import { formatDateKey, todayKey } from '../../lib/dateUtils';
import { formatDuration } from '../../lib/duration';
import { DurationText } from '../../components/shared/DurationText';
import { errorMessageKey } from '../../lib/errors';
import { localeOf } from '../../lib/hrFormatting';
import { invokeCommand } from '../../lib/ipc';
import { useAuthStore } from '../../stores/authStore';
import { employeeService, type EmployeeOption } from '../employees/employeeService';
import { departmentService } from '../organisation/organisationService';
import { LeaveStatusBadge } from '../leave/components';

export const OVERTIME_MIN_MINUTES = 1;
export const OVERTIME_MAX_MINUTES = 1440;
export const OVERTIME_REASON_MAX = 2000;
const DEFAULT_MINUTES = 60;

export type OvertimeStatus = 'PENDING' | 'APPROVED' | 'REJECTED';

export interface OvertimeRecord {
  id: string;
  employeeId: string;
  employeeName: string;
  departmentId: string | null;
  date: string;
  minutes: number;
  reason: string;
  status: OvertimeStatus | string;
}

export interface OvertimeInput {
  id?: string;
  employeeId: string;
  date: string;
  minutes: number;
  reason: string;
  status: OvertimeStatus;
}

/** The sum of the approved records' minutes. */
export function approvedTotal(records: readonly OvertimeRecord[]): number {
  return records.reduce((sum, record) => (record.status === 'APPROVED' ? sum + record.minutes : sum), 0);
}

/** The overtime commands' refusals: a missing right reads as such, every other code as a failure. */
export function overtimeErrorKey(failure: unknown): string {
  return errorMessageKey(failure) === 'common.accessDenied' ? 'common.accessDenied' : 'common.errorOccurred';
}

const currentMonth = () => todayKey().slice(0, 7);

/** The declared overtime of one month: the list with its approved total, declaration and decisions. */
export default function OvertimePage() {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const locale = localeOf(language);
  const { hasPermission } = usePermissions();
  const canManage = hasPermission('overtime.manage');
  const canApprove = hasPermission('overtime.approve');
  const userId = useAuthStore((state) => state.user?.id ?? '');
  const notifications = useNotifications();

  const [month, setMonth] = useState(currentMonth);
  const [department, setDepartment] = useState('');
  const [employee, setEmployee] = useState('');
  const [employees, setEmployees] = useState<EmployeeOption[]>([]);
  const [departments, setDepartments] = useState<[string, string][]>([]);
  const [records, setRecords] = useState<OvertimeRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [date, setDate] = useState(() => todayKey());
  const [minutes, setMinutes] = useState(DEFAULT_MINUTES);
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  const [toReject, setToReject] = useState<OvertimeRecord | null>(null);
  const [listError, setListError] = useState('');
  const [pageError, setPageError] = useState('');
  const [reloadCounter, setReloadCounter] = useState(0);
  const running = useRef(false);
  const beginCall = useLatestCall();
  const guard = useUnsavedChanges({ employee, date, minutes, reason }, canManage, busy);

  useEffect(() => {
    Promise.all([employeeService.getEmployeesDropdown(), departmentService.getDepartmentsDropdown()])
      .then(([employeeList, departmentPairs]) => {
        setEmployees(Array.isArray(employeeList) ? employeeList : []);
        setDepartments(Array.isArray(departmentPairs) ? departmentPairs : []);
      })
      .catch((failure) => setPageError(overtimeErrorKey(failure)));
  }, []);

  useEffect(() => {
    const isCurrent = beginCall();
    setListError('');
    setPageError('');
    setLoading(true);
    invokeCommand<OvertimeRecord[]>('list_overtime', { userId, month, departmentId: department || null })
      .then((list) => {
        if (isCurrent()) setRecords(Array.isArray(list) ? list : []);
      })
      .catch((failure) => {
        if (!isCurrent()) return;
        const key = overtimeErrorKey(failure);
        setListError(key);
        setPageError(key);
      })
      .finally(() => {
        if (isCurrent()) setLoading(false);
      });
  }, [beginCall, userId, month, department, reloadCounter, language]);

  const shown = useMemo(() => (employee ? records.filter((record) => record.employeeId === employee) : records), [records, employee]);
  const total = approvedTotal(shown);
  const filtered = department !== '' || employee !== '' || month !== currentMonth();
  const resetFilters = () => {
    setDepartment('');
    setEmployee('');
    setMonth(currentMonth());
  };

  const save = useCallback(
    async (input: OvertimeInput): Promise<void> => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      setPageError('');
      try {
        await invokeCommand('save_overtime', { userId: useAuthStore.getState().user?.id ?? '', input });
        setReloadCounter((value) => value + 1);
        guard.markSaved({ employee, date, minutes, reason: '' });
        setReason('');
        notifications.success({ key: 'polish.overtimeSaved' });
      } catch (failure) {
        setPageError(overtimeErrorKey(failure));
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [date, employee, guard, minutes, notifications],
  );

  const decide = (record: OvertimeRecord, status: OvertimeStatus) =>
    save({ id: record.id, employeeId: record.employeeId, date: record.date, minutes: record.minutes, reason: record.reason, status });

  const employeeLabel = (option: EmployeeOption) => `${option.matricule} — ${option.fullName}`;

  const columns: Column<OvertimeRecord>[] = [
    { key: 'employee', label: t('navigation.employees'), render: (row) => <AutoDirectionText>{row.employeeName}</AutoDirectionText> },
    { key: 'date', label: t('analytics.date'), render: (row) => formatDateKey(row.date, locale) },
    {
      key: 'minutes',
      label: t('polish.duration'),
      align: 'end',
      render: (row) => <DurationText minutes={row.minutes} />,
    },
    { key: 'reason', label: t('personnel.reason'), priority: 2, render: (row) => <AutoDirectionText>{row.reason}</AutoDirectionText> },
    { key: 'status', label: t('common.status'), render: (row) => <LeaveStatusBadge value={row.status} size="sm" /> },
    {
      key: 'actions',
      label: t('common.actions'),
      actions: true,
      render: (row) =>
        row.status === 'PENDING' && canApprove ? (
          <div className="flex items-center gap-1">
            <Button variant="secondary" compact disabled={busy} onClick={() => void decide(row, 'APPROVED')}>
              {t('leave.actions.approve')}
            </Button>
            <RowActions
              label={t('ux.rowActions', { name: row.employeeName })}
              items={[{ label: t('lists.reject'), danger: true, action: () => setToReject(row) }]}
            />
          </div>
        ) : null,
    },
  ];

  return (
    <div>
      <PageHeader title={t('navigation.overtime')} description={t('polish.overtimeDescription')} />

      <FilterToolbar
        reset={filtered ? resetFilters : undefined}
        info={
          <>
            {`${t('personnel.overtimeTotal')} : `}
            <DurationText minutes={total} />
          </>
        }
      >
        <FormField label={t('analytics.month')}>
          <input type="month" dir="ltr" className={inputClass} value={month} onChange={(event) => event.target.value && setMonth(event.target.value)} />
        </FormField>
        <FormField label={t('navigation.departments')}>
          <select className={inputClass} value={department} onChange={(event) => setDepartment(event.target.value)}>
            <option value="">{t('analytics.all')}</option>
            {departments.map(([id, name]) => (
              <option key={id} value={id}>
                {name}
              </option>
            ))}
          </select>
        </FormField>
        <FormField label={t('navigation.employees')}>
          <select className={inputClass} value={employee} onChange={(event) => setEmployee(event.target.value)}>
            <option value="">{t('analytics.all')}</option>
            {employees.map((option) => (
              <option key={option.id} value={option.id}>
                {employeeLabel(option)}
              </option>
            ))}
          </select>
        </FormField>
      </FilterToolbar>

      {pageError && !listError && (
        <p role="alert" className="mb-4 rounded-[var(--radius-control)] border border-danger p-3 text-danger">
          {t(pageError)}
        </p>
      )}

      {canManage && (
        <section aria-labelledby="overtime-new-title" className="mb-4 flex flex-col gap-3">
          <h2 id="overtime-new-title" className="text-[17px] font-semibold">
            {t('polish.overtimeNew')}
          </h2>
          <form
            className="flex flex-col gap-3"
            onSubmit={(event) => {
              event.preventDefault();
              if (!event.currentTarget.checkValidity()) {
                event.currentTarget.reportValidity();
                return;
              }
              void save({ employeeId: employee, date, minutes, reason, status: 'PENDING' });
            }}
          >
            <FormSection title={t('workflow.employeeIdentity')}>
              <FormField label={t('leave.employee')} required disabled={busy}>
                <select className={inputClass} value={employee} onChange={(event) => setEmployee(event.target.value)}>
                  <option value="">{t('leave.selectEmployee')}</option>
                  {employees.map((option) => (
                    <option key={option.id} value={option.id}>
                      {employeeLabel(option)}
                    </option>
                  ))}
                </select>
              </FormField>
              <FormField label={t('analytics.date')} disabled={busy}>
                <input type="date" dir="ltr" className={inputClass} value={date} onChange={(event) => setDate(event.target.value)} />
              </FormField>
            </FormSection>
            <FormSection title={t('workflow.overtimeDuration')}>
              <DurationInput
                label={t('targeted.time.duration')}
                value={minutes}
                onChange={setMinutes}
                min={OVERTIME_MIN_MINUTES}
                max={OVERTIME_MAX_MINUTES}
                required
                showValidation
                disabled={busy}
              />
              <FormField
                label={
                  <>
                    {t('personnel.reason')}
                    <span aria-hidden="true" className="text-danger">
                      {' *'}
                    </span>
                  </>
                }
                disabled={busy}
              >
                <input
                  type="text"
                  maxLength={OVERTIME_REASON_MAX}
                  className={inputClass}
                  placeholder={t('polish.reasonPlaceholder')}
                  value={reason}
                  onChange={(event) => setReason(event.target.value)}
                />
              </FormField>
            </FormSection>
            <div className="flex flex-wrap items-center justify-between gap-3">
              <p className="text-[12px] text-muted">{t('workflow.durationLimits')}</p>
              <Button type="submit" disabled={!employee} busy={busy}>
                {t('common.save')}
              </Button>
            </div>
          </form>
        </section>
      )}

      <ListTable
        rows={shown}
        columns={columns}
        rowKey={(row) => row.id}
        label={t('navigation.overtime')}
        total={shown.length}
        loading={loading}
        error={listError ? t(listError) : null}
        retry={() => setReloadCounter((value) => value + 1)}
        filtered={filtered}
        reset={resetFilters}
        emptyTitle={t('polish.overtimeEmpty')}
        emptyDescription={t('polish.overtimeEmptyHint')}
      />

      <ConfirmDialog
        isOpen={toReject !== null}
        variant="danger"
        title={t('lists.confirmRecord', { name: toReject?.employeeName ?? '' })}
        message={
          toReject
            ? t('lists.rejectOvertime', {
                name: toReject.employeeName,
                date: formatDateKey(toReject.date, locale),
                duration: formatDuration(toReject.minutes, language),
              })
            : ''
        }
        confirmText={t('lists.reject')}
        isLoading={busy}
        onConfirm={() => {
          const record = toReject;
          if (!record) return;
          void decide(record, 'REJECTED').then(() => setToReject(null));
        }}
        onCancel={() => {
          if (!busy) setToReject(null);
        }}
      />
      {canManage && guard.dialog}
    </div>
  );
}
