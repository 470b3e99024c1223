import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { AutoDirectionText } from '../../components/shared/Isolated';
import type { PunchMode } from './attendanceModel';

export const MODE_LABELS: Record<PunchMode, string> = {
  all: 'targeted.punch.all',
  department: 'targeted.punch.department',
  manual: 'targeted.punch.manual',
};
const MODE_HELP: Record<PunchMode, string> = {
  all: 'workflow.allHelp',
  department: 'workflow.departmentHelp',
  manual: 'workflow.manualHelp',
};

interface PunchScopeFieldsProps {
  mode: PunchMode;
  chooseMode: (mode: PunchMode) => void;
  canDepartments: boolean;
  departments: [string, string][];
  checkedDepartments: string[];
  toggleDepartment: (id: string, checked: boolean) => void;
  /** The names of the checked departments, in the list's order. */
  departmentNames: string[];
  disabled: boolean;
}

/** Who the punch is for: everyone, whole departments, or employees picked one by one. */
export function PunchScopeFields({
  mode,
  chooseMode,
  canDepartments,
  departments,
  checkedDepartments,
  toggleDepartment,
  departmentNames,
  disabled,
}: PunchScopeFieldsProps) {
  const { t } = useTranslation();
  return (
    <>
      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-[13px] font-medium">{t('targeted.punch.mode')}</legend>
        <div className="flex flex-wrap gap-2">
          {(['all', 'department', 'manual'] as const).map((value) => (
            <Button
              key={value}
              variant={mode === value ? 'primary' : 'secondary'}
              compact
              aria-pressed={mode === value}
              disabled={disabled || (value === 'department' && !canDepartments)}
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
                disabled={disabled}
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
    </>
  );
}
