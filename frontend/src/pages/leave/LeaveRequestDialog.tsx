import { useTranslation } from 'react-i18next';
import { inputClass } from '../../components/FormField';
import {
  EmployeeSelect,
  LEAVE_PERIODS,
  LeaveField,
  LeaveForm,
  LeaveModal,
  LeaveTypeSelect,
  NotesField,
  createLeaveRequest,
  formText,
  requireValid,
} from './components';
import { leaveRequestSchema } from './leaveSchemas';

/** The values of the new request form, checked; the backend counts the working minutes. */
export function submitLeaveRequest(data: FormData) {
  const input = requireValid(
    leaveRequestSchema.safeParse({
      employeeId: formText(data, 'employeeId'),
      leaveTypeId: formText(data, 'leaveTypeId'),
      startDate: formText(data, 'startDate'),
      endDate: formText(data, 'endDate'),
      startPeriod: formText(data, 'startPeriod'),
      endPeriod: formText(data, 'endPeriod'),
      reason: formText(data, 'reason'),
    }),
  );
  return createLeaveRequest(input);
}

function PeriodSelect({ name }: { name: 'startPeriod' | 'endPeriod' }) {
  const { t } = useTranslation();
  return (
    <LeaveField label={t(`leave.fields.${name}`)}>
      <select name={name} defaultValue="FULL" className={inputClass}>
        {LEAVE_PERIODS.map((period) => (
          <option key={period} value={period}>
            {t(`leave.period.${period}`)}
          </option>
        ))}
      </select>
    </LeaveField>
  );
}

export function LeaveRequestDialog({ employeeId, onClose }: { employeeId?: string; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <LeaveModal title={t('leave.newRequest')} onClose={onClose} protect>
      <LeaveForm submit={submitLeaveRequest} onSuccess={onClose}>
        <EmployeeSelect fixedId={employeeId} required />
        <LeaveTypeSelect required />
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
          <LeaveField label={t('leave.fields.startDate')}>
            <input type="date" name="startDate" required className={inputClass} />
          </LeaveField>
          <LeaveField label={t('leave.fields.endDate')}>
            <input type="date" name="endDate" required className={inputClass} />
          </LeaveField>
          <PeriodSelect name="startPeriod" />
          <PeriodSelect name="endPeriod" />
        </div>
        <NotesField name="reason" />
        <p className="text-[13px] text-muted">{t('leave.durationHint')}</p>
      </LeaveForm>
    </LeaveModal>
  );
}
