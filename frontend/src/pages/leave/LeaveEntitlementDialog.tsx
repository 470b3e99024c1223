import { useTranslation } from 'react-i18next';
import {
  LeaveForm,
  LeaveInput,
  LeaveModal,
  LeaveTypeSelect,
  NotesField,
  formText,
  requireValid,
  upsertLeaveEntitlement,
} from './components';
import type { LeaveEntitlement } from './components';
import { entitlementSchema } from './leaveSchemas';

/** The entitlement the form's data describes for this employee and year, checked. */
export function entitlementFromForm(data: FormData, employeeId: string, year: number) {
  return requireValid(
    entitlementSchema.safeParse({
      employeeId,
      leaveTypeId: formText(data, 'leaveTypeId'),
      periodYear: year,
      entitledMinutes: Number(formText(data, 'entitledMinutes')),
      carriedOverMinutes: Number(formText(data, 'carriedOverMinutes')),
      adjustmentMinutes: Number(formText(data, 'adjustmentMinutes')),
      notes: formText(data, 'notes'),
    }),
  );
}

interface Props {
  employeeId: string;
  year: number;
  entitlement?: LeaveEntitlement;
  onClose: () => void;
}

/** Sets one type's entitlement of an employee for a year (replacing what was set before). */
export function LeaveEntitlementDialog({ employeeId, year, entitlement, onClose }: Props) {
  const { t } = useTranslation();
  return (
    <LeaveModal title={t('leave.setEntitlement')} onClose={onClose}>
      <LeaveForm submit={(data: FormData) => upsertLeaveEntitlement(entitlementFromForm(data, employeeId, year))} onSuccess={onClose}>
        <p className="text-[13px] text-muted">{t('leave.entitlementHint', { year })}</p>
        {entitlement ? (
          <p>
            <input type="hidden" name="leaveTypeId" value={entitlement.leaveTypeId} />
            <span className="text-[13px] text-muted">{t('leave.type')}: </span>
            <span className="font-semibold">{entitlement.leaveTypeName}</span>
          </p>
        ) : (
          <LeaveTypeSelect required />
        )}
        <LeaveInput name="entitledMinutes" required min={0} defaultValue={entitlement?.entitledMinutes ?? 0} />
        <LeaveInput name="carriedOverMinutes" required defaultValue={entitlement?.carriedOverMinutes ?? 0} />
        <LeaveInput name="adjustmentMinutes" required defaultValue={entitlement?.adjustmentMinutes ?? 0} />
        <NotesField name="notes" defaultValue={entitlement?.notes ?? ''} />
      </LeaveForm>
    </LeaveModal>
  );
}
