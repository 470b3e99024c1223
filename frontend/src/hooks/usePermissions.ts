import { useCallback, useEffect, useRef, useState } from 'react';
import { getUserPermissions } from '../lib/commands';
import { logWarning } from '../lib/logWarning';
import { useAuthStore } from '../stores/authStore';
import { backupOperationRunning } from '../stores/backupOperationStore';

export const PERMISSION_POLL_MS = 10_000;
export const PERMISSIONS_CHANGED_EVENT = 'permissions-changed';

interface Loaded {
  codes: string[];
  loadedFor: string | null;
}

function isBackupBusy(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { code?: unknown }).code === 'BACKUP_BUSY';
}

/**
 * The signed-in user's permission codes, reloaded every 10 seconds, when the window
 * regains the focus and on "permissions-changed". Each user of the hook holds its own copy.
 */
export function usePermissions() {
  const user = useAuthStore((state) => state.user);
  const userId = user?.id ?? null;
  const role = user?.role ?? null;
  const [loaded, setLoaded] = useState<Loaded>({ codes: [], loadedFor: null });
  const sequence = useRef(0);

  useEffect(() => {
    let active = true;
    let applied = 0;
    const load = () => {
      if (!userId) {
        setLoaded({ codes: [], loadedFor: null });
        return;
      }
      // No polling while a backup or restore holds the backend.
      if (backupOperationRunning()) return;
      const id = ++sequence.current;
      const apply = (next: (previous: Loaded) => Loaded) => {
        // An answer older than one already applied never overwrites it.
        if (!active || id < applied) return;
        applied = id;
        setLoaded(next);
      };
      getUserPermissions(userId).then(
        (codes) => apply(() => ({ codes: Array.isArray(codes) ? codes.map(String) : [], loadedFor: userId })),
        (error: unknown) => {
          logWarning('DATA_LOAD_FAILED');
          // A backend held by a backup keeps the list loaded before for this same user.
          if (isBackupBusy(error)) {
            apply((previous) => ({ codes: previous.loadedFor === userId ? previous.codes : [], loadedFor: userId }));
          } else {
            apply(() => ({ codes: [], loadedFor: userId }));
          }
        },
      );
    };
    load();
    const timer = setInterval(load, PERMISSION_POLL_MS);
    window.addEventListener('focus', load);
    window.addEventListener(PERMISSIONS_CHANGED_EVENT, load);
    return () => {
      active = false;
      clearInterval(timer);
      window.removeEventListener('focus', load);
      window.removeEventListener(PERMISSIONS_CHANGED_EVENT, load);
    };
  }, [userId, role]);

  const current = userId !== null && loaded.loadedFor === userId;
  const permissions = current ? loaded.codes : [];
  const hasPermission = useCallback((code: string) => current && loaded.codes.includes(code), [current, loaded]);
  const hasAnyPermission = useCallback(
    (codes: readonly string[]) => current && codes.some((code) => loaded.codes.includes(code)),
    [current, loaded],
  );
  const hasAllPermissions = useCallback(
    (codes: readonly string[]) => codes.every((code) => current && loaded.codes.includes(code)),
    [current, loaded],
  );
  return {
    permissions,
    hasPermission,
    hasAnyPermission,
    hasAllPermissions,
    canViewSalary: current && loaded.codes.includes('salary.view'),
    isAdmin: current && loaded.codes.includes('users.manage'),
    loading: userId !== null && loaded.loadedFor !== userId,
  };
}
