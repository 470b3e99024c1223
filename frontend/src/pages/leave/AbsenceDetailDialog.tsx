import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { AutoDirectionText } from '../../components/shared/Isolated';
import { DetailSection, MetadataGrid } from '../../components/shared/WorkflowGuard';
import { useCachedQuery } from '../../hooks/queries';
import { usePermissions } from '../../hooks/usePermissions';
import { EMPTY_VALUE, formatDateKey, formatTimestamp } from '../../lib/dateUtils';
import { DurationText } from '../../components/shared/DurationText';
import { localeOf } from '../../lib/hrFormatting';
import {
  LeaveErrorNotice,
  LeaveField,
  LeaveForm,
  LeaveLoading,
  LeaveModal,
  LeaveStatusBadge,
  NotesField,
  formText,
  getAbsence,
  justifyAbsence,
  type AbsenceRecord,
} from './components';
import { JUSTIFICATION_DECISIONS } from './absenceSchema';

const controlClass =
  'block h-[38px] w-full rounded-[var(--radius-control)] border border-control-border bg-surface px-3 text-[14px] text-text';

/** The justification sent for the form's data; a decision other than the two offered is refused. */
export function justificationFromForm(data: FormData) {
  const justificationStatus = formText(data, 'justificationStatus');
  if (!(JUSTIFICATION_DECISIONS as readonly string[]).includes(justificationStatus)) throw new Error('INVALID_STATUS');
  return { justificationStatus, notes: formText(data, 'notes') };
}

/** One absence, its recorded facts and, for users who may, its justification form. */
export function AbsenceDetailDialog({ id, onClose }: { id: string; onClose: () => void }) {
  const { t } = useTranslation();
  const query = useCachedQuery(`absence:${id}`, () => getAbsence(id));
  // A reload after a save keeps the record on screen until the new one arrives.
  const shown = useRef<AbsenceRecord | undefined>(undefined);
  if (query.data) shown.current = query.data;
  else if (!query.loading) shown.current = undefined;
  const absence = shown.current;
  return (
    <LeaveModal title={t('leave.absenceDetail')} onClose={onClose} protect>
      {absence ? (
        <AbsenceDetail absence={absence} />
      ) : query.error !== undefined ? (
        <LeaveErrorNotice error={query.error} retry={query.reload} />
      ) : (
        <LeaveLoading />
      )}
    </LeaveModal>
  );
}

function AbsenceDetail({ absence }: { absence: AbsenceRecord }) {
  const { t, i18n } = useTranslation();
  const locale = localeOf(i18n.language);
  const { hasPermission } = usePermissions();
  const [justifying, setJustifying] = useState(false);
  const canJustify = hasPermission('absence.justify') && absence.status !== 'CANCELLED';
  const text = (value: string | null | undefined) => (value ? <AutoDirectionText>{value}</AutoDirectionText> : EMPTY_VALUE);
  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center gap-3">
        <p className="text-[17px] font-semibold">
          <AutoDirectionText>{absence.employeeName}</AutoDirectionText>
        </p>
        <LeaveStatusBadge value={absence.status} />
      </div>
      <DetailSection title={t('workflow.recordDetails')}>
        <MetadataGrid
          items={[
            { term: t('leave.fields.absenceDate'), value: formatDateKey(absence.absenceDate, locale) },
            { term: t('leave.duration'), value: <DurationText minutes={absence.durationMinutes} /> },
            { term: t('leave.fields.absenceType'), value: text(absence.absenceType) },
            { term: t('leave.fields.reason'), value: text(absence.reason) },
            { term: t('leave.fields.notes'), value: text(absence.notes) },
            { term: t('leave.fields.justificationRequired'), value: absence.justificationRequired ? t('leave.yes') : t('leave.no') },
            { term: t('leave.createdAt'), value: formatTimestamp(absence.createdAt, locale) },
            { term: t('leave.updatedAt'), value: formatTimestamp(absence.updatedAt, locale) },
          ]}
        />
      </DetailSection>
      {canJustify && (
        <div>
          <Button variant="secondary" aria-expanded={justifying} onClick={() => setJustifying((open) => !open)}>
            {t('leave.justify')}
          </Button>
        </div>
      )}
      {canJustify && justifying && (
        <LeaveForm
          submit={(data: FormData) => justifyAbsence(absence.id, justificationFromForm(data))}
          onSuccess={() => setJustifying(false)}
        >
          <LeaveField label={t('leave.justificationStatus')}>
            <select
              name="justificationStatus"
              className={controlClass}
              defaultValue={absence.status === 'UNJUSTIFIED' ? 'UNJUSTIFIED' : 'JUSTIFIED'}
            >
              {JUSTIFICATION_DECISIONS.map((decision) => (
                <option key={decision} value={decision}>
                  {t(`leave.status.${decision}`)}
                </option>
              ))}
            </select>
          </LeaveField>
          <NotesField name="notes" defaultValue={absence.notes ?? ''} />
        </LeaveForm>
      )}
    </div>
  );
}
