import { backupErrorCode } from '../../lib/errors';
import { useAuthStore } from '../../stores/authStore';
import { useBackupOperationStore, type BackupStatus } from '../../stores/backupOperationStore';
import { createBackup, inspectBackup, restoreBackup } from './backupService';

export type BackupOperation = 'create' | 'inspect' | 'restore';

const RUNNING: Record<BackupOperation, BackupStatus> = {
  create: 'CREATING',
  inspect: 'VERIFYING',
  restore: 'RESTORING',
};

/**
 * Runs one backup operation. Does nothing unless a user is signed in and the store's live status
 * is "IDLE"; `onStart` runs once the operation has begun (the page closes its confirmation there).
 */
export async function runBackupOperation(operation: BackupOperation, onStart?: () => void): Promise<void> {
  const store = useBackupOperationStore;
  if (!useAuthStore.getState().user || store.getState().status !== 'IDLE') return;
  const held = store.getState().inspection;
  store.getState().set({
    status: RUNNING[operation],
    message: null,
    error: null,
    ...(operation === 'inspect' ? { inspection: null } : {}),
  });
  onStart?.();
  try {
    if (operation === 'create') {
      const manifest = await createBackup();
      store.getState().set({ message: manifest ? 'created' : null });
    } else if (operation === 'inspect') {
      const inspection = await inspectBackup();
      store.getState().set({ inspection: inspection ?? null });
    } else if (held) {
      await restoreBackup(held.token);
      store.getState().set({ status: 'RESTART_REQUIRED', inspection: null });
      return;
    }
  } catch (error) {
    store.getState().set({
      error: backupErrorCode(error),
      ...(operation === 'restore' ? { inspection: null } : {}),
    });
  }
  store.getState().set({ status: 'IDLE' });
}

/**
 * A backup timestamp in the computer's zone with the default pattern of the bare language: a text
 * with "T" is read unchanged; any other (SQLite's "YYYY-MM-DD hh:mm:ss", UTC) gets its first space
 * replaced by "T" and "Z" appended.
 */
export function formatBackupTimestamp(value: string, language: string): string {
  const text = value.includes('T') ? value : `${value.replace(' ', 'T')}Z`;
  const instant = new Date(text);
  if (Number.isNaN(instant.getTime())) return value;
  return instant.toLocaleString(bareLanguage(language));
}

/** Numbers grouped by the bare interface language. */
export function formatBackupNumber(value: number, language: string): string {
  return new Intl.NumberFormat(bareLanguage(language)).format(value);
}

// Arabic keeps Latin digits, as on every other screen (never a mix of digit systems).
function bareLanguage(language: string): string {
  return language.startsWith('ar') ? 'ar-u-nu-latn' : 'fr';
}
