import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Clock } from 'lucide-react';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { usePermissions } from '../../hooks/usePermissions';
import { currentTimeText, formatDateKey, todayKey } from '../../lib/dateUtils';
import { errorMessageKey } from '../../lib/errors';
import { departmentService } from '../organisation/organisationService';
import { employeeService } from '../employees/employeeService';
import {
  PUNCH_PAGE_SIZE,
  inListOrder,
  matchingEmployees,
  punchScope,
  scopeCounts,
  withSeconds,
  type PunchEmployee,
  type PunchMode,
} from './attendanceModel';
import { attendanceService } from './attendanceService';

const EMPLOYEE_PAGE_SIZE = 100;
const LTR_ISOLATE = '\u2066';
const POP_ISOLATE = '\u2069';

type EventType = 'CHECK_IN' | 'CHECK_OUT';

interface Failure {
  id: string;
  name: string;
  errorKey: string;
}

interface RunResult {
  saved: number;
  failures: Failure[];
}

export interface ManualPunchModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSuccess: () => void;
  preselectedEmployeeId?: string;
  defaultDate?: string;
}

const MODE_LABELS: Record<PunchMode, string> = {
  all: 'targeted.punch.all',
  department: 'targeted.punch.department',
  manual: 'targeted.punch.manual',
};
const MODE_HELP: Record<PunchMode, string> = {
  all: 'workflow.allHelp',
  department: 'workflow.departmentHelp',
  manual: 'workflow.manualHelp',
};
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
  const { t, i18n } = useTranslation();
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
  const [result, setResult] = useState<RunResult | null>(null);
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

  const toggleEmployee = (id: string, checked: boolean) => {
    setSelected((previous) => {
      const next = new Set(previous);
      if (checked) next.add(id);
      else next.delete(id);
      return next;
    });
  };

  const visible = useMemo(() => matchingEmployees(employees, search), [employees, search]);
  const pages = Math.max(1, Math.ceil(visible.length / PUNCH_PAGE_SIZE));
  const shownPage = Math.min(page, pages);
  const pageRows = visible.slice((shownPage - 1) * PUNCH_PAGE_SIZE, shownPage * PUNCH_PAGE_SIZE);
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
    const failures: Failure[] = [];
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
  const locale = i18n.language.startsWith('ar') ? 'ar-MA' : 'fr-MA';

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

            <fieldset className="flex flex-col gap-2">
              <legend className="mb-1 text-[13px] font-medium">{t('targeted.punch.mode')}</legend>
              <div className="flex flex-wrap gap-2">
                {(['all', 'department', 'manual'] as const).map((value) => (
                  <Button
                    key={value}
                    variant={mode === value ? 'primary' : 'secondary'}
                    compact
                    aria-pressed={mode === value}
                    disabled={fieldsDisabled || (value === 'department' && !canDepartments)}
                    onClick={() => chooseMode(value)}
                  >
                    {t(MODE_LABELS[value])}
                  </Button>
                ))}
              </div>
              <p className="text-[12px] text-muted">{t(MODE_HELP[mode])}</p>
            </fieldset>

            {mode === 'department' && (
              <fieldset className="flex flex-col gap-1">
                <legend className="mb-1 text-[13px] font-medium">{t('targeted.punch.departments')}</legend>
                {departments.map(([id, name]) => (
                  <label key={id} className="flex items-center gap-2">
                    <input
                      type="checkbox"
                      checked={checkedDepartments.includes(id)}
                      disabled={fieldsDisabled}
                      onChange={(event) => toggleDepartment(id, event.target.checked)}
                    />
                    <AutoDirectionText>{name}</AutoDirectionText>
                  </label>
                ))}
                <p className="text-[12px] text-muted">
                  {t('workflow.departmentsSelected', { count: checkedDepartments.length })}
                  {': '}
                  {departmentNames.length > 0 ? departmentNames.join(', ') : '—'}
                </p>
              </fieldset>
            )}

            <div className="flex flex-col gap-2">
              <p className="text-[12px] text-muted">{t('workflow.selectionScopeHint')}</p>
              <input
                type="search"
                className={inputClass}
                placeholder={t('targeted.punch.search')}
                aria-label={t('targeted.punch.search')}
                value={search}
                disabled={fieldsDisabled}
                onChange={(event) => {
                  setSearch(event.target.value);
                  setPage(1);
                }}
              />
              <div className="flex flex-wrap items-center gap-2">
                <Button
                  variant="secondary"
                  compact
                  disabled={fieldsDisabled}
                  onClick={() => setSelected(new Set(employees.map((employee) => employee.id)))}
                >
                  {t('targeted.punch.selectAll')}
                </Button>
                <Button variant="secondary" compact disabled={fieldsDisabled} onClick={() => setSelected(new Set())}>
                  {t('targeted.punch.deselectAll')}
                </Button>
                <span role="status" className="text-[12px] text-muted">
                  {t('targeted.punch.selected', { count: selected.size })}
                </span>
              </div>
              {pageRows.length === 0 ? (
                <p className="text-muted">{t('targeted.punch.noEmployees')}</p>
              ) : (
                <ul className="max-h-48 overflow-y-auto rounded-[var(--radius-control)] border border-border p-2">
                  {pageRows.map((employee) => (
                    <li key={employee.id}>
                      <label className="flex items-center gap-2 py-0.5">
                        <input
                          type="checkbox"
                          checked={selected.has(employee.id)}
                          disabled={fieldsDisabled}
                          onChange={(event) => toggleEmployee(employee.id, event.target.checked)}
                        />
                        <span>
                          <IdentifierText value={employee.matricule} />
                          {' — '}
                          <AutoDirectionText>{`${employee.firstName} ${employee.lastName}`}</AutoDirectionText>
                        </span>
                      </label>
                    </li>
                  ))}
                </ul>
              )}
              {pages > 1 && (
                <div className="flex items-center gap-2 text-[12px]">
                  <Button variant="secondary" compact disabled={shownPage <= 1} onClick={() => setPage(shownPage - 1)}>
                    {t('pagination.previous')}
                  </Button>
                  <span>{t('workflow.selectionPage', { page: shownPage, pages })}</span>
                  <Button variant="secondary" compact disabled={shownPage >= pages} onClick={() => setPage(shownPage + 1)}>
                    {t('pagination.next')}
                  </Button>
                </div>
              )}
            </div>

            <FormField label={t('attendance.eventType')} disabled={fieldsDisabled}>
              <select
                className={inputClass}
                value={eventType}
                disabled={fieldsDisabled}
                onChange={(event) => setEventType(event.target.value as EventType)}
              >
                <option value="CHECK_IN">{t('attendance.checkIn')}</option>
                <option value="CHECK_OUT">{t('attendance.checkOut')}</option>
              </select>
            </FormField>
            <div className="grid grid-cols-2 gap-3">
              <FormField label={t('attendance.date')} required disabled={fieldsDisabled}>
                <input
                  type="date"
                  dir="ltr"
                  required
                  className={inputClass}
                  value={date}
                  disabled={fieldsDisabled}
                  onChange={(event) => setDate(event.target.value)}
                />
              </FormField>
              <FormField label={t('attendance.time')} required disabled={fieldsDisabled}>
                <input
                  type="time"
                  dir="ltr"
                  required
                  className={inputClass}
                  value={time}
                  disabled={fieldsDisabled}
                  onChange={(event) => setTime(event.target.value)}
                />
              </FormField>
            </div>
            <FormField label={t('attendance.notes')} disabled={fieldsDisabled}>
              <textarea
                rows={2}
                className={`${inputClass} h-auto py-2`}
                value={notes}
                disabled={fieldsDisabled}
                onChange={(event) => setNotes(event.target.value)}
              />
            </FormField>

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

            {result && (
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
            )}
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
        onConfirm={() => void run()}
        onCancel={() => {
          if (!saving) setConfirmOpen(false);
        }}
      />
    </>
  );
}
