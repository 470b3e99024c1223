import type { Dispatch, SetStateAction } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { RowActions, type RowAction } from '../../components/shared/RowActions';
import { PermissionGroups } from './PermissionGroups';
import type { PermissionCatalogItem } from './rolePermissions';
import type { RoleDraft, RoleSummary } from './useRoleDraft';

interface RoleEditorProps {
  draft: RoleDraft;
  roles: RoleSummary[];
  catalogue: PermissionCatalogItem[];
  canManage: boolean;
  readOnly: boolean;
  busy: boolean;
  onSave: () => void;
  onReset: () => void;
  /** The menu of the stored role: duplicate, (de)activate, delete. */
  menuItems: RowAction[];
  expanded: Set<string>;
  setExpanded: Dispatch<SetStateAction<Set<string>>>;
}

/** The editor of the chosen or new role: its name, description and permissions, with save and reset. */
export function RoleEditor({ draft, roles, catalogue, canManage, readOnly, busy, onSave, onReset, menuItems, expanded, setExpanded }: RoleEditorProps) {
  const { t } = useTranslation();
  const { selected, creating, dirty, name, description, permissions } = draft;
  return (
    <section aria-label={t('rbac.editor')} className="rounded-[var(--radius-card)] border border-border bg-surface p-4 shadow-card">
      <div className="mb-3 flex flex-wrap items-center gap-3">
        <h2 className="text-[18px] font-semibold">{t(creating ? 'rbac.create' : 'rbac.editor')}</h2>
        {dirty && (
          <span role="status" className="text-[12px] text-amber-700">
            {t('rbac.unsaved')}
          </span>
        )}
      </div>
      {selected?.protected && !creating && <p className="mb-3 text-[13px] text-muted">{t('rbac.fullAccess')}</p>}
      {canManage && (
        <div className="sticky top-0 z-10 mb-4 flex flex-wrap items-center gap-2 bg-surface py-2">
          <Button variant="primary" disabled={readOnly || !dirty || name.trim() === ''} onClick={onSave}>
            {t('common.save')}
          </Button>
          <Button variant="secondary" disabled={busy || !dirty} onClick={onReset}>
            {t('rbac.reset')}
          </Button>
          {selected && !creating && <RowActions label={t('ux.rowActions', { name: selected.name })} items={menuItems} />}
        </div>
      )}
      <div className="flex flex-col gap-3">
        <FormField label={t('rbac.name')} disabled={readOnly || (!creating && selected?.isSystem === true)}>
          <input className={inputClass} dir="auto" maxLength={80} value={name} onChange={(event) => draft.setName(event.target.value)} />
        </FormField>
        <div className="flex flex-col gap-1">
          <label htmlFor="role-description" className="text-[13px] font-medium">
            {t('rbac.description')}
          </label>
          <textarea
            id="role-description"
            className={`${inputClass} h-auto py-2`}
            rows={3}
            dir="auto"
            maxLength={500}
            disabled={readOnly}
            value={description}
            onChange={(event) => draft.setDescription(event.target.value)}
          />
        </div>
        {creating && (
          <FormField label={t('rbac.copyFrom')} disabled={busy}>
            <select
              className={inputClass}
              value={draft.copySource}
              onChange={(event) => draft.copyFrom(roles.find((role) => role.id === event.target.value))}
            >
              <option value="">{t('rbac.none')}</option>
              {roles.map((role) => (
                <option key={role.id} value={role.id}>
                  {role.name}
                </option>
              ))}
            </select>
          </FormField>
        )}
        <h3 className="mt-2 text-[15px] font-semibold">
          {t('rbac.permissions')}
          {' · '}
          <span dir="ltr">
            {permissions.length}/{catalogue.length}
          </span>
        </h3>
        <p className="text-[12px] text-muted">{t('rbac.dependencies')}</p>
        <PermissionGroups
          catalogue={catalogue}
          permissions={permissions}
          setPermissions={draft.setPermissions}
          readOnly={readOnly}
          expanded={expanded}
          setExpanded={setExpanded}
        />
      </div>
    </section>
  );
}
