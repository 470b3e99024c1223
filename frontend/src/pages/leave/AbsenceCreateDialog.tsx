import { useTranslation } from 'react-i18next';
import { FormSection } from '../../components/shared/WorkflowGuard';
import {
  EmployeeSelect,
  FlagCheckbox,
  LeaveForm,
  LeaveInput,
  LeaveModal,
  NotesField,
  createAbsence,
  formText,
  requireValid,
} from './components';
import { absenceSchema } from './absenceSchema';

/** The absence described by the create form's data, checked; throws the invalid fields. */
export function absenceFromForm(data: FormData) {
  return requireValid(
    absenceSchema.safeParse({
      employeeId: formText(data, 'employeeId'),
      absenceDate: formText(data, 'absenceDate'),
      durationMinutes: Number(formText(data, 'durationMinutes')),
      absenceType: formText(data, 'absenceType'),
      reason: formText(data, 'reason'),
      notes: formText(data, 'notes'),
      justificationRequired: data.has('justificationRequired'),
    }),
  );
}

/** Records one absence; closing after a change asks first. */
export function AbsenceCreateDialog({ employeeId, onClose }: { employeeId?: string; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <LeaveModal title={t('leave.newAbsence')} onClose={onClose} protect>
      <LeaveForm submit={(data: FormData) => createAbsence(absenceFromForm(data))} onSuccess={onClose}>
        <FormSection title={t('workflow.absenceContext')}>
          <EmployeeSelect fixedId={employeeId} required />
          <LeaveInput name="absenceDate" type="date" dir="ltr" required />
          <LeaveInput name="durationMinutes" required min={1} />
          <LeaveInput name="absenceType" required />
          <p className="form-wide text-[13px] text-muted">{t('workflow.singleDay')}</p>
        </FormSection>
        <FormSection title={t('workflow.justification')}>
          <NotesField name="reason" />
          <NotesField name="notes" />
          <FlagCheckbox name="justificationRequired" />
        </FormSection>
      </LeaveForm>
    </LeaveModal>
  );
}
