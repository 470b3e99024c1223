import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { ArrowLeft, CalendarClock, Pencil, Plus, UserPlus } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { DurationInput } from '../../components/shared/DurationInput';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { todayKey } from '../../lib/dateUtils';
import { DurationText } from '../../components/shared/DurationText';
import { errorMessageKey } from '../../lib/errors';
import { focusFirstError } from '../../lib/focusFirstError';
import { logWarning } from '../../lib/logWarning';
import { employeeService, type EmployeeOption } from '../employees/employeeService';
import { attendanceService } from './attendanceService';
import { backLinkClass } from './MonthlyTimesheetPage';
import {
  SCHEDULE_TYPES,
  WEEKDAYS,
  WEEKDAY_LABELS,
  newScheduleForm,
  scheduleFormOf,
  schedulePayload,
  scheduleTypeLabel,
  type DayRule,
  type ScheduleForm,
  type Weekday,
  type WorkSchedule,
} from './scheduleModel';

/** A break reads as a whole number of minutes, spaces around it allowed. */
const WHOLE_MINUTES_PATTERN = '\\s*\\d+\\s*';

/** How long the assign dialog shows its success before it closes. */
export const ASSIGNED_CLOSE_DELAY_MS = 1200;

interface ScheduleFormDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onSuccess: () => void;
  schedule: WorkSchedule | null;
}

const NAME_REQUIRED = 'attendance.scheduleNameRequired';

/** Creation and edition of a schedule: name, type, volumes and the seven days. */
export function ScheduleFormDialog({ isOpen, onClose, onSuccess, schedule }: ScheduleFormDialogProps) {
  const { t } = useTranslation();
  const [form, setForm] = useState<ScheduleForm>(newScheduleForm);
  const [saving, setSaving] = useState(false);
  // Set at the first press, before the form is drawn disabled: a double click sends one command.
  const pending = useRef(false);
  const [errorKey, setErrorKey] = useState<string | null>(null);
  // The day fields whose text did not read at the last save ("monday.start"), until edited.
  const [unread, setUnread] = useState<ReadonlySet<string>>(() => new Set());
  // Counts the refused saves: each one brings its first error into view and gives it the focus.
  const [refusals, setRefusals] = useState(0);
  const { ref, onKeyDown } = useFormDialog(isOpen, saving, onClose);

  useEffect(() => {
    if (!isOpen) return;
    setForm(schedule ? scheduleFormOf(schedule) : newScheduleForm());
    setErrorKey(null);
    setUnread(new Set());
  }, [isOpen, schedule]);

  useEffect(() => {
    if (refusals > 0 && !saving) focusFirstError(ref.current);
  }, [refusals, saving, ref]);

  if (!isOpen) return null;

  const setDay = (day: Weekday, change: Partial<DayRule>) =>
    setForm((current) => ({ ...current, days: { ...current.days, [day]: { ...current.days[day], ...change } } }));
  const markUnread = (key: string) => setUnread((current) => new Set(current).add(key));
  const markRead = (key: string) =>
    setUnread((current) => {
      if (!current.has(key)) return current;
      const next = new Set(current);
      next.delete(key);
      return next;
    });
  /** The props that mark a day field whose text does not read. */
  const readCheck = (key: string) => ({
    'aria-invalid': unread.has(key) || undefined,
    onInvalid: () => markUnread(key),
  });

  const submit = async (element: HTMLFormElement) => {
    if (pending.current) return;
    if (form.name.trim() === '') {
      setErrorKey(NAME_REQUIRED);
      setRefusals((count) => count + 1);
      return;
    }
    // A field whose text does not read (an hour typed half-way, a letter in a number) stops the
    // save: sending its last valid value instead would store what is not shown. The check marks
    // each such field (its invalid event) and the first one takes the focus.
    if (!element.checkValidity()) {
      setErrorKey('common.errors.validation');
      const first = Array.from(element.elements).find(
        (control): control is HTMLInputElement => control instanceof HTMLInputElement && !control.validity.valid,
      );
      first?.focus();
      return;
    }
    pending.current = true;
    setSaving(true);
    setErrorKey(null);
    try {
      await attendanceService.saveWorkSchedule(schedulePayload(form));
      onSuccess();
    } catch (failure) {
      setErrorKey(errorMessageKey(failure));
      setRefusals((count) => count + 1);
    } finally {
      pending.current = false;
      setSaving(false);
    }
  };

  const head = 'px-2 py-1 text-start text-[12px] font-semibold text-muted';
  return (
    <FormDialogFrame
      title={schedule ? t('attendance.editSchedule') : t('attendance.newSchedule')}
      icon={<CalendarClock aria-hidden="true" className="size-6 text-primary" />}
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
          void submit(event.currentTarget);
        }}
      >
        <FormField
          label={t('attendance.scheduleName')}
          required
          disabled={saving}
          error={errorKey === NAME_REQUIRED ? t(NAME_REQUIRED) : undefined}
        >
          <input
            type="text"
            className={inputClass}
            placeholder={t('polish.scheduleExample')}
            value={form.name}
            onChange={(event) => setForm({ ...form, name: event.target.value })}
          />
        </FormField>
        <FormField label={t('attendance.scheduleType')} disabled={saving}>
          <select className={inputClass} value={form.schedule_type} onChange={(event) => setForm({ ...form, schedule_type: event.target.value })}>
            {SCHEDULE_TYPES.map(([value, key]) => (
              <option key={value} value={value}>
                {t(key)}
              </option>
            ))}
            {!SCHEDULE_TYPES.some(([value]) => value === form.schedule_type) && <option value={form.schedule_type}>{t('polish.other')}</option>}
          </select>
        </FormField>
        <DurationInput label={t('targeted.time.weekly')} value={form.weekly_hours} onChange={(minutes) => setForm((f) => ({ ...f, weekly_hours: minutes }))} disabled={saving} showValidation />
        <DurationInput
          label={t('targeted.time.graceLate')}
          value={form.grace_period_late_minutes}
          onChange={(minutes) => setForm((f) => ({ ...f, grace_period_late_minutes: minutes }))}
          disabled={saving}
          showValidation
        />
        <DurationInput
          label={t('targeted.time.graceEarly')}
          value={form.grace_period_early_leave_minutes}
          onChange={(minutes) => setForm((f) => ({ ...f, grace_period_early_leave_minutes: minutes }))}
          disabled={saving}
          showValidation
        />

        <fieldset disabled={saving} className="flex flex-col gap-2">
          <legend className="mb-1 text-[13px] font-medium">{t('attendance.weeklyDaysConfig')}</legend>
          <div className="overflow-x-auto">
            <table className="w-full border-collapse text-[13px]">
              <thead>
                <tr>
                  <th scope="col" className={head}>
                    {t('polish.day')}
                  </th>
                  <th scope="col" className={head}>
                    {t('polish.worked')}
                  </th>
                  <th scope="col" className={head}>
                    {t('polish.start')}
                  </th>
                  <th scope="col" className={head}>
                    {t('polish.end')}
                  </th>
                  <th scope="col" className={head}>
                    {t('targeted.time.break')}
                  </th>
                </tr>
              </thead>
              <tbody>
                {WEEKDAYS.map((day) => {
                  const rule = form.days[day];
                  const dayName = t(WEEKDAY_LABELS[day]);
                  const off = !rule.isWorkday;
                  const small = `${inputClass} h-8 px-2 text-[13px]`;
                  return (
                    <tr key={day} data-day={day} className={`border-t border-border ${off ? 'opacity-60' : ''}`}>
                      <th scope="row" className="px-2 py-1 text-start font-medium">
                        {dayName}
                      </th>
                      <td className="px-2 py-1">
                        <input
                          type="checkbox"
                          aria-label={`${t('polish.worked')} — ${dayName}`}
                          checked={rule.isWorkday}
                          onChange={(event) => setDay(day, { isWorkday: event.target.checked })}
                        />
                      </td>
                      <td className="px-2 py-1">
                        <input
                          type="time"
                          dir="ltr"
                          aria-label={`${t('polish.start')} — ${dayName}`}
                          className={small}
                          disabled={off}
                          required
                          {...readCheck(`${day}.start`)}
                          value={rule.start}
                          onChange={(event) => {
                            markRead(`${day}.start`);
                            setDay(day, { start: event.target.value });
                          }}
                        />
                      </td>
                      <td className="px-2 py-1">
                        <input
                          type="time"
                          dir="ltr"
                          aria-label={`${t('polish.end')} — ${dayName}`}
                          className={small}
                          disabled={off}
                          required
                          {...readCheck(`${day}.end`)}
                          value={rule.end}
                          onChange={(event) => {
                            markRead(`${day}.end`);
                            setDay(day, { end: event.target.value });
                          }}
                        />
                      </td>
                      <td className="px-2 py-1">
                        <input
                          type="text"
                          inputMode="numeric"
                          dir="ltr"
                          aria-label={`${t('targeted.time.break')} — ${dayName}`}
                          className={`${small} w-20`}
                          disabled={off}
                          required
                          pattern={WHOLE_MINUTES_PATTERN}
                          {...readCheck(`${day}.break`)}
                          value={rule.breakText}
                          onChange={(event) => {
                            markRead(`${day}.break`);
                            setDay(day, { breakText: event.target.value });
                          }}
                        />
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </fieldset>

        <label className="flex items-center gap-2">
          <input
            type="checkbox"
            disabled={saving}
            checked={form.is_default}
            onChange={(event) => setForm({ ...form, is_default: event.target.checked })}
          />
          {t('attendance.isDefaultSchedule')}
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" disabled={saving} checked={form.is_active} onChange={(event) => setForm({ ...form, is_active: event.target.checked })} />
          {t('attendance.isActive')}
        </label>

        {errorKey && errorKey !== NAME_REQUIRED && (
          <p role="alert" className="text-danger">
            {t(errorKey)}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="secondary" disabled={saving} onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" disabled={saving}>
            {saving ? t('common.saving') : t('common.save')}
          </Button>
        </div>
      </form>
    </FormDialogFrame>
  );
}

interface ScheduleAssignDialogProps {
  schedule: WorkSchedule | null;
  employees: EmployeeOption[];
  employeeId: string;
  onEmployeeChange: (id: string) => void;
  startDate: string;
  onStartDateChange: (date: string) => void;
  onClose: () => void;
}

/**
 * Gives a schedule to one employee from a start date. The employee and the date stay chosen
 * for the next opening; the success closes the dialog a moment later, unless it was closed
 * (and maybe opened again) in between.
 */
export function ScheduleAssignDialog({
  schedule,
  employees,
  employeeId,
  onEmployeeChange,
  startDate,
  onStartDateChange,
  onClose,
}: ScheduleAssignDialogProps) {
  const { t } = useTranslation();
  const [assigning, setAssigning] = useState(false);
  // Set at the first press, before the form is drawn disabled: a double click sends one command.
  const pending = useRef(false);
  const [success, setSuccess] = useState(false);
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const isOpen = schedule !== null;
  const { ref, onKeyDown } = useFormDialog(isOpen, assigning, onClose);

  const cancelCloseTimer = () => {
    if (closeTimer.current !== undefined) clearTimeout(closeTimer.current);
    closeTimer.current = undefined;
  };

  // Each opening starts without a message; a closing drops a pending delayed close.
  useEffect(() => {
    cancelCloseTimer();
    setSuccess(false);
    setErrorKey(null);
  }, [schedule]);
  useEffect(() => cancelCloseTimer, []);

  if (!schedule) return null;

  const submit = async () => {
    if (success || pending.current) return;
    if (!employeeId || !schedule.id) {
      setErrorKey('polish.employeeSelectionRequired');
      return;
    }
    pending.current = true;
    setAssigning(true);
    setErrorKey(null);
    setSuccess(false);
    try {
      await attendanceService.assignEmployeeSchedule({ employee_id: employeeId, schedule_id: schedule.id, start_date: startDate });
      setSuccess(true);
      cancelCloseTimer();
      closeTimer.current = setTimeout(() => {
        closeTimer.current = undefined;
        onClose();
      }, ASSIGNED_CLOSE_DELAY_MS);
    } catch (failure) {
      setErrorKey(errorMessageKey(failure));
    } finally {
      pending.current = false;
      setAssigning(false);
    }
  };

  return (
    <FormDialogFrame
      title={t('polish.assignTitle')}
      subtitle={<AutoDirectionText>{schedule.name}</AutoDirectionText>}
      icon={<UserPlus aria-hidden="true" className="size-6 text-primary" />}
      busy={assigning}
      onClose={onClose}
      dialogRef={ref}
      onKeyDown={onKeyDown}
    >
      <form
        noValidate
        className="flex flex-col gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <FormField label={t('polish.employeeRequired')} disabled={assigning}>
          <select required className={inputClass} value={employeeId} onChange={(event) => onEmployeeChange(event.target.value)}>
            <option value="">{t('polish.selectEmployee')}</option>
            {employees.map((employee) => (
              <option key={employee.id} value={employee.id}>
                {`${employee.matricule} - ${employee.fullName}`}
              </option>
            ))}
          </select>
        </FormField>
        <FormField label={t('polish.effectiveDate')} disabled={assigning}>
          <input type="date" dir="ltr" required className={inputClass} value={startDate} onChange={(event) => onStartDateChange(event.target.value)} />
        </FormField>
        {success && (
          <p role="status" className="text-success">
            {t('polish.scheduleAssigned')}
          </p>
        )}
        {errorKey && (
          <p role="alert" className="text-danger">
            {t(errorKey)}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="secondary" disabled={assigning} onClick={onClose}>
            {t('polish.cancel')}
          </Button>
          {/* Once assigned, the dialog only waits to close: a second press would store a second assignment. */}
          <Button type="submit" disabled={assigning || success}>
            {assigning ? t('polish.assigning') : t('polish.validate')}
          </Button>
        </div>
      </form>
    </FormDialogFrame>
  );
}

function dayTimes(schedule: WorkSchedule, day: Weekday): string | null {
  if (!schedule[`${day}_is_workday`]) return null;
  return `${String(schedule[`${day}_start`] ?? '')} - ${String(schedule[`${day}_end`] ?? '')}`;
}

function ScheduleCard({ schedule, onEdit, onAssign }: { schedule: WorkSchedule; onEdit: () => void; onAssign: () => void }) {
  const { t } = useTranslation();
  const weekdays = dayTimes(schedule, 'monday');
  const saturday = dayTimes(schedule, 'saturday');
  const sunday = dayTimes(schedule, 'sunday');
  const chip = 'inline-flex items-center rounded-full bg-inset px-2.5 py-1 text-[12px] font-medium';
  const times = (value: string | null, otherwise: string) => (value ? <IdentifierText value={value} /> : <span className="text-muted">{otherwise}</span>);
  return (
    <article aria-label={schedule.name} className="flex flex-col gap-3 rounded-[var(--radius-card)] border border-border bg-surface p-4 shadow-card">
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <h2 className="flex flex-wrap items-center gap-2 text-[16px] font-semibold">
            <AutoDirectionText>{schedule.name}</AutoDirectionText>
            {schedule.is_default && (
              <span className="rounded-full border border-primary-border bg-primary-subtle px-2 py-0.5 text-[11px] font-medium text-selected-fg">
                {t('polish.default')}
              </span>
            )}
          </h2>
          {schedule.description && (
            <p className="text-[12px] text-muted">
              <AutoDirectionText>{schedule.description}</AutoDirectionText>
            </p>
          )}
        </div>
        <Button variant="secondary" compact onClick={onEdit} aria-label={`${t('polish.edit')} — ${schedule.name}`}>
          <Pencil aria-hidden="true" className="size-4" />
          {t('polish.edit')}
        </Button>
      </div>
      <div className="flex flex-wrap gap-2">
        <span className={chip}>
          {'⏳ '}
          <DurationText minutes={schedule.weekly_hours} />
        </span>
        <span className={chip}>
          {`${t('polish.lateTolerance')} `}
          <DurationText minutes={schedule.grace_period_late_minutes} />
        </span>
        <span className={chip}>{`${t('polish.regime')} ${t(scheduleTypeLabel(schedule.schedule_type))}`}</span>
      </div>
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-[13px]">
        <dt className="text-muted">{t('polish.weekdays')}</dt>
        <dd>{times(weekdays, t('polish.notWorked'))}</dd>
        <dt className="text-muted">{t('polish.saturday')}</dt>
        <dd>{times(saturday, t('polish.notWorked'))}</dd>
        <dt className="text-muted">{t('polish.sunday')}</dt>
        <dd>{times(sunday, t('polish.weeklyRest'))}</dd>
      </dl>
      <div>
        <Button variant="secondary" compact onClick={onAssign} aria-label={`${t('polish.assign')} — ${schedule.name}`}>
          <UserPlus aria-hidden="true" className="size-4" />
          {t('polish.assign')}
        </Button>
      </div>
    </article>
  );
}

/** The named weekly schedules: their cards, their form and their assignment to an employee. */
export default function SchedulesConfigPage() {
  const { t } = useTranslation();
  const [schedules, setSchedules] = useState<WorkSchedule[]>([]);
  const [employees, setEmployees] = useState<EmployeeOption[]>([]);
  const [loading, setLoading] = useState(true);
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<WorkSchedule | null>(null);
  const [assigning, setAssigning] = useState<WorkSchedule | null>(null);
  const [employeeId, setEmployeeId] = useState('');
  const [startDate, setStartDate] = useState(() => todayKey());

  const load = useCallback(async () => {
    setLoading(true);
    setErrorKey(null);
    try {
      const list = await attendanceService.listWorkSchedules();
      setSchedules(Array.isArray(list) ? (list as WorkSchedule[]) : []);
    } catch (failure) {
      logWarning('DATA_LOAD_FAILED');
      setErrorKey(errorMessageKey(failure));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
    employeeService
      .getEmployeesDropdown()
      .then((list) => setEmployees(Array.isArray(list) ? list : []))
      .catch(() => logWarning('DATA_LOAD_FAILED'));
  }, [load]);

  const closeForm = useCallback(() => setFormOpen(false), []);
  const saved = useCallback(() => {
    setFormOpen(false);
    void load();
  }, [load]);
  const closeAssign = useCallback(() => setAssigning(null), []);

  return (
    <div>
      <PageHeader
        title={t('attendance.schedulesTitle')}
        description={t('attendance.schedulesSubtitle')}
        actions={
          <>
            <Link to="/attendance" className={backLinkClass}>
              <ArrowLeft aria-hidden="true" className="size-4 rtl:-scale-x-100" />
              {t('workflow.backAttendance')}
            </Link>
            <Button
              onClick={() => {
                setAssigning(null);
                setEditing(null);
                setFormOpen(true);
              }}
            >
              <Plus aria-hidden="true" className="size-4" />
              {t('attendance.newScheduleBtn')}
            </Button>
          </>
        }
      />

      {errorKey && (
        <p role="alert" className="mb-4 rounded-[var(--radius-control)] border border-danger p-3 text-danger">
          {t(errorKey)}
        </p>
      )}

      {loading ? (
        <p role="status" className="text-muted">
          {t('common.loading')}
        </p>
      ) : schedules.length === 0 ? (
        <p className="text-muted">{t('polish.scheduleEmpty')}</p>
      ) : (
        <div className="grid grid-cols-[repeat(auto-fill,minmax(320px,1fr))] gap-4">
          {schedules.map((schedule) => (
            <ScheduleCard
              key={schedule.id}
              schedule={schedule}
              onEdit={() => {
                setAssigning(null);
                setEditing(schedule);
                setFormOpen(true);
              }}
              onAssign={() => {
                setFormOpen(false);
                setAssigning(schedule);
              }}
            />
          ))}
        </div>
      )}

      <ScheduleFormDialog isOpen={formOpen} onClose={closeForm} onSuccess={saved} schedule={editing} />
      <ScheduleAssignDialog
        schedule={assigning}
        employees={employees}
        employeeId={employeeId}
        onEmployeeChange={setEmployeeId}
        startDate={startDate}
        onStartDateChange={setStartDate}
        onClose={closeAssign}
      />
    </div>
  );
}
