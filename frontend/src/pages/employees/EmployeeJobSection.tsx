import { useTranslation } from 'react-i18next';
import { FormField, inputClass, PairOptions } from '../../components/FormField';
import { FormSection } from '../../components/shared/WorkflowGuard';
import type { EmployeeFields } from './employeeFormFields';
import { EMPLOYEE_STATUSES, type EmployeeOption } from './employeeService';

interface EmployeeJobSectionProps {
  fields: EmployeeFields;
  departments: [string, string][];
  positions: [string, string][];
  managers: EmployeeOption[];
  /** The lists of departments, positions and managers are still coming. */
  jobBusy: boolean;
}

/** Department, position, manager, hire date, place of work, status (when editing) and CNSS number. */
export function EmployeeJobSection({ fields, departments, positions, managers, jobBusy }: EmployeeJobSectionProps) {
  const { t } = useTranslation();
  const { form, text, example, isEdit } = fields;
  return (
    <FormSection title={t('employees.jobSection')}>
      <FormField label={t('employees.department')} busy={jobBusy}>
        <select className={inputClass} aria-busy={jobBusy} {...text('departmentId')}>
          <option value="">{t('employees.selectDepartment')}</option>
          <PairOptions pairs={departments} />
        </select>
      </FormField>
      <FormField label={t('employees.position')} busy={jobBusy}>
        <select className={inputClass} aria-busy={jobBusy} {...text('positionId')}>
          <option value="">{t('employees.selectPosition')}</option>
          <PairOptions pairs={positions} />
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
  );
}
