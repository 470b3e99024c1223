import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { FilePen } from 'lucide-react';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { FormAlert } from '../../components/shared/Notice';
import { IdentifierText } from '../../components/shared/Isolated';
import { statusAppearance } from '../../components/shared/StatusBadge';
import { FormSection, useUnsavedChanges } from '../../components/shared/WorkflowGuard';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { todayKey } from '../../lib/dateUtils';
import { errorMessageKey } from '../../lib/errors';
import { CONTRACT_STATUSES, CONTRACT_TYPES, contractService, type Contract } from './contractService';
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

/** The dialog's values when it opens: the contract's, or those of a new contract dated today. */
export function initialContractValues(contract: Contract | null, today: string): ContractFormValues {
  if (!contract) {
    return { employeeId: '', contractType: 'CDI', startDate: today, endDate: '', baseSalary: '', status: 'active', notes: '' };
  }
  return {
    employeeId: contract.employeeId,
    contractType: contract.contractType,
    startDate: contract.startDate,
    endDate: contract.endDate ?? '',
    baseSalary: contract.baseSalary === null || contract.baseSalary === 0 ? '' : String(contract.baseSalary),
    status: contract.status,
    notes: contract.notes ?? '',
  };
}

/** The amount typed in a number input: null when empty. */
export function amountOf(text: string): number | null {
  return text.trim() === '' ? null : Number(text);
}

interface ContractModalProps {
  /** The contract being edited; null for a creation. */
  contract: Contract | null;
  canViewSalary: boolean;
  onClose: () => void;
  /** Called after a successful save, before the dialog closes. */
  onSaved: (created: boolean) => void;
}

/** The contract dialog of the contracts page; mounted while open, so its values start anew each time. */
export function ContractModal({ contract, canViewSalary, onClose, onSaved }: ContractModalProps) {
  const { t } = useTranslation();
  const creating = contract === null;
  const [values, setValues] = useState<ContractFormValues>(() => initialContractValues(contract, todayKey()));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [employees, setEmployees] = useState<EmployeeOption[]>([]);
  const [employeesLoading, setEmployeesLoading] = useState(true);
  const pending = useRef(false);
  const guard = useUnsavedChanges(values, true, saving);
  const requestClose = () => {
    if (!saving) guard.close(onClose);
  };
  const { ref, onKeyDown } = useFormDialog(true, saving, requestClose);

  useEffect(() => {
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
  }, []);

  const set = <K extends keyof ContractFormValues>(key: K, value: ContractFormValues[K]) =>
    setValues((current) => ({ ...current, [key]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (creating && values.employeeId === '') {
      setError('contracts.employeeRequired');
      return;
    }
    if (values.contractType === '' || values.startDate === '') {
      setError('contracts.fillRequired');
      return;
    }
    if (pending.current) return;
    pending.current = true;
    setSaving(true);
    setError(null);
    const terms = {
      contractType: values.contractType,
      startDate: values.startDate,
      endDate: values.endDate || null,
      // Without salary.view the amount the list returned (null) goes back, and the stored one is kept.
      baseSalary: canViewSalary ? amountOf(values.baseSalary) : (contract?.baseSalary ?? null),
      status: values.status,
      notes: values.notes.trim() || null,
    };
    try {
      if (creating) await contractService.createContract({ employeeId: values.employeeId, ...terms });
      else await contractService.updateContract({ id: contract.id, ...terms });
      guard.markSaved();
      onSaved(creating);
      onClose();
    } catch (failure) {
      setError(errorMessageKey(failure));
    } finally {
      pending.current = false;
      setSaving(false);
    }
  };

  // A stored status outside the list stays selectable, so it goes back unchanged.
  const statuses: string[] = (CONTRACT_STATUSES as readonly string[]).includes(values.status)
    ? [...CONTRACT_STATUSES]
    : [...CONTRACT_STATUSES, values.status];
  const types = CONTRACT_TYPES.some((type) => type.code === values.contractType)
    ? CONTRACT_TYPES
    : [...CONTRACT_TYPES, { code: values.contractType, dialogKey: '', listKey: null }];

  return (
    <>
      <FormDialogFrame
        title={t(creating ? 'contracts.createTitle' : 'contracts.editTitle')}
        subtitle={creating ? t('contracts.createSubtitle') : <IdentifierText value={contract.reference} />}
        icon={<FilePen aria-hidden="true" className="size-6 text-primary" />}
        busy={saving}
        onClose={requestClose}
        dialogRef={ref}
        onKeyDown={onKeyDown}
      >
        <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-4">
          {error && <FormAlert messageKey={error} />}
          <fieldset disabled={saving} className="flex flex-col gap-4">
            <FormSection title={t('workflow.contractContext')}>
              {creating && (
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
              {canViewSalary && (
                <FormField label={t('contracts.salary')}>
                  <input
                    type="number"
                    step="0.01"
                    dir="ltr"
                    className={`${inputClass} font-mono`}
                    name="baseSalary"
                    placeholder={t('polish.salaryExample')}
                    value={values.baseSalary}
                    onChange={(event) => set('baseSalary', event.target.value)}
                  />
                </FormField>
              )}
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
