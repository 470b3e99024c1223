import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useCachedQuery, type QueryState } from '../../../hooks/queries';
import { inputClass } from '../../../components/FormField';
import { DurationInput } from '../../../components/shared/DurationInput';
import { employeeService } from '../../employees/employeeService';
import { listLeaveTypes } from './leaveService';
import { LeaveErrorNotice, LeaveField } from './LeaveWidgets';

const selectClass = `${inputClass} pe-8`;

export interface EmployeeSelectProps {
  value?: string;
  onChange?: (value: string) => void;
  fixedId?: string;
  required?: boolean;
}

/** The employee choice, named "employeeId"; a fixed employee is a hidden field and loads nothing. */
export function EmployeeSelect({ value, onChange, fixedId, required = false }: EmployeeSelectProps) {
  if (fixedId) return <input type="hidden" name="employeeId" value={fixedId} />;
  return <EmployeeChoice value={value} onChange={onChange} required={required} />;
}

function EmployeeChoice({ value, onChange, required }: Omit<EmployeeSelectProps, 'fixedId'>) {
  const { t } = useTranslation();
  const options = useCachedQuery('employee-options', employeeService.getEmployeesDropdown);
  return (
    <OptionsSelect
      name="employeeId"
      label={t('leave.employee')}
      first={required ? t('leave.selectEmployee') : t('leave.allEmployees')}
      options={options}
      optionText={(employee) => `${employee.matricule} · ${employee.fullName}`}
      value={value}
      onChange={onChange}
      required={required}
    />
  );
}

export interface LeaveTypeSelectProps {
  value?: string;
  onChange?: (value: string) => void;
  required?: boolean;
  includeInactive?: boolean;
}

/** The leave type choice, named "leaveTypeId", with the names of the interface language. */
export function LeaveTypeSelect({ value, onChange, required = false, includeInactive = false }: LeaveTypeSelectProps) {
  const { t, i18n } = useTranslation();
  const options = useCachedQuery(`type-options:${includeInactive}`, () => listLeaveTypes(includeInactive));
  const arabic = i18n.language.startsWith('ar');
  return (
    <OptionsSelect
      name="leaveTypeId"
      label={t('leave.type')}
      first={required ? t('leave.selectType') : t('leave.allTypes')}
      options={options}
      optionText={(type) => (arabic ? type.nameAr : type.nameFr)}
      value={value}
      onChange={onChange}
      required={required}
    />
  );
}

interface OptionsSelectProps<Option extends { id: string }> {
  name: string;
  label: string;
  /** The empty choice's text once the options are loaded. */
  first: string;
  options: QueryState<Option[]> & { reload: () => void };
  optionText: (option: Option) => string;
  value?: string;
  onChange?: (value: string) => void;
  required?: boolean;
}

/** A choice among loaded options, disabled while they load, with the load failure and its retry beneath. */
function OptionsSelect<Option extends { id: string }>({
  name,
  label,
  first,
  options,
  optionText,
  value,
  onChange,
  required,
}: OptionsSelectProps<Option>) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2">
      <LeaveField label={label}>
        <select
          name={name}
          className={selectClass}
          required={required}
          disabled={options.loading}
          {...(value !== undefined ? { value } : {})}
          onChange={(event) => onChange?.(event.target.value)}
        >
          <option value="">{options.loading ? t('leave.loading') : first}</option>
          {(options.data ?? []).map((option) => (
            <option key={option.id} value={option.id}>
              {optionText(option)}
            </option>
          ))}
        </select>
      </LeaveField>
      {options.error !== undefined && <LeaveErrorNotice error={options.error} retry={options.reload} />}
    </div>
  );
}

export interface LeaveInputProps {
  name: string;
  type?: string;
  defaultValue?: string | number | null;
  required?: boolean;
  min?: number | string;
  max?: number | string;
  dir?: string;
}

// Only these durations may be negative: a carry-over or an adjustment can take time away.
const SIGNED_DURATIONS = new Set(['adjustmentMinutes', 'carriedOverMinutes']);

/** A duration input for names ending in "Minutes" (carrying whole minutes), else a plain input. */
export function LeaveInput({ name, type = 'text', defaultValue, required = false, min, max, dir }: LeaveInputProps) {
  if (name.endsWith('Minutes')) {
    return (
      <LeaveDuration
        name={name}
        defaultValue={Number(defaultValue ?? 0) || 0}
        required={required}
        min={min === undefined ? undefined : Number(min)}
        max={max === undefined ? undefined : Number(max)}
      />
    );
  }
  return <PlainInput name={name} type={type} defaultValue={defaultValue} required={required} min={min} max={max} dir={dir} />;
}

function PlainInput({ name, type, defaultValue, required, min, max, dir }: LeaveInputProps) {
  const { t } = useTranslation();
  return (
    <LeaveField label={t(`leave.fields.${name}`)}>
      <input
        name={name}
        type={type}
        dir={dir}
        defaultValue={defaultValue ?? undefined}
        required={required}
        min={min}
        max={max}
        step={type === 'number' ? 1 : undefined}
        className={inputClass}
      />
    </LeaveField>
  );
}

function LeaveDuration({ name, defaultValue, required, min, max }: { name: string; defaultValue: number; required: boolean; min?: number; max?: number }) {
  const { t } = useTranslation();
  const [minutes, setMinutes] = useState(defaultValue);
  return (
    <DurationInput
      label={t(`targeted.time.${name}`)}
      name={name}
      value={minutes}
      onChange={setMinutes}
      min={min}
      max={max}
      required={required}
      signed={SIGNED_DURATIONS.has(name)}
      showValidation
    />
  );
}
