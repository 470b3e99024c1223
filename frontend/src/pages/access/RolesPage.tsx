import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useBlocker } from 'react-router';
import { PageHeader } from '../../layout/PageHeader';
import { ListTable, type Column } from '../../components/shared/ListTable';
import { RowActions, type RowAction } from '../../components/shared/RowActions';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { useLeaveWarning } from '../../components/shared/WorkflowGuard';
import { FilterToolbar } from '../../components/shared/FilterToolbar';
import { FormField, inputClass } from '../../components/FormField';
import { PERMISSIONS_CHANGED_EVENT, usePermissions } from '../../hooks/usePermissions';
import { useLatestCall } from '../../hooks/useLatestCall';
import { invokeCommand } from '../../lib/ipc';
import { NoticeBanner, errorNotice, successNotice } from '../../components/shared/Notice';
import { Button } from '../../components/Button';
import { addPermissions, removePermissions, type PermissionCatalogItem } from './rolePermissions';

export interface RoleSummary {
  id: string;
  name: string;
  description: string;
  isSystem: boolean;
  isActive: boolean;
  protected: boolean;
  userCount: number;
  activeUserCount: number;
  revision: number;
  permissions: string[];
}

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
  action: () => void;
}


function sameSorted(a: readonly string[], b: readonly string[]): boolean {
  const x = [...a].sort();
  const y = [...b].sort();
  return x.length === y.length && x.every((code, index) => code === y[index]);
}

export default function RolesPage() {
  const { t, i18n } = useTranslation();
  const { hasPermission } = usePermissions();
  const canManage = hasPermission('roles.manage');

  const [roles, setRoles] = useState<RoleSummary[]>([]);
  const [catalogue, setCatalogue] = useState<PermissionCatalogItem[]>([]);
  const [selected, setSelected] = useState<RoleSummary | null>(null);
  const [creating, setCreating] = useState(false);
  const [copySource, setCopySource] = useState('');
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [permissions, setPermissions] = useState<string[]>([]);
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
  const groupRefs = useRef(new Map<string, HTMLDetailsElement>());

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const openRole = useCallback((role: RoleSummary) => {
    setSelected(role);
    setCreating(false);
    setCopySource('');
    setName(role.name);
    setDescription(role.description ?? '');
    setPermissions([...(role.permissions ?? [])]);
    setError('');
    setStatus('');
  }, []);

  const closeEditor = () => {
    setSelected(null);
    setCreating(false);
    setCopySource('');
    setName('');
    setDescription('');
    setPermissions([]);
  };

  const startNew = (from?: RoleSummary) => {
    setCreating(true);
    setSelected(null);
    setCopySource(from?.id ?? '');
    setName('');
    setDescription(from?.description ?? '');
    setPermissions(from ? [...from.permissions] : []);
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

  const dirty = creating
    ? name !== '' || description !== '' || permissions.length > 0
    : selected !== null &&
      (name !== selected.name || description !== (selected.description ?? '') || !sameSorted(permissions, selected.permissions ?? []));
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
    setConfirmation({ message, action: () => void send(input) });
  };

  const changeStatus = (role: RoleSummary, operation: 'activate' | 'deactivate' | 'delete') => {
    const warning =
      operation === 'delete' ? t('rbac.deleteWarning') : t('rbac.activationWarning', { count: role.activeUserCount });
    setConfirmation({
      message: `${role.name} · ${warning}`,
      action: () => void send({ operation, id: role.id, revision: role.revision }),
    });
  };

  const groups = useMemo(() => {
    const order: string[] = [];
    const byGroup = new Map<string, PermissionCatalogItem[]>();
    for (const item of catalogue) {
      if (!byGroup.has(item.group)) {
        order.push(item.group);
        byGroup.set(item.group, []);
      }
      byGroup.get(item.group)!.push(item);
    }
    return order.map((group) => ({ group, items: byGroup.get(group)! }));
  }, [catalogue]);

  const groupLabel = (group: string) => (i18n.exists(`rbac.groups.${group}`) ? t(`rbac.groups.${group}`) : t('lists.permissionGroup'));
  const codeLabel = (code: string) => {
    const full = `admin.permissionLabels.${code.replaceAll('.', '_')}`;
    if (i18n.exists(full)) return t(full);
    const dot = code.indexOf('.');
    if (dot >= 0) {
      const action = `rbac.actions.${code.slice(dot + 1).replaceAll('.', '_')}`;
      if (i18n.exists(action)) return t(action);
    }
    return t('lists.permissionAction');
  };

  const setGroupOpen = (group: string, open: boolean) =>
    setExpanded((current) => {
      if (current.has(group) === open) return current;
      const next = new Set(current);
      if (open) next.add(group);
      else next.delete(group);
      return next;
    });

  const locale = i18n.language;
  const needle = search.toLocaleLowerCase(locale);
  const shownRoles = roles.filter((role) => role.name.toLocaleLowerCase(locale).includes(needle));
  const activeId = creating ? null : (selected?.id ?? null);

  const columns: Column<RoleSummary>[] = [
    {
      key: 'name',
      label: t('rbac.name'),
      render: (role) => (
        <div className="flex flex-col gap-0.5">
          <span className="font-medium" dir="auto">
            {role.name}
          </span>
          <span className="text-[12px] text-muted">
            {t(role.isSystem ? 'rbac.system' : 'rbac.custom')}
            {' · '}
            {t(role.isActive ? 'rbac.active' : 'rbac.inactive')}
          </span>
          <span className="text-[12px] text-muted">{t('rbac.users', { count: role.userCount })}</span>
          {role.description && (
            <span className="text-[12px] text-muted" dir="auto">
              {role.description}
            </span>
          )}
        </div>
      ),
    },
    {
      key: 'actions',
      label: t('common.actions'),
      align: 'end',
      actions: true,
      render: (role) => (
        <Button
          compact
          variant="secondary"
          aria-label={`${t('suite.open')} ${role.name}`}
          aria-pressed={role.id === activeId}
          disabled={busy}
          onClick={() => discardCheck(() => openRole(role))}
        >
          {t('suite.open')}
        </Button>
      ),
    },
  ];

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
        <div className="min-w-[240px] lg:sticky lg:top-4 lg:self-start">
          <FilterToolbar reset={() => setSearch('')}>
            <FormField label={t('rbac.search')}>
              <input className={inputClass} type="search" value={search} onChange={(event) => setSearch(event.target.value)} />
            </FormField>
          </FilterToolbar>
          <ListTable
            rows={shownRoles}
            columns={columns}
            rowKey={(role) => role.id}
            label={t('rbac.title')}
            loading={loading}
            error={loadError && t(loadError)}
            retry={() => void load()}
            filtered={search !== '' && roles.length > 0}
            reset={() => setSearch('')}
            emptyTitle={t('lists.roleEmpty')}
            minWidth={240}
            selected={(role) => role.id === activeId}
          />
        </div>
        {(selected || creating) && (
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
                <Button variant="primary" disabled={readOnly || !dirty || name.trim() === ''} onClick={save}>
                  {t('common.save')}
                </Button>
                <Button
                  variant="secondary"
                  disabled={busy || !dirty}
                  onClick={() => discardCheck(() => (selected && !creating ? openRole(selected) : closeEditor()))}
                >
                  {t('rbac.reset')}
                </Button>
                {selected && !creating && <RowActions label={t('ux.rowActions', { name: selected.name })} items={menuItems} />}
              </div>
            )}
            <div className="flex flex-col gap-3">
              <FormField label={t('rbac.name')} disabled={readOnly || (!creating && selected?.isSystem === true)}>
                <input className={inputClass} dir="auto" maxLength={80} value={name} onChange={(event) => setName(event.target.value)} />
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
                  onChange={(event) => setDescription(event.target.value)}
                />
              </div>
              {creating && (
                <FormField label={t('rbac.copyFrom')} disabled={busy}>
                  <select
                    className={inputClass}
                    value={copySource}
                    onChange={(event) => {
                      const source = roles.find((role) => role.id === event.target.value);
                      setCopySource(source?.id ?? '');
                      setPermissions(source ? [...source.permissions] : []);
                    }}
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
              <nav aria-label={t('admin.permissionGroups')} className="flex flex-wrap gap-2">
                <Button compact variant="secondary" onClick={() => setExpanded(new Set(groups.map((g) => g.group)))}>
                  {t('admin.expandAll')}
                </Button>
                <Button compact variant="secondary" onClick={() => setExpanded(new Set())}>
                  {t('admin.collapseAll')}
                </Button>
                {groups.map(({ group }) => (
                  <Button
                    compact
                    key={group}
                    type="button"
                    variant="secondary"
                    onClick={() => {
                      setGroupOpen(group, true);
                      requestAnimationFrame(() => groupRefs.current.get(group)?.scrollIntoView?.({ behavior: 'smooth', block: 'start' }));
                    }}
                  >
                    {groupLabel(group)}
                  </Button>
                ))}
              </nav>
              {groups.map(({ group, items }) => {
                const selectedCount = items.filter((item) => permissions.includes(item.code)).length;
                return (
                  <details
                    key={group}
                    ref={(element) => {
                      if (element) groupRefs.current.set(group, element);
                      else groupRefs.current.delete(group);
                    }}
                    open={expanded.has(group)}
                    onToggle={(event) => setGroupOpen(group, (event.currentTarget as HTMLDetailsElement).open)}
                    className="rounded-[var(--radius-card)] border border-border p-3"
                  >
                    <summary className="cursor-pointer font-medium">
                      {groupLabel(group)}{' '}
                      <span dir="ltr" className="text-[12px] text-muted">
                        {t('admin.groupCount', { selected: selectedCount, total: items.length })}
                      </span>
                    </summary>
                    <fieldset disabled={readOnly} className="mt-3 flex flex-col gap-2">
                      <div className="flex flex-wrap gap-2">
                        <Button
                          compact
                          variant="secondary"
                          onClick={() =>
                            setPermissions((current) =>
                              addPermissions(
                                current,
                                items.filter((item) => !item.sensitive).map((item) => item.code),
                                catalogue,
                              ),
                            )
                          }
                        >
                          {t('rbac.selectSafe')}
                        </Button>
                        <Button
                          compact
                          variant="secondary"
                          onClick={() =>
                            setPermissions((current) =>
                              removePermissions(
                                current,
                                items.map((item) => item.code),
                                catalogue,
                              ),
                            )
                          }
                        >
                          {t('rbac.clear')}
                        </Button>
                      </div>
                      {items.map((item) => (
                        <label key={item.code} className="flex items-center gap-2 text-[13px]">
                          <input
                            type="checkbox"
                            checked={permissions.includes(item.code)}
                            onChange={(event) => {
                              const ticked = event.target.checked;
                              setPermissions((current) =>
                                ticked ? addPermissions(current, [item.code], catalogue) : removePermissions(current, [item.code], catalogue),
                              );
                            }}
                          />
                          <span>{codeLabel(item.code)}</span>
                          {item.sensitive && (
                            <span className="rounded-full border border-amber-200 bg-amber-50 px-2 text-[11px] text-amber-700">
                              {t('rbac.sensitive')}
                            </span>
                          )}
                        </label>
                      ))}
                    </fieldset>
                  </details>
                );
              })}
            </div>
          </section>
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
          pending?.action();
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
