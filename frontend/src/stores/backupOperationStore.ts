import { create } from 'zustand';

export type BackupStatus = 'IDLE' | 'CREATING' | 'VERIFYING' | 'RESTORING' | 'RESTART_REQUIRED';

export interface BackupManifest {
  backup_version: number;
  product_id: string;
  backup_id: string;
  created_at: string;
  app_version: string;
  schema_migrations: string[];
  company: string;
  backup_type: string;
  platform: string;
  total_files: number;
  total_bytes: number;
}

export interface BackupInspection {
  token: string;
  manifest: BackupManifest;
  compatibility: 'CURRENT' | 'MIGRATION_REQUIRED' | string;
  integrity: string;
}

export interface BackupOperationFields {
  status: BackupStatus;
  inspection: BackupInspection | null;
  message: 'created' | null;
  error: string | null;
}

export interface BackupOperationState extends BackupOperationFields {
  /** Merges the given fields and leaves the others as they are. */
  set: (fields: Partial<BackupOperationFields>) => void;
}

/**
 * The one backup operation the front end may run at a time, its result and its error. Made once
 * when the front end loads; never persisted, untouched by sign-in and sign-out.
 */
export const useBackupOperationStore = create<BackupOperationState>()((set) => ({
  status: 'IDLE',
  inspection: null,
  message: null,
  error: null,
  set: (fields) => set(fields),
}));

/** Whether a backup, inspection or restore holds (or, awaiting the restart, has held) the backend. */
export function backupOperationRunning(): boolean {
  return useBackupOperationStore.getState().status !== 'IDLE';
}
