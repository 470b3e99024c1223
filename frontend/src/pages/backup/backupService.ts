import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';
import type { BackupInspection, BackupManifest } from '../../stores/backupOperationStore';

export interface BackupHistoryEntry {
  action: string;
  createdAt: string;
  operationId: string | null;
}

export interface RestoreResult {
  operationId: string;
  restartRequired: boolean;
}

export const getBackupHistory = () =>
  invokeCommand<BackupHistoryEntry[]>('get_backup_history', { userId: currentUserId() });
/** The new archive's manifest, or null when the save dialog was cancelled. */
export const createBackup = () => invokeCommand<BackupManifest | null>('create_backup', { userId: currentUserId() });
/** The inspection, or null when the open dialog was cancelled. */
export const inspectBackup = () =>
  invokeCommand<BackupInspection | null>('inspect_backup', { userId: currentUserId() });
export const restoreBackup = (token: string) =>
  invokeCommand<RestoreResult>('restore_backup', { userId: currentUserId(), token });
export const restartAfterRestore = () => invokeCommand<unknown>('restart_after_restore', {});
