import { useEffect, useEffectEvent, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams } from 'react-router';
import { ArrowLeft, Check } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { inputClass } from '../../components/FormField';
import { Spinner } from '../../components/Spinner';
import { useNotifications } from '../../components/NotificationProvider';
import { useUnsavedChanges } from '../../components/shared/WorkflowGuard';
import { errorMessageKey } from '../../lib/errors';
import { focusFirstError } from '../../lib/focusFirstError';
import { todayKey } from '../../lib/dateUtils';
import { departmentService, positionService } from '../organisation/organisationService';
import { EmployeeContactSections } from './EmployeeContactSections';
import { EmployeeIdentitySection } from './EmployeeIdentitySection';
import { EmployeeJobSection } from './EmployeeJobSection';
import { buildEmployeeInput, createDefaults, formFromEmployee, namesPresent, type EmployeeForm } from './employeeForm';
import { useEmployeeFields } from './employeeFormFields';
import { employeeService, type EmployeeOption } from './employeeService';

type Mode = 'create' | 'edit';

interface Options {
  departments: [string, string][];
  positions: [string, string][];
  managers: EmployeeOption[];
}

function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

export function EmployeeCreatePage() {
  return <EmployeeFormPage mode="create" />;
}

export function EmployeeEditPage() {
  const { id = '' } = useParams();
  return <EmployeeFormPage key={id} mode="edit" routeId={id} />;
}

function EmployeeFormPage({ mode, routeId = '' }: { mode: Mode; routeId?: string }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const notify = useNotifications();
  const isEdit = mode === 'edit';
  const [form, setForm] = useState<EmployeeForm>(() =>
    isEdit ? { ...createDefaults(''), id: routeId } : createDefaults(todayKey()),
  );
  const [options, setOptions] = useState<Options>({ departments: [], positions: [], managers: [] });
  const [optionsLoading, setOptionsLoading] = useState(true);
  const [employeeLoading, setEmployeeLoading] = useState(isEdit);
  const [employeeLoaded, setEmployeeLoaded] = useState(!isEdit);
  const [saving, setSaving] = useState(false);
  // The error's dictionary key, translated when drawn: a language switch turns it too.
  const [errorKey, setErrorKey] = useState<string | null>(null);
  // Set at the first press, before the form is drawn disabled: a double click sends one command.
  const pending = useRef(false);
  const pageRef = useRef<HTMLDivElement>(null);
  // Counts the refused saves: each one brings its error into view and gives it the focus.
  const [refusals, setRefusals] = useState(0);
  const guard = useUnsavedChanges(form, !employeeLoading, saving);

  // A new employee cannot be saved without the lists; an edit keeps working with what it has.
  const reportOptionsFailure = useEffectEvent(() => {
    if (!isEdit) setErrorKey(errorMessageKey('DATA_LOAD_FAILED'));
  });

  useEffect(() => {
    let active = true;
    const calls = [
      departmentService.getDepartmentsDropdown(),
      positionService.getPositionsDropdown(),
      employeeService.getEmployeesDropdown(),
    ] as const;
    void Promise.allSettled(calls).then(([departments, positions, managers]) => {
      if (!active) return;
      setOptions({
        departments: departments.status === 'fulfilled' ? listOf(departments.value) : [],
        positions: positions.status === 'fulfilled' ? listOf(positions.value) : [],
        managers: managers.status === 'fulfilled' ? listOf(managers.value) : [],
      });
      setOptionsLoading(false);
      const failed = [departments, positions, managers].some((outcome) => outcome.status === 'rejected');
      if (failed) reportOptionsFailure();
    });
    return () => {
      active = false;
    };
    // Once per page visit.
  }, []);

  useEffect(() => {
    if (!isEdit) return;
    let active = true;
    employeeService
      .getEmployee(routeId)
      .then((employee) => {
        if (!active) return;
        setForm(formFromEmployee(employee));
        setEmployeeLoaded(true);
      })
      .catch((failure) => {
        if (active) setErrorKey(errorMessageKey(failure));
      })
      .finally(() => {
        if (active) setEmployeeLoading(false);
      });
    return () => {
      active = false;
    };
  }, [isEdit, routeId]);

  const fields = useEmployeeFields(form, setForm, isEdit);
  const { text, example } = fields;

  const leaveTarget = isEdit ? `/employees/${routeId}` : '/employees';
  const leave = () => guard.close(() => navigate(leaveTarget));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // A record that could not be loaded is never written over with the defaults.
    if (!employeeLoaded) return;
    if (!namesPresent(form)) {
      setErrorKey('employees.nameRequired');
      setRefusals((count) => count + 1);
      return;
    }
    if (pending.current) return;
    pending.current = true;
    setSaving(true);
    setErrorKey(null);
    try {
      const input = buildEmployeeInput(form);
      if (isEdit) {
        await employeeService.updateEmployee(input);
        notify.success({ key: 'employees.updatedSuccess' });
        guard.markSaved();
        navigate(`/employees/${routeId}`);
      } else {
        const created = await employeeService.createEmployee(input);
        notify.success({ key: 'employees.createdSuccess' });
        guard.markSaved();
        navigate(`/employees/${created.id}`);
      }
      // Saved: the form stays disabled while the page moves on to the profile, so that a click
      // meanwhile cannot send the record a second time.
    } catch (failure) {
      setErrorKey(errorMessageKey(failure));
      setRefusals((count) => count + 1);
      pending.current = false;
      setSaving(false);
    }
  };

  useEffect(() => {
    if (refusals > 0 && !saving) focusFirstError(pageRef.current);
  }, [refusals, saving]);

  if (employeeLoading) {
    return (
      <div role="status" className="flex items-center justify-center gap-2 py-16 text-muted">
        <Spinner />
        {t('common.loading')}
      </div>
    );
  }

  const error = errorKey ? t(errorKey) : null;
  const nameError = error && !namesPresent(form) ? error : undefined;
  const managers = options.managers.filter((option) => !isEdit || option.id !== routeId);
  const jobBusy = optionsLoading;

  return (
    <div ref={pageRef}>
      <div className="flex items-start gap-3">
        <Button variant="icon" aria-label={t('employees.backToList')} onClick={leave}>
          <ArrowLeft aria-hidden="true" className="size-5 rtl:-scale-x-100" />
        </Button>
        <PageHeader
          title={t(isEdit ? 'employees.editTitle' : 'employees.createNewTitle')}
          description={isEdit ? `${form.firstName} ${form.lastName}` : t('employees.createNewSubtitle')}
        />
      </div>
      {error && (
        <div id="employee-form-error" role="alert" tabIndex={-1} className="mb-4 rounded-[var(--radius-control)] border border-danger p-3 text-danger">
          {error}
        </div>
      )}
      <form onSubmit={(event) => void submit(event)} aria-describedby={error ? 'employee-form-error' : undefined}>
        <fieldset disabled={saving || !employeeLoaded} className="flex flex-col gap-4">
          <EmployeeIdentitySection fields={fields} nameError={nameError} />
          <EmployeeContactSections fields={fields} />
          <EmployeeJobSection
            fields={fields}
            departments={options.departments}
            positions={options.positions}
            managers={managers}
            jobBusy={jobBusy}
          />
          <NotesSection title={t('employees.notesSection')}>
            <textarea
              aria-label={t('employees.notesSection')}
              className={`${inputClass} h-auto py-2`}
              rows={3}
              {...text('notes')}
              placeholder={example('polish.notesPlaceholder')}
            />
          </NotesSection>
          <div className="flex justify-end gap-2">
            <Button variant="secondary" onClick={leave} disabled={saving}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" busy={saving} disabled={!employeeLoaded}>
              {!saving && <Check aria-hidden="true" className="size-4" />}
              {saving ? t('common.saving') : t(isEdit ? 'common.saveChanges' : 'employees.saveEmployee')}
            </Button>
          </div>
        </fieldset>
      </form>
      {guard.dialog}
    </div>
  );
}

function NotesSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card">
      <h2 className="mb-4 text-[17px] font-semibold">{title}</h2>
      {children}
    </section>
  );
}
