import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../layout/PageHeader';
import { ListTable, type Column } from '../../components/shared/ListTable';
import { RowActions, type RowAction } from '../../components/shared/RowActions';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { FormSection, useUnsavedChanges } from '../../components/shared/WorkflowGuard';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { FormField, PasswordField, inputClass } from '../../components/FormField';
import { usePermissions } from '../../hooks/usePermissions';
import { useLatestCall } from '../../hooks/useLatestCall';
import { useAuthStore } from '../../stores/authStore';
import { invokeCommand } from '../../lib/ipc';
import { passwordPolicy } from '../../lib/passwordPolicy';
import { recoveryErrorKey } from '../../lib/errors';
import { provisionRecoveryKey } from '../../lib/commands';
import { RecoveryKeyPanel } from '../../components/RecoveryKeyPanel';
import { NoticeBanner, errorNotice, successNotice, type Notice } from '../../components/shared/Notice';
import { Button } from '../../components/Button';

export interface UserRecord {
  id: string;
  fullName: string;
  username: string;
  roleId: string;
  role: string;
  isActive: boolean;
}

export interface RoleOption {
  id: string;
  name: string;
  description: string;
}

type DialogState = { mode: 'none' } | { mode: 'create' } | { mode: 'edit'; user: UserRecord } | { mode: 'reset-password'; user: UserRecord };


export default function UsersPage() {
  const { t } = useTranslation();
  const { hasPermission } = usePermissions();
  const signedIn = useAuthStore((state) => state.user);
  const canManage = hasPermission('users.manage');
  const canReset = hasPermission('users.password_reset');

  const [users, setUsers] = useState<UserRecord[]>([]);
  const [roles, setRoles] = useState<RoleOption[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [banner, setBanner] = useState<Notice | null>(null);
  const [dialog, setDialog] = useState<DialogState>({ mode: 'none' });
  const [statusTarget, setStatusTarget] = useState<UserRecord | null>(null);
  const [toggling, setToggling] = useState(false);
  const [newOwnerKey, setNewOwnerKey] = useState('');
  const [rotateOpen, setRotateOpen] = useState(false);
  const [rotating, setRotating] = useState(false);
  const [keyStored, setKeyStored] = useState(false);
  const beginLoad = useLatestCall();
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    // Only the newest load may store its answer: an older one arriving late is dropped.
    const current = beginLoad();
    setLoading(true);
    setLoadError(null);
    try {
      const [userList, roleList] = await Promise.all([
        invokeCommand<UserRecord[]>('list_users', {}),
        invokeCommand<RoleOption[]>('get_roles', {}),
      ]);
      if (!current()) return;
      setUsers(Array.isArray(userList) ? userList : []);
      setRoles(Array.isArray(roleList) ? roleList : []);
    } catch {
      if (!current()) return;
      setLoadError('users.error');
    }
    if (current()) setLoading(false);
  }, [beginLoad]);

  useEffect(() => {
    void load();
  }, [load]);

  const openDialog = (next: DialogState) => {
    setBanner(null);
    setDialog(next);
  };

  const isSelf = (user: UserRecord) => signedIn !== null && signedIn.id === user.id;

  const toggleStatus = async () => {
    const target = statusTarget;
    if (!target || !canManage || toggling) return;
    if (isSelf(target)) {
      setBanner(errorNotice('users.cannotEditSelf'));
      setStatusTarget(null);
      return;
    }
    setToggling(true);
    try {
      await invokeCommand('delete_user', { id: target.id });
      if (!mounted.current) return;
      setBanner(successNotice(target.isActive ? 'users.deactivated' : 'users.activated'));
      void load();
    } catch {
      if (!mounted.current) return;
      setBanner(errorNotice('users.error'));
    }
    setToggling(false);
    setStatusTarget(null);
  };

  const rotateOwnerKey = async () => {
    if (rotating) return;
    setRotating(true);
    try {
      const key = await provisionRecoveryKey();
      if (!mounted.current) return;
      setKeyStored(false);
      setNewOwnerKey(key);
      setRotateOpen(false);
    } catch (error) {
      if (!mounted.current) return;
      setRotateOpen(false);
      setBanner(errorNotice(recoveryErrorKey(error)));
    }
    setRotating(false);
  };

  const closeOwnerKey = () => {
    setNewOwnerKey('');
    setKeyStored(false);
  };

  const columns: Column<UserRecord>[] = [
    { key: 'name', label: t('users.fullName'), render: (user) => <AutoDirectionText>{user.fullName}</AutoDirectionText> },
    { key: 'username', label: t('auth.username'), render: (user) => <IdentifierText value={`@${user.username}`} /> },
    { key: 'role', label: t('users.role'), priority: 2, render: (user) => <AutoDirectionText>{user.role}</AutoDirectionText> },
    { key: 'status', label: t('users.status'), render: (user) => <StatusBadge value={user.isActive ? 'active' : 'inactive'} /> },
    {
      key: 'actions',
      label: t('users.actions'),
      align: 'end',
      actions: true,
      render: (user) => {
        const items: RowAction[] = [];
        if (canReset && !isSelf(user) && user.isActive) {
          items.push({ label: t('users.resetPassword'), action: () => openDialog({ mode: 'reset-password', user }) });
        }
        if (canManage && !isSelf(user)) {
          items.push({
            label: t(user.isActive ? 'users.deactivate' : 'users.activate'),
            danger: user.isActive,
            disabled: toggling,
            action: () => setStatusTarget(user),
          });
        }
        return (
          <div className="flex items-center justify-end gap-1">
            {canManage && (
              <Button compact variant="secondary" onClick={() => openDialog({ mode: 'edit', user })}>
                {t('users.edit')}
              </Button>
            )}
            <RowActions label={t('ux.rowActions', { name: user.fullName })} items={items} />
          </div>
        );
      },
    },
  ];

  return (
    <div>
      <PageHeader
        title={t('users.title')}
        description={t('users.subtitle')}
        actions={
          canManage ? (
            <Button variant="primary" disabled={loading} onClick={() => openDialog({ mode: 'create' })}>
              {t('users.create')}
            </Button>
          ) : undefined
        }
      />
      <NoticeBanner notice={banner} />
      <ListTable
        rows={users}
        columns={columns}
        rowKey={(user) => user.id}
        label={t('users.title')}
        loading={loading}
        error={loadError && t(loadError)}
        retry={() => void load()}
        emptyTitle={t('users.empty')}
        emptyAction={
          canManage ? (
            <Button variant="primary" onClick={() => openDialog({ mode: 'create' })}>
              {t('lists.createFirstUser')}
            </Button>
          ) : undefined
        }
      />
      {!loading && signedIn?.role === 'Administrator' && (
        <section aria-labelledby="owner-recovery-heading" className="mt-6 rounded-[var(--radius-card)] border border-border bg-surface p-5">
          <h2 id="owner-recovery-heading" className="text-[16px] font-semibold text-text">
            {t('admin.securityRecovery')}
          </h2>
          <p className="mt-1 text-[13px] text-muted">{t('admin.ownerRecoveryHelp')}</p>
          <Button variant="secondary" className="mt-3" disabled={newOwnerKey !== ''} onClick={() => setRotateOpen(true)}>
            {t('recovery.rotate')}
          </Button>
          {newOwnerKey !== '' && (
            <div className="mt-4 flex flex-col gap-3">
              <RecoveryKeyPanel key={newOwnerKey} value={newOwnerKey} onStored={setKeyStored} />
              <div>
                <Button variant="primary" disabled={!keyStored} onClick={closeOwnerKey}>
                  {t('common.close')}
                </Button>
              </div>
            </div>
          )}
        </section>
      )}
      <ConfirmDialog
        isOpen={rotateOpen}
        title={t('recovery.rotate')}
        message={t('recovery.rotateNote')}
        variant="warning"
        isLoading={rotating}
        onConfirm={rotateOwnerKey}
        onCancel={() => {
          if (!rotating) setRotateOpen(false);
        }}
      />
      <ConfirmDialog
        isOpen={statusTarget !== null}
        title={t('lists.confirmRecord', { name: statusTarget?.fullName ?? '' })}
        message={t('lists.toggleUser', { name: statusTarget?.fullName ?? '', username: statusTarget?.username ?? '' })}
        variant={statusTarget?.isActive ? 'danger' : 'default'}
        confirmText={t(statusTarget?.isActive ? 'users.deactivate' : 'users.activate')}
        isLoading={toggling}
        onConfirm={toggleStatus}
        onCancel={() => {
          if (!toggling) setStatusTarget(null);
        }}
      />
      {(dialog.mode === 'create' || dialog.mode === 'edit') && (
        <UserDialog
          user={dialog.mode === 'edit' ? dialog.user : null}
          roles={roles}
          onClose={() => setDialog({ mode: 'none' })}
          onSaved={() => {
            setDialog({ mode: 'none' });
            setBanner(successNotice('users.saved'));
            void load();
          }}
        />
      )}
      {dialog.mode === 'reset-password' && (
        <PasswordDialog
          user={dialog.user}
          onClose={() => setDialog({ mode: 'none' })}
          onDone={() => {
            setDialog({ mode: 'none' });
            setBanner(successNotice('users.passwordReset'));
          }}
        />
      )}
    </div>
  );
}

interface UserFormValues {
  fullName: string;
  username: string;
  password: string;
  roleId: string;
  isActive: boolean;
}

function UserDialog({
  user,
  roles,
  onClose,
  onSaved,
}: {
  user: UserRecord | null;
  roles: RoleOption[];
  onClose: () => void;
  onSaved: () => void;
}) {
  const { t } = useTranslation();
  const creating = user === null;
  const [values, setValues] = useState<UserFormValues>(() => ({
    fullName: user?.fullName ?? '',
    username: user?.username ?? '',
    password: '',
    roleId: user?.roleId ?? roles[0]?.id ?? '',
    isActive: user?.isActive ?? true,
  }));
  // Dictionary keys, translated when drawn.
  const [errors, setErrors] = useState<Partial<Record<keyof UserFormValues, string>>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const pending = useRef(false);
  const guard = useUnsavedChanges(values, true, saving);
  const requestClose = () => {
    if (!saving) guard.close(onClose);
  };
  const { ref, onKeyDown } = useFormDialog(true, saving, requestClose);

  const set = <K extends keyof UserFormValues>(key: K, value: UserFormValues[K]) =>
    setValues((current) => ({ ...current, [key]: value }));

  const validate = (): boolean => {
    const next: Partial<Record<keyof UserFormValues, string>> = {};
    if (!values.fullName.trim()) next.fullName = 'setup.required';
    if (!values.username.trim()) next.username = 'setup.required';
    else if ([...values.username.trim()].length < 3) next.username = 'setup.usernameRule';
    if (creating) {
      if (!values.password) next.password = 'setup.required';
      else if ([...values.password].length < 10) next.password = 'setup.passwordRule';
    }
    setErrors(next);
    return Object.keys(next).length === 0;
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (pending.current) return;
    if (!validate()) return;
    pending.current = true;
    setSaving(true);
    setFailure(null);
    try {
      if (creating) {
        await invokeCommand('create_user', {
          input: { fullName: values.fullName, username: values.username, password: values.password, roleId: values.roleId },
        });
      } else {
        await invokeCommand('update_user', {
          input: { id: user.id, fullName: values.fullName, username: values.username, roleId: values.roleId, isActive: values.isActive },
        });
      }
      guard.markSaved();
      pending.current = false;
      onSaved();
      return;
    } catch {
      setFailure('users.error');
    }
    pending.current = false;
    setSaving(false);
  };

  return (
    <>
      <FormDialogFrame
        closeOnBackdrop
        title={t(creating ? 'users.createTitle' : 'users.editTitle')}
        busy={saving}
        onClose={requestClose}
        dialogRef={ref}
        onKeyDown={onKeyDown}
      >
        <form noValidate onSubmit={(event) => void submit(event)}>
          <fieldset disabled={saving} className="flex flex-col gap-4">
            <FormSection title={t('admin.userIdentity')}>
              <div className="flex flex-col gap-3">
                <FormField label={t('users.fullName')} required error={errors.fullName && t(errors.fullName)}>
                  <input className={inputClass} value={values.fullName} onChange={(e) => set('fullName', e.target.value)} />
                </FormField>
                <FormField label={t('auth.username')} required error={errors.username && t(errors.username)}>
                  <input
                    className={inputClass}
                    dir="ltr"
                    autoComplete="off"
                    value={values.username}
                    onChange={(e) => set('username', e.target.value)}
                  />
                </FormField>
                {creating && (
                  <PasswordField label={t('auth.password')} required error={errors.password && t(errors.password)}>
                    <input
                      className={inputClass}
                      autoComplete="new-password"
                      value={values.password}
                      onChange={(e) => set('password', e.target.value)}
                    />
                  </PasswordField>
                )}
                <FormField label={t('users.role')}>
                  <select className={inputClass} value={values.roleId} onChange={(e) => set('roleId', e.target.value)}>
                    {roles.map((role) => (
                      <option key={role.id} value={role.id}>
                        {role.name}
                      </option>
                    ))}
                  </select>
                </FormField>
                {!creating && (
                  <label className="flex items-center gap-2 text-[13px]">
                    <input type="checkbox" checked={values.isActive} onChange={(e) => set('isActive', e.target.checked)} />
                    {t('users.active')}
                  </label>
                )}
              </div>
            </FormSection>
            {failure && (
              <p role="alert" className="text-[13px] text-danger">
                {t(failure)}
              </p>
            )}
            <div className="flex justify-end gap-2">
              <Button variant="secondary" onClick={requestClose}>
                {t('users.cancel')}
              </Button>
              <Button type="submit" variant="primary">
                {saving ? t('common.loading') : t('users.save')}
              </Button>
            </div>
          </fieldset>
        </form>
      </FormDialogFrame>
      {guard.dialog}
    </>
  );
}

function PasswordDialog({ user, onClose, onDone }: { user: UserRecord; onClose: () => void; onDone: () => void }) {
  const { t } = useTranslation();
  const [newPassword, setNewPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  // Dictionary keys, translated when drawn.
  const [errors, setErrors] = useState<{ newPassword?: string; confirmPassword?: string }>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const inactive = busy || confirming;
  const { ref, onKeyDown } = useFormDialog(true, inactive, onClose);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (inactive) return;
    const next: typeof errors = {};
    if (!passwordPolicy(newPassword)) next.newPassword = 'recovery.errors.PASSWORD_POLICY';
    if (confirmPassword !== newPassword) next.confirmPassword = 'recovery.errors.MISMATCH';
    setErrors(next);
    if (Object.keys(next).length === 0) setConfirming(true);
  };

  const send = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await invokeCommand('reset_user_password', { id: user.id, newPassword });
      onDone();
      return;
    } catch (error) {
      setFailure(recoveryErrorKey(error));
      setConfirming(false);
    }
    setBusy(false);
  };

  return (
    <>
      <FormDialogFrame closeOnBackdrop title={t('users.resetPassword')} busy={inactive} onClose={onClose} dialogRef={ref} onKeyDown={onKeyDown}>
        <p className="mb-3 text-[13px] text-muted">
          {user.fullName}
          {' · @'}
          {user.username}
        </p>
        <form noValidate onSubmit={submit}>
          <fieldset disabled={inactive} className="flex flex-col gap-3">
            <PasswordField label={t('users.newPassword')} required error={errors.newPassword && t(errors.newPassword)}>
              <input className={inputClass} autoComplete="new-password" value={newPassword} onChange={(e) => setNewPassword(e.target.value)} />
            </PasswordField>
            <PasswordField label={t('recovery.confirm')} required error={errors.confirmPassword && t(errors.confirmPassword)}>
              <input
                className={inputClass}
                autoComplete="new-password"
                value={confirmPassword}
                onChange={(e) => setConfirmPassword(e.target.value)}
              />
            </PasswordField>
            {failure && (
              <p role="alert" className="text-[13px] text-danger">
                {t(failure)}
              </p>
            )}
            <div className="flex justify-end gap-2">
              <Button variant="secondary" onClick={onClose}>
                {t('users.cancel')}
              </Button>
              <Button type="submit" variant="primary">
                {t('users.save')}
              </Button>
            </div>
          </fieldset>
        </form>
      </FormDialogFrame>
      <ConfirmDialog
        isOpen={confirming}
        title={t('users.resetPassword')}
        message={`${user.fullName} — ${t('recovery.forcedNote')}`}
        variant="danger"
        isLoading={busy}
        onConfirm={send}
        onCancel={() => {
          if (!busy) setConfirming(false);
        }}
      />
    </>
  );
}
