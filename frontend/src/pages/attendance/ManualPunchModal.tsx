import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Clock } from 'lucide-react';
import { Button } from '../../components/Button';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { usePermissions } from '../../hooks/usePermissions';
import { currentTimeText, todayKey } from '../../lib/dateUtils';
import { errorMessageKey } from '../../lib/errors';
import { departmentService } from '../organisation/organisationService';
import { employeeService } from '../employees/employeeService';
import { inListOrder, punchScope, scopeCounts, withSeconds, type PunchEmployee, type PunchMode } from './attendanceModel';
import { attendanceService } from './attendanceService';
import { PunchEmployeePicker } from './PunchEmployeePicker';
import { MODE_LABELS, PunchScopeFields } from './PunchScopeFields';
import { PunchResult, PunchSummary, type PunchFailure, type PunchRunResult } from './PunchSummary';
import { PunchTimeFields, type EventType } from './PunchTimeFields';

const EMPLOYEE_PAGE_SIZE = 100;
const LTR_ISOLATE = '\u2066';
const POP_ISOLATE = '\u2069';

export interface ManualPunchModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSuccess: () => void;
  preselectedEmployeeId?: string;
  defaultDate?: string;
}

const EVENT_LABELS: Record<EventType, string> = { CHECK_IN: 'attendance.checkIn', CHECK_OUT: 'attendance.checkOut' };

/** All the active employees, page after page, without repeats (the first copy of an id stays). */
async function loadActiveEmployees(): Promise<PunchEmployee[]> {
  const gathered: PunchEmployee[] = [];
  const seen = new Set<string>();
  for (let page = 1; ; page += 1) {
    const answer = await employeeService.listEmployees({ status: 'active', page, pageSize: EMPLOYEE_PAGE_SIZE });
    const items = Array.isArray(answer?.items) ? answer.items : [];
    for (const item of items) {
      if (seen.has(item.id)) continue;
      seen.add(item.id);
      gathered.push({
        id: item.id,
        firstName: item.firstName,
        lastName: item.lastName,
        matricule: item.matricule,
        departmentId: item.departmentId ?? null,
      });
    }
    const total = typeof answer?.total === 'number' ? answer.total : 0;
    if (items.length === 0 || gathered.length >= total) return gathered;
  }
}

/** The punch dialog: one punch for one employee, or the same punch for many after a confirmation. */
export function ManualPunchModal({ isOpen, onClose, onSuccess, preselectedEmployeeId, defaultDate }: ManualPunchModalProps) {
  const { t } = useTranslation();
  const { hasPermission } = usePermissions();
  const canUse = hasPermission('attendance.record') && hasPermission('employees.view');
  const canDepartments = hasPermission('departments.view');

  const [employees, setEmployees] = useState<PunchEmployee[]>([]);
  const [departments, setDepartments] = useState<[string, string][]>([]);
  const [mode, setMode] = useState<PunchMode>('manual');
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [checkedDepartments, setCheckedDepartments] = useState<string[]>([]);
  const [search, setSearch] = useState('');
  const [eventType, setEventType] = useState<EventType>('CHECK_IN');
  const [date, setDate] = useState('');
  const [time, setTime] = useState('');
  const [notes, setNotes] = useState('');
  const [page, setPage] = useState(1);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [result, setResult] = useState<PunchRunResult | null>(null);
  const generation = useRef(0);
  const running = useRef(false);

  // Every opening starts afresh.
  useEffect(() => {
    generation.current += 1;
    if (!isOpen) return;
    setEmployees([]);
    setDepartments([]);
    setMode('manual');
    setSelected(new Set());
    setCheckedDepartments([]);
    setSearch('');
    setEventType('CHECK_IN');
    setDate(defaultDate || todayKey());
    setTime(currentTimeText());
    setNotes('');
    setPage(1);
    setErrorKey(null);
    setConfirmOpen(false);
    setResult(null);
  }, [isOpen, defaultDate]);

  useEffect(() => {
    if (!isOpen || !canUse) return;
    const mine = generation.current;
    const current = () => mine === generation.current;
    setLoading(true);
    (async () => {
      try {
        const loaded = await loadActiveEmployees();
        if (!current()) return;
        setEmployees(loaded);
        if (preselectedEmployeeId && loaded.some((employee) => employee.id === preselectedEmployeeId)) {
          setSelected(new Set([preselectedEmployeeId]));
        }
        if (canDepartments) {
          const pairs = await departmentService.getDepartmentsDropdown();
          if (!current()) return;
          setDepartments(Array.isArray(pairs) ? pairs : []);
        }
      } catch (failure) {
        if (current()) setErrorKey(errorMessageKey(failure));
      } finally {
        if (current()) setLoading(false);
      }
    })();
  }, [isOpen, canUse, canDepartments, preselectedEmployeeId]);

  const { ref, onKeyDown } = useFormDialog(isOpen && !confirmOpen, saving, onClose, loading);

  const chooseMode = (next: PunchMode) => {
    setMode(next);
    setCheckedDepartments([]);
    setResult(null);
    setPage(1);
    setSelected(next === 'all' ? new Set(employees.map((employee) => employee.id)) : new Set());
  };

  const toggleDepartment = (id: string, checked: boolean) => {
    const next = checked ? [...checkedDepartments, id] : checkedDepartments.filter((value) => value !== id);
    setCheckedDepartments(next);
    setSelected(new Set(punchScope('department', employees, next)));
  };

  const counts = scopeCounts(mode, employees, checkedDepartments, selected);
  const departmentNames = departments.filter(([id]) => checkedDepartments.includes(id)).map(([, name]) => name);
  const showScopeCounts = !result && mode !== 'manual';
  const formValid = canUse && date !== '' && time !== '';
  const modeLabel = t(MODE_LABELS[mode]);
  const eventLabel = t(EVENT_LABELS[eventType]);

  const run = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setSaving(true);
    const trimmed = notes.trim();
    const failures: PunchFailure[] = [];
    let saved = 0;
    for (const employee of inListOrder(employees, selected)) {
      try {
        await attendanceService.recordAttendanceEvent({
          employee_id: employee.id,
          event_type: eventType,
          date_key: date,
          time_key: withSeconds(time),
          source: 'MANUAL_WEB',
          ...(trimmed ? { notes: trimmed } : {}),
        });
        saved += 1;
      } catch (failure) {
        failures.push({ id: employee.id, name: `${employee.firstName} ${employee.lastName}`, errorKey: errorMessageKey(failure) });
      }
    }
    setResult({ saved, failures });
    setSelected(new Set(failures.map((failure) => failure.id)));
    setConfirmOpen(false);
    setSaving(false);
    running.current = false;
    if (saved > 0) onSuccess();
  }, [date, employees, eventType, notes, onSuccess, selected, time]);

  const submit = () => {
    if (!formValid || selected.size === 0 || saving || loading) return;
    if (selected.size === 1) void run();
    else setConfirmOpen(true);
  };

  const retryFailed = () => {
    if (!result || !formValid) return;
    setSelected(new Set(result.failures.map((failure) => failure.id)));
    setConfirmOpen(true);
  };

  if (!isOpen) return null;

  const confirmMessage = [
    t('targeted.punch.confirmMessage', {
      count: selected.size,
      date: `${LTR_ISOLATE}${date}${POP_ISOLATE}`,
      time: `${LTR_ISOLATE}${time}${POP_ISOLATE}`,
      event: eventLabel,
    }),
    `${t('workflow.punchScope')}: ${modeLabel}`,
    ...(showScopeCounts
      ? [`${t('workflow.excluded')}: ${counts.excluded}`, `${t('workflow.overrides')}: ${counts.added}`]
      : []),
    ...(departmentNames.length > 0 ? [`${t('targeted.punch.departments')}: ${departmentNames.join(', ')}`] : []),
  ].join(' · ');

  const fieldsDisabled = !canUse || loading || saving;

  return (
    <>
      {!confirmOpen && (
        <FormDialogFrame
          title={t('attendance.manualPunchTitle')}
          icon={<Clock aria-hidden="true" className="size-6 text-primary" />}
          busy={saving}
          onClose={onClose}
          dialogRef={ref}
          onKeyDown={onKeyDown}
        >
          <form
            noValidate
            className="flex flex-col gap-4"
            onSubmit={(event) => {
              event.preventDefault();
              submit();
            }}
          >
            {!canUse && (
              <p role="alert" className="text-danger">
                {t('common.accessDenied')}
              </p>
            )}
            {errorKey && (
              <p role="alert" className="text-danger">
                {t(errorKey)}
              </p>
            )}
            {loading && (
              <p role="status" className="text-muted">
                {t('common.loading')}
              </p>
            )}

            <PunchScopeFields
              mode={mode}
              chooseMode={chooseMode}
              canDepartments={canDepartments}
              departments={departments}
              checkedDepartments={checkedDepartments}
              toggleDepartment={toggleDepartment}
              departmentNames={departmentNames}
              disabled={fieldsDisabled}
            />
            <PunchEmployeePicker
              employees={employees}
              selected={selected}
              setSelected={setSelected}
              search={search}
              setSearch={setSearch}
              page={page}
              setPage={setPage}
              disabled={fieldsDisabled}
            />
            <PunchTimeFields
              eventType={eventType}
              setEventType={setEventType}
              date={date}
              setDate={setDate}
              time={time}
              setTime={setTime}
              notes={notes}
              setNotes={setNotes}
              disabled={fieldsDisabled}
            />
            <PunchSummary
              modeLabel={modeLabel}
              date={date}
              time={time}
              eventLabel={eventLabel}
              counts={counts}
              showScopeCounts={showScopeCounts}
            />

            {result && <PunchResult result={result} saving={saving} retryFailed={retryFailed} />}
            {saving && (
              <p role="status" className="text-muted">
                {t('workflow.busy')}
              </p>
            )}

            <div className="flex justify-end gap-2">
              <Button variant="secondary" disabled={saving} onClick={onClose}>
                {t('common.close')}
              </Button>
              <Button type="submit" disabled={saving || loading || selected.size === 0 || !canUse}>
                {t('targeted.punch.save', { count: selected.size })}
              </Button>
            </div>
          </form>
        </FormDialogFrame>
      )}
      <ConfirmDialog
        isOpen={confirmOpen}
        variant="primary"
        title={t('targeted.punch.confirmTitle')}
        message={confirmMessage}
        isLoading={saving}
        onConfirm={run}
        onCancel={() => {
          if (!saving) setConfirmOpen(false);
        }}
      />
    </>
  );
}
