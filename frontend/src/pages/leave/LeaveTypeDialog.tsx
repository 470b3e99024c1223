import { useTranslation } from 'react-i18next';
import { IdentifierText } from '../../components/shared/Isolated';
import {
  FlagCheckbox,
  LeaveForm,
  LeaveInput,
  LeaveModal,
  NotesField,
  createLeaveType,
  formText,
  requireValid,
  updateLeaveType,
  type LeaveType,
} from './components';
import { LEAVE_TYPE_FLAGS, leaveTypeSchema } from './leaveSchemas';

export const NEW_TYPE_COLOR = '#2563eb';

// A new type asks for approval, deducts from the balance, marks attendance and allows half days.
const NEW_TYPE_FLAGS: ReadonlySet<string> = new Set(['requiresApproval', 'deductsBalance', 'impactsAttendance', 'allowsHalfDay']);

/**
 * The checked values of the type form. An edited type keeps its code and sends every other
 * field (with `active`, always); a new type sends everything but `active`.
 */
export function submitLeaveType(data: FormData, type?: LeaveType) {
  const order = formText(data, 'displayOrder').trim();
  const flags = Object.fromEntries(LEAVE_TYPE_FLAGS.map((flag) => [flag, formText(data, flag) === 'on']));
  const values = requireValid(
    leaveTypeSchema.safeParse({
      code: type ? type.code : formText(data, 'code'),
      nameFr: formText(data, 'nameFr'),
      nameAr: formText(data, 'nameAr'),
      description: formText(data, 'description'),
      color: formText(data, 'color'),
      displayOrder: order === '' ? Number.NaN : Number(order),
      ...flags,
    }),
  );
  if (type) {
    const { code: _code, ...update } = values;
    return updateLeaveType(type.id, update);
  }
  const { active: _active, ...create } = values;
  return createLeaveType(create);
}

export function LeaveTypeDialog({ type, onClose }: { type?: LeaveType; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <LeaveModal title={t(type ? 'leave.editType' : 'leave.newType')} onClose={onClose} protect>
      <LeaveForm submit={(data) => submitLeaveType(data, type)} onSuccess={onClose}>
        {type ? (
          <p className="text-[14px]">
            {t('leave.fields.code')}
            {': '}
            <strong>
              <IdentifierText value={type.code} />
            </strong>
          </p>
        ) : (
          <LeaveInput name="code" required dir="ltr" />
        )}
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
          <LeaveInput name="nameFr" required defaultValue={type?.nameFr} dir="auto" />
          <LeaveInput name="nameAr" required defaultValue={type?.nameAr} dir="auto" />
          <LeaveInput name="color" type="color" defaultValue={type?.color ?? NEW_TYPE_COLOR} />
          <LeaveInput name="displayOrder" type="number" required defaultValue={type?.displayOrder ?? 0} />
        </div>
        <NotesField name="description" defaultValue={type?.description} />
        <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
          {LEAVE_TYPE_FLAGS.filter((flag) => flag !== 'active' || type).map((flag) => (
            <FlagCheckbox key={flag} name={flag} defaultChecked={type ? type[flag] : NEW_TYPE_FLAGS.has(flag)} />
          ))}
        </div>
      </LeaveForm>
    </LeaveModal>
  );
}
