import { useEffect, useRef, useState, type Dispatch, type FormEvent, type ReactNode, type SetStateAction } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { FormAlert } from '../../components/shared/Notice';
import { statusAppearance } from '../../components/shared/StatusBadge';
import { FormSection, useUnsavedChanges } from '../../components/shared/WorkflowGuard';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { errorMessageKey } from '../../lib/errors';
import { CONTRACT_STATUSES, CONTRACT_TYPES } from './contractService';
import { employeeService, type EmployeeOption } from './employeeService';

export interface ContractFormValues {
  employeeId: string;
  contractType: string;
  startDate: string;
  endDate: string;
  baseSalary: string;
  status: string;
  notes: string;
}

/** The amount typed in a number input: null when empty. */
export function amountOf(text: string): number | null {
  return text.trim() === '' ? null : Number(text);
}

export interface ContractFormProps {
  /** True for a new contract: the title and the submit button say so. */
  creating: boolean;
  /** The values, kept by the caller so that it decides how long they live. */
  values: ContractFormValues;
  setValues: Dispatch<SetStateAction<ContractFormValues>>;
  /** Shown under the title, with the icon, when given. */
  subtitle?: ReactNode;
  icon?: ReactNode;
  /** The employee is chosen in the form (the employee list loads when it opens) and is required. */
  chooseEmployee: boolean;
  /** The status is chosen in the form; without it the salary takes the whole row. */
  chooseStatus: boolean;
  canViewSalary: boolean;
  salaryPlaceholder: string;
  /** When set, the error shows as a plain line with this id instead of the alert box. */
  inlineErrorId?: string;
  /**
   * True: the unsaved-changes guard keeps the values as they were when the form opened, even
   * through a failed save. False: it stands aside while a save runs and starts again from the
   * values as they are afterwards.
   */
  guardThroughSave: boolean;
  /** Stores the values; a rejection shows its message in the form. */
  save: (values: ContractFormValues) => Promise<void>;
  /** Called after a successful save, once the guard knows the values are saved. */
  onSaved: () => void;
  /** Called with the message key of every error the form shows. */
  onError?: (key: string) => void;
  onClose: () => void;
}

/** A contract's fields in a dialog; mounted while open. */
export function ContractForm({
  creating,
  values,
  setValues,
  subtitle,
  icon,
  chooseEmployee,
  chooseStatus,
  canViewSalary,
  salaryPlaceholder,
  inlineErrorId,
  guardThroughSave,
  save,
  onSaved,
  onError,
  onClose,
}: ContractFormProps) {
  const { t } = useTranslation();
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [employees, setEmployees] = useState<EmployeeOption[]>([]);
  const [employeesLoading, setEmployeesLoading] = useState(chooseEmployee);
  const pending = useRef(false);
  const guard = useUnsavedChanges(values, guardThroughSave || !saving, saving);
  const requestClose = () => {
    if (!saving) guard.close(onClose);
  };
  const { ref, onKeyDown } = useFormDialog(true, saving, requestClose);

  useEffect(() => {
    if (!chooseEmployee) return;
    let live = true;
    employeeService
      .getEmployeesDropdown()
      .then((options) => {
        if (live) setEmployees(Array.isArray(options) ? options : []);
      })
      .catch(() => {
        if (live) setError('common.errorOccurred');
      })
      .finally(() => {
        if (live) setEmployeesLoading(false);
      });
    return () => {
      live = false;
    };
  }, [chooseEmployee]);

  const set = <K extends keyof ContractFormValues>(key: K, value: ContractFormValues[K]) =>
    setValues((current) => ({ ...current, [key]: value }));

  const fail = (key: string) => {
    setError(key);
    onError?.(key);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (chooseEmployee && values.employeeId === '') {
      fail('contracts.employeeRequired');
      return;
    }
    if (values.contractType === '' || values.startDate === '') {
      fail('contracts.fillRequired');
      return;
    }
    if (pending.current) return;
    pending.current = true;
    setSaving(true);
    setError(null);
    try {
      await save(values);
      guard.markSaved();
      onSaved();
    } catch (failure) {
      fail(errorMessageKey(failure));
    } finally {
      pending.current = false;
      setSaving(false);
    }
  };

  // A stored status or type outside the lists stays selectable, so it goes back unchanged.
  const statuses: string[] = (CONTRACT_STATUSES as readonly string[]).includes(values.status)
    ? [...CONTRACT_STATUSES]
    : [...CONTRACT_STATUSES, values.status];
  const types = CONTRACT_TYPES.some((type) => type.code === values.contractType)
    ? CONTRACT_TYPES
    : [...CONTRACT_TYPES, { code: values.contractType, dialogKey: '', listKey: null }];

  const salaryField = canViewSalary && (
    <FormField label={t('contracts.salary')}>
      <input
        type="number"
        step="0.01"
        dir="ltr"
        className={`${inputClass} font-mono`}
        name="baseSalary"
        placeholder={salaryPlaceholder}
        value={values.baseSalary}
        onChange={(event) => set('baseSalary', event.target.value)}
      />
    </FormField>
  );

  return (
    <>
      <FormDialogFrame
        title={t(creating ? 'contracts.createTitle' : 'contracts.editTitle')}
        subtitle={subtitle}
        icon={icon}
        busy={saving}
        onClose={requestClose}
        dialogRef={ref}
        onKeyDown={onKeyDown}
      >
        <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-4">
          {error &&
            (inlineErrorId ? (
              <p id={inlineErrorId} role="alert" className="text-[13px] text-danger">
                {t(error)}
              </p>
            ) : (
              <FormAlert messageKey={error} />
            ))}
          <fieldset disabled={saving} className="flex flex-col gap-4">
            <FormSection title={t('workflow.contractContext')}>
              {chooseEmployee && (
                <div className="form-wide">
                  <FormField label={t('contracts.employee')} required busy={employeesLoading}>
                    <select
                      className={inputClass}
                      name="employeeId"
                      required
                      disabled={employeesLoading}
                      aria-busy={employeesLoading}
                      value={values.employeeId}
                      onChange={(event) => set('employeeId', event.target.value)}
                    >
                      <option value="">{t('contracts.selectEmployee')}</option>
                      {employees.map((option) => (
                        <option key={option.id} value={option.id}>
                          {`${option.fullName} (${option.matricule})`}
                        </option>
                      ))}
                    </select>
                  </FormField>
                </div>
              )}
              <div className="form-wide">
                <FormField label={t('contracts.type')} required>
                  <select
                    className={inputClass}
                    name="contractType"
                    required
                    value={values.contractType}
                    onChange={(event) => set('contractType', event.target.value)}
                  >
                    {types.map((type) => (
                      <option key={type.code} value={type.code}>
                        {type.dialogKey ? t(type.dialogKey) : type.code}
                      </option>
                    ))}
                  </select>
                </FormField>
              </div>
              <FormField label={t('contracts.startDate')} required>
                <input
                  type="date"
                  dir="ltr"
                  className={inputClass}
                  name="startDate"
                  required
                  value={values.startDate}
                  onChange={(event) => set('startDate', event.target.value)}
                />
              </FormField>
              <FormField label={t('contracts.endDate')}>
                <input
                  type="date"
                  dir="ltr"
                  className={inputClass}
                  name="endDate"
                  value={values.endDate}
                  onChange={(event) => set('endDate', event.target.value)}
                />
              </FormField>
              {chooseStatus ? salaryField : salaryField && <div className="form-wide">{salaryField}</div>}
              {chooseStatus && (
                <FormField label={t('contracts.status')}>
                  <select
                    className={inputClass}
                    name="status"
                    value={values.status}
                    onChange={(event) => set('status', event.target.value)}
                  >
                    {statuses.map((status) => (
                      <option key={status} value={status}>
                        {statusAppearance(status).key === 'suite.unknownStatus' ? status : t(statusAppearance(status).key)}
                      </option>
                    ))}
                  </select>
                </FormField>
              )}
              <div className="form-wide">
                <FormField label={t('contracts.notes')}>
                  <textarea
                    className={`${inputClass} h-auto py-2`}
                    name="notes"
                    rows={2}
                    value={values.notes}
                    onChange={(event) => set('notes', event.target.value)}
                  />
                </FormField>
              </div>
            </FormSection>
          </fieldset>
          <div className="flex justify-end gap-2">
            <Button variant="secondary" disabled={saving} onClick={requestClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" busy={saving} disabled={saving}>
              {saving ? t('common.saving') : t(creating ? 'common.create' : 'common.save')}
            </Button>
          </div>
        </form>
      </FormDialogFrame>
      {guard.dialog}
    </>
  );
}
