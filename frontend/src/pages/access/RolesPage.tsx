import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useBlocker } from 'react-router';
import { PageHeader } from '../../layout/PageHeader';
import { type RowAction } from '../../components/shared/RowActions';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { useLeaveWarning } from '../../components/shared/WorkflowGuard';
import { PERMISSIONS_CHANGED_EVENT, usePermissions } from '../../hooks/usePermissions';
import { useLatestCall } from '../../hooks/useLatestCall';
import { invokeCommand } from '../../lib/ipc';
import { NoticeBanner, errorNotice, successNotice } from '../../components/shared/Notice';
import { Button } from '../../components/Button';
import { RoleEditor } from './RoleEditor';
import { RoleList } from './RoleList';
import { type PermissionCatalogItem } from './rolePermissions';
import { useRoleDraft, type RoleSummary } from './useRoleDraft';

export type { RoleSummary } from './useRoleDraft';

interface RoleInput {
  operation: 'create' | 'update' | 'duplicate' | 'activate' | 'deactivate' | 'delete';
  id?: string;
  revision?: number;
  name?: string;
  description?: string;
  permissions?: string[];
}

interface Confirmation {
  message: string;
  /** Runs the confirmed change; a command answers its promise, so the dialog ignores a second press meanwhile. */
  action: () => void | Promise<void>;
}

export default function RolesPage() {
  const { t, i18n } = useTranslation();
  const { hasPermission } = usePermissions();
  const canManage = hasPermission('roles.manage');

  const [roles, setRoles] = useState<RoleSummary[]>([]);
  const [catalogue, setCatalogue] = useState<PermissionCatalogItem[]>([]);
  const draft = useRoleDraft();
  const { selected, creating, copySource, name, description, permissions, dirty } = draft;
  const [search, setSearch] = useState('');
  const [busy, setBusy] = useState(false);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const beginLoad = useLatestCall();
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const openDraft = draft.open;
  const openRole = useCallback(
    (role: RoleSummary) => {
      openDraft(role);
      setError('');
      setStatus('');
    },
    [openDraft],
  );
  const closeEditor = draft.close;

  const startNew = (from?: RoleSummary) => {
    draft.startNew(from);
    setStatus('');
    setError('');
  };

  const load = useCallback(async () => {
    // Only the newest load may store its answer: an older one arriving late is dropped.
    const current = beginLoad();
    setLoading(true);
    setLoadError(null);
    try {
      const [roleList, catalogueList] = await Promise.all([
        invokeCommand<RoleSummary[]>('list_roles', {}),
        invokeCommand<PermissionCatalogItem[]>('get_permissions_catalog', {}),
      ]);
      if (!current()) return;
      const list = Array.isArray(roleList) ? roleList : [];
      setRoles(list);
      setCatalogue(Array.isArray(catalogueList) ? catalogueList : []);
      if (list.length > 0) openRole(list[0]);
    } catch {
      if (!current()) return;
      setLoadError('rbac.errors.generic');
    }
    if (current()) setLoading(false);
  }, [beginLoad, openRole]);

  useEffect(() => {
    void load();
  }, [load]);

  const readOnly = busy || !canManage || (selected?.protected === true && !creating);

  // Leaving the page inside the application while dirty asks first; the window asks on close.
  const blocker = useBlocker(({ currentLocation, nextLocation }) => dirty && !busy && currentLocation.pathname !== nextLocation.pathname);
  useLeaveWarning(dirty);

  const discardCheck = (action: () => void) => {
    if (dirty) setConfirmation({ message: t('rbac.discard'), action });
    else action();
  };

  // Messages are kept as dictionary keys and translated when drawn.
  const errorKey = (value: unknown): string => {
    if (typeof value === 'string' && value !== '') {
      const key = `rbac.errors.${value}`;
      if (i18n.exists(key)) return key;
    }
    return 'rbac.errors.generic';
  };

  const send = async (input: RoleInput) => {
    setBusy(true);
    setError('');
    setConfirmation(null);
    let changedId: unknown;
    try {
      changedId = await invokeCommand('mutate_role', { input });
    } catch (failure) {
      if (mounted.current) {
        setError(errorKey(failure));
        setBusy(false);
      }
      return;
    }
    window.dispatchEvent(new Event(PERMISSIONS_CHANGED_EVENT));
    try {
      const list = await invokeCommand<RoleSummary[]>('list_roles', {});
      if (!mounted.current) return;
      const next = Array.isArray(list) ? list : [];
      setRoles(next);
      const chosen = next.find((role) => role.id === changedId) ?? next[0];
      if (chosen) openRole(chosen);
      else closeEditor();
      setStatus('rbac.saved');
    } catch {
      if (mounted.current) setError('rbac.errors.generic');
    }
    if (mounted.current) setBusy(false);
  };

  const save = () => {
    const input: RoleInput = creating
      ? { operation: copySource ? 'duplicate' : 'create', ...(copySource ? { id: copySource } : {}), name, description, permissions }
      : { operation: 'update', id: selected?.id, revision: selected?.revision, name, description, permissions };
    const base = new Set(creating ? [] : (selected?.permissions ?? []));
    const now = new Set(permissions);
    const changed = catalogue.filter((item) => base.has(item.code) !== now.has(item.code));
    const granted = changed.filter((item) => now.has(item.code)).length;
    const revoked = changed.length - granted;
    const count = creating ? 0 : (selected?.userCount ?? 0);
    const message = `${t('rbac.impact', { count, granted, revoked })} ${
      changed.some((item) => item.sensitive) ? t('rbac.sensitiveWarning') : t('rbac.confirmSave')
    }`;
    setConfirmation({ message, action: () => send(input) });
  };

  const changeStatus = (role: RoleSummary, operation: 'activate' | 'deactivate' | 'delete') => {
    const warning =
      operation === 'delete' ? t('rbac.deleteWarning') : t('rbac.activationWarning', { count: role.activeUserCount });
    setConfirmation({
      message: `${role.name} · ${warning}`,
      action: () => send({ operation, id: role.id, revision: role.revision }),
    });
  };

  const activeId = creating ? null : (selected?.id ?? null);

  const menuItems: RowAction[] = [];
  if (selected && !creating) {
    const role = selected;
    menuItems.push({ label: t('rbac.duplicate'), disabled: busy, action: () => discardCheck(() => startNew(role)) });
    if (!role.isSystem) {
      menuItems.push(
        role.isActive
          ? { label: t('rbac.deactivate'), danger: true, disabled: busy || dirty, action: () => changeStatus(role, 'deactivate') }
          : { label: t('rbac.activate'), disabled: busy || dirty, action: () => changeStatus(role, 'activate') },
      );
      menuItems.push({
        label: t('rbac.delete'),
        danger: true,
        disabled: busy || dirty || role.userCount > 0,
        action: () => changeStatus(role, 'delete'),
      });
    }
  }

  return (
    <div>
      <PageHeader
        title={t('rbac.title')}
        description={t('rbac.subtitle')}
        actions={
          canManage ? (
            <Button variant="primary" disabled={busy || loading} onClick={() => discardCheck(() => startNew())}>
              {t('rbac.create')}
            </Button>
          ) : undefined
        }
      />
      <NoticeBanner notice={error ? errorNotice(error) : status ? successNotice(status) : null} />
      <div className="grid gap-6 lg:grid-cols-[minmax(240px,360px)_1fr]">
        <RoleList
          roles={roles}
          search={search}
          setSearch={setSearch}
          loading={loading}
          loadError={loadError}
          retry={() => void load()}
          activeId={activeId}
          busy={busy}
          onOpen={(role) => discardCheck(() => openRole(role))}
        />
        {(selected || creating) && (
          <RoleEditor
            draft={draft}
            roles={roles}
            catalogue={catalogue}
            canManage={canManage}
            readOnly={readOnly}
            busy={busy}
            onSave={save}
            onReset={() => discardCheck(() => (selected && !creating ? openRole(selected) : closeEditor()))}
            menuItems={menuItems}
            expanded={expanded}
            setExpanded={setExpanded}
          />
        )}
      </div>
      <ConfirmDialog
        isOpen={confirmation !== null}
        variant="warning"
        title={t('rbac.confirm')}
        message={confirmation?.message ?? ''}
        onCancel={() => setConfirmation(null)}
        onConfirm={() => {
          const pending = confirmation;
          setConfirmation(null);
          return pending?.action();
        }}
      />
      <ConfirmDialog
        isOpen={blocker.state === 'blocked'}
        variant="warning"
        title={t('rbac.unsaved')}
        message={t('rbac.discard')}
        onCancel={() => blocker.reset?.()}
        onConfirm={() => blocker.proceed?.()}
      />
    </div>
  );
}
