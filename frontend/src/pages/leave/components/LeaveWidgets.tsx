import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { CalendarDays, CircleAlert } from 'lucide-react';
import { usePermissions } from '../../../hooks/usePermissions';
import { EmptyState, inputClass } from '../../../components/FormField';
import { Button } from '../../../components/Button';
import { Spinner } from '../../../components/Spinner';
import { leaveErrorKind } from './leaveRules';

// The text the gate hands to the error notice: it reads as a refusal for lack of permission.
const DENIED_TEXT = 'forbidden';

/** A status line with a spinner while something loads. */
export function LeaveLoading() {
  const { t } = useTranslation();
  return (
    <p role="status" className="flex items-center gap-2 py-6 text-muted">
      <Spinner />
      {t('leave.loading')}
    </p>
  );
}

/** The message of a failed leave or absence call, with a retry when one is given. */
export function LeaveErrorNotice({ error, retry, id }: { error: unknown; retry?: () => void; id?: string }) {
  const { t } = useTranslation();
  return (
    <div
      id={id}
      role="alert"
      className="flex flex-wrap items-center gap-3 rounded-[var(--radius-card)] border border-rose-200 bg-rose-50 px-4 py-3 text-[13px] text-rose-700 dark:border-rose-500/20 dark:bg-rose-500/10 dark:text-rose-400"
    >
      <CircleAlert aria-hidden="true" className="size-4 shrink-0" />
      <span className="flex-1">{t(`leave.errors.${leaveErrorKind(error)}`)}</span>
      {retry && (
        <Button variant="secondary" compact onClick={retry}>
          {t('leave.retry')}
        </Button>
      )}
    </div>
  );
}

/** Its children only for a holder of the permission; a refusal notice otherwise. */
export function LeavePermissionGate({ permission, children }: { permission: string; children: ReactNode }) {
  const { loading, hasPermission } = usePermissions();
  if (loading) return <LeaveLoading />;
  if (!hasPermission(permission)) return <LeaveErrorNotice error={DENIED_TEXT} />;
  return <>{children}</>;
}

export function LeaveEmptyState({ kind = 'requests' }: { kind?: string }) {
  const { t } = useTranslation();
  return (
    <EmptyState
      icon={<CalendarDays aria-hidden="true" className="size-6" />}
      title={t(`leave.empty.${kind}`)}
      description={t('leave.empty.hint')}
    />
  );
}

type FieldChild = ReactElement<{ id?: string }>;

/** A label bound to its one input, which receives a generated id unless it has its own. */
export function LeaveField({ label, children }: { label: ReactNode; children: FieldChild }) {
  const generated = useId();
  const child = isValidElement(children) ? children : null;
  const id = child?.props.id ?? `leave-field-${generated}`;
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-[13px] font-medium text-text">
        {label}
      </label>
      {child ? cloneElement(child, { id }) : children}
    </div>
  );
}

/** A three-line text area labelled after its name. */
export function NotesField({ name = 'notes', defaultValue }: { name?: string; defaultValue?: string | null }) {
  const { t } = useTranslation();
  return (
    <LeaveField label={t(`leave.fields.${name}`)}>
      <textarea
        name={name}
        rows={3}
        dir="auto"
        defaultValue={defaultValue ?? ''}
        className={`${inputClass} h-auto py-2`}
      />
    </LeaveField>
  );
}

/** A checkbox labelled after its name; the form reads "on" when it is ticked. */
export function FlagCheckbox({ name, defaultChecked = false }: { name: string; defaultChecked?: boolean }) {
  const { t } = useTranslation();
  return (
    <label className="flex items-center gap-2 text-[13px] text-text">
      <input type="checkbox" name={name} defaultChecked={defaultChecked} className="size-4 accent-primary" />
      {t(`leave.fields.${name}`)}
    </label>
  );
}
