import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus } from 'lucide-react';
import { Button } from '../../components/Button';
import { IdentifierText } from '../../components/shared/Isolated';
import { useCachedQuery } from '../../hooks/queries';
import {
  LeaveEmptyState,
  LeaveErrorNotice,
  LeaveLoading,
  LeavePermissionGate,
  listLeaveTypes,
  type LeaveType,
} from './components';
import { LEAVE_TYPE_FLAGS } from './leaveSchemas';
import { LeaveTypeDialog } from './LeaveTypeDialog';

function TypeCard({ type, onEdit }: { type: LeaveType; onEdit: () => void }) {
  const { t, i18n } = useTranslation();
  const name = i18n.language.startsWith('ar') ? type.nameAr : type.nameFr;
  return (
    <li className="flex flex-col gap-2 rounded-[var(--radius-card)] border border-border bg-surface p-4 shadow-card">
      <div className="flex items-start gap-3">
        <span aria-hidden="true" className="mt-1 size-3 shrink-0 rounded-full" style={{ backgroundColor: type.color }} />
        <div className="min-w-0 flex-1">
          <h3 className="text-[15px] font-semibold">
            <bdi>{name}</bdi>
          </h3>
          <p className="text-[13px] text-muted">
            <IdentifierText value={type.code} />
            {' · '}
            {t(type.active ? 'leave.active' : 'leave.inactive')}
          </p>
        </div>
        <Button variant="secondary" compact aria-label={`${t('leave.edit')} · ${name}`} onClick={onEdit}>
          {t('leave.edit')}
        </Button>
      </div>
      {type.description && <p className="whitespace-pre-line text-[13px]">{type.description}</p>}
      <ul className="flex flex-wrap gap-1.5">
        {LEAVE_TYPE_FLAGS.filter((flag) => flag !== 'active' && type[flag]).map((flag) => (
          <li key={flag} className="rounded-full border border-border bg-inset px-2 py-0.5 text-[12px] text-muted">
            {t(`leave.fields.${flag}`)}
          </li>
        ))}
      </ul>
    </li>
  );
}

function TypesContent() {
  const { t } = useTranslation();
  const titleId = useId();
  const types = useCachedQuery('types-admin', () => listLeaveTypes(true));
  const [editing, setEditing] = useState<LeaveType | 'new' | null>(null);
  return (
    <section aria-labelledby={titleId} className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 id={titleId} className="text-[18px] font-semibold">
          {t('leave.types')}
        </h2>
        <Button onClick={() => setEditing('new')}>
          <Plus aria-hidden="true" className="size-4" />
          {t('leave.newType')}
        </Button>
      </div>
      {types.loading && !types.data ? (
        <LeaveLoading />
      ) : types.error !== undefined ? (
        <LeaveErrorNotice error={types.error} retry={types.reload} />
      ) : !types.data || types.data.length === 0 ? (
        <div className="rounded-[var(--radius-card)] border border-border bg-surface shadow-card">
          <LeaveEmptyState kind="types" />
        </div>
      ) : (
        <ul className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3">
          {types.data.map((type) => (
            <TypeCard key={type.id} type={type} onEdit={() => setEditing(type)} />
          ))}
        </ul>
      )}
      {editing && <LeaveTypeDialog type={editing === 'new' ? undefined : editing} onClose={() => setEditing(null)} />}
    </section>
  );
}

/** The leave type catalogue, for holders of "leave.manage_types". */
export function LeaveTypesTab() {
  return (
    <LeavePermissionGate permission="leave.manage_types">
      <TypesContent />
    </LeavePermissionGate>
  );
}
