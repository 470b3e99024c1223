import { useEffect, useEffectEvent, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams } from 'react-router';
import { ArrowLeft, Check } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { Spinner } from '../../components/Spinner';
import { useNotifications } from '../../components/NotificationProvider';
import { FormSection, useUnsavedChanges } from '../../components/shared/WorkflowGuard';
import { errorMessageKey } from '../../lib/errors';
import { focusFirstError } from '../../lib/focusFirstError';
import { todayKey } from '../../lib/dateUtils';
import { departmentService, positionService } from '../organisation/organisationService';
import {
  DEFAULT_GENDER,
  DEFAULT_MARITAL_STATUS,
  DEFAULT_NATIONALITY,
  GENDERS,
  MARITAL_STATUSES,
  buildEmployeeInput,
  createDefaults,
  formFromEmployee,
  namesPresent,
  type EmployeeForm,
} from './employeeForm';
import { EMPLOYEE_STATUSES, employeeService, type EmployeeOption } from './employeeService';

// Sample names shown in the two Arabic name inputs of the create page.
const ARABIC_FIRST_NAME_SAMPLE = 'مثال: يوسف';
const ARABIC_LAST_NAME_SAMPLE = 'مثال: بنعلي';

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
  const [error, setError] = useState<string | null>(null);
  const pending = useRef(false);
  const pageRef = useRef<HTMLDivElement>(null);
  // Counts the refused saves: each one brings its error into view and gives it the focus.
  const [refusals, setRefusals] = useState(0);
  const guard = useUnsavedChanges(form, !employeeLoading, saving);

  // A new employee cannot be saved without the lists; an edit keeps working with what it has.
  const reportOptionsFailure = useEffectEvent(() => {
    if (!isEdit) setError(t(errorMessageKey('DATA_LOAD_FAILED')));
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
        if (active) setError(t(errorMessageKey(failure)));
      })
      .finally(() => {
        if (active) setEmployeeLoading(false);
      });
    return () => {
      active = false;
    };
  }, [isEdit, routeId, t]);

  const set = <K extends keyof EmployeeForm>(key: K, value: EmployeeForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));
  const text = (key: keyof EmployeeForm) => ({
    name: key,
    value: (form[key] as string | null | undefined) ?? '',
    onChange: (event: { target: { value: string } }) => set(key, event.target.value as never),
  });

  const leaveTarget = isEdit ? `/employees/${routeId}` : '/employees';
  const leave = () => guard.close(() => navigate(leaveTarget));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // A record that could not be loaded is never written over with the defaults.
    if (!employeeLoaded) return;
    if (!namesPresent(form)) {
      setError(t('employees.nameRequired'));
      setRefusals((count) => count + 1);
      return;
    }
    if (pending.current) return;
    pending.current = true;
    setSaving(true);
    setError(null);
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
    } catch (failure) {
      setError(t(errorMessageKey(failure)));
      setRefusals((count) => count + 1);
    } finally {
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

  const nameError = error && !namesPresent(form) ? error : undefined;
  const example = (key: string) => (isEdit ? undefined : t(key));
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
          <FormSection title={t('employees.identitySection')}>
            <FormField label={t('employees.firstNameFr')} required error={nameError}>
              <input className={inputClass} {...text('firstName')} placeholder={example('polish.firstNameExample')} />
            </FormField>
            <FormField label={t('employees.lastNameFr')} required error={nameError}>
              <input className={inputClass} {...text('lastName')} placeholder={example('polish.lastNameExample')} />
            </FormField>
            <FormField label={t('employees.firstNameAr')}>
              <input
                className={`${inputClass} font-arabic`}
                dir="rtl"
                {...text('firstNameAr')}
                placeholder={isEdit ? undefined : ARABIC_FIRST_NAME_SAMPLE}
              />
            </FormField>
            <FormField label={t('employees.lastNameAr')}>
              <input
                className={`${inputClass} font-arabic`}
                dir="rtl"
                {...text('lastNameAr')}
                placeholder={isEdit ? undefined : ARABIC_LAST_NAME_SAMPLE}
              />
            </FormField>
            <FormField label={t('employees.cin')}>
              <input
                className={`${inputClass} font-mono`}
                dir="ltr"
                name="cin"
                value={form.cin}
                onChange={(event) => set('cin', event.target.value.toUpperCase())}
                placeholder={example('polish.cinExample')}
              />
            </FormField>
            <FormField label={t('employees.birthDate')}>
              <input type="date" className={inputClass} dir="ltr" {...text('birthDate')} />
            </FormField>
            <FormField label={t('employees.gender')}>
              <select className={inputClass} name="gender" value={form.gender || DEFAULT_GENDER} onChange={(event) => set('gender', event.target.value)}>
                {GENDERS.map((entry) => (
                  <option key={entry.value} value={entry.value}>
                    {t(entry.labelKey)}
                  </option>
                ))}
              </select>
            </FormField>
            <FormField label={t('employees.maritalStatus')}>
              <select
                className={inputClass}
                name="maritalStatus"
                value={form.maritalStatus || DEFAULT_MARITAL_STATUS}
                onChange={(event) => set('maritalStatus', event.target.value)}
              >
                {MARITAL_STATUSES.map((entry) => (
                  <option key={entry.value} value={entry.value}>
                    {t(entry.labelKey)}
                  </option>
                ))}
                {form.maritalStatus && !MARITAL_STATUSES.some((entry) => entry.value === form.maritalStatus) && (
                  <option value={form.maritalStatus}>{form.maritalStatus}</option>
                )}
              </select>
            </FormField>
            <FormField label={t('employees.nationality')}>
              <input
                className={inputClass}
                name="nationality"
                value={form.nationality === '' ? DEFAULT_NATIONALITY : form.nationality}
                onChange={(event) => set('nationality', event.target.value)}
              />
            </FormField>
          </FormSection>
          <FormSection title={t('employees.contactSection')}>
            <FormField label={t('employees.phone')}>
              <input type="tel" className={inputClass} dir="ltr" {...text('phone')} placeholder={example('polish.phoneExample')} />
            </FormField>
            <FormField label={t('employees.email')}>
              <input type="email" className={inputClass} dir="ltr" {...text('email')} placeholder={example('polish.emailExample')} />
            </FormField>
            <FormField label={t('employees.city')}>
              <input className={inputClass} {...text('city')} placeholder={example('polish.cityExample')} />
            </FormField>
            <FormField label={t('employees.address')}>
              <input className={inputClass} {...text('address')} placeholder={example('polish.addressExample')} />
            </FormField>
          </FormSection>
          <FormSection title={t('employees.emergencySection')}>
            <FormField label={t('employees.emergencyName')}>
              <input className={inputClass} {...text('emergencyContactName')} placeholder={example('polish.contactExample')} />
            </FormField>
            <FormField label={t('employees.emergencyPhone')}>
              <input
                type="tel"
                className={inputClass}
                dir="ltr"
                {...text('emergencyContactPhone')}
                placeholder={example('polish.contactPhoneExample')}
              />
            </FormField>
          </FormSection>
          <FormSection title={t('employees.jobSection')}>
            <FormField label={t('employees.department')} busy={jobBusy}>
              <select className={inputClass} aria-busy={jobBusy} {...text('departmentId')}>
                <option value="">{t('employees.selectDepartment')}</option>
                {options.departments.map(([id, name]) => (
                  <option key={id} value={id}>
                    {name}
                  </option>
                ))}
              </select>
            </FormField>
            <FormField label={t('employees.position')} busy={jobBusy}>
              <select className={inputClass} aria-busy={jobBusy} {...text('positionId')}>
                <option value="">{t('employees.selectPosition')}</option>
                {options.positions.map(([id, title]) => (
                  <option key={id} value={id}>
                    {title}
                  </option>
                ))}
              </select>
            </FormField>
            <FormField label={t('employees.manager')} busy={jobBusy}>
              <select className={inputClass} aria-busy={jobBusy} {...text('managerId')}>
                <option value="">{t('employees.selectManager')}</option>
                {managers.map((option) => (
                  <option key={option.id} value={option.id}>
                    {`${option.fullName} (${option.matricule})`}
                  </option>
                ))}
              </select>
            </FormField>
            <FormField label={t('employees.hireDate')}>
              <input type="date" className={inputClass} dir="ltr" {...text('hireDate')} />
            </FormField>
            <FormField label={t('employees.workLocation')}>
              <input className={inputClass} {...text('workLocation')} placeholder={example('polish.locationExample')} />
            </FormField>
            {isEdit ? (
              <FormField label={t('employees.status')}>
                <select className={inputClass} {...text('status')}>
                  {EMPLOYEE_STATUSES.map((value) => (
                    <option key={value} value={value}>
                      {t(`status.${value}`)}
                    </option>
                  ))}
                  {!EMPLOYEE_STATUSES.some((value) => value === form.status) && (
                    <option value={form.status}>{form.status}</option>
                  )}
                </select>
              </FormField>
            ) : null}
            <FormField label={t('employees.cnssNumber')}>
              <input className={`${inputClass} font-mono`} dir="ltr" {...text('cnssNumber')} placeholder={example('polish.cnssExample')} />
            </FormField>
          </FormSection>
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
