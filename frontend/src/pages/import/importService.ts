import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';

export type ImportEntity = 'employees' | 'departments';
export type DuplicatePolicy = 'skip' | 'update';
export type RowAction = 'create' | 'update' | 'skip' | 'error';

export interface ImportFileInfo {
  token: string;
  name: string;
  size: number;
  format: 'csv' | 'xlsx';
  sheets: string[];
  fields: string[];
  required: string[];
}

export interface ImportPreview {
  headers: string[];
  rows: number;
  suggested: Array<string | null>;
}

export interface ImportMapping {
  columns: Array<string | null>;
  policy: DuplicatePolicy;
}

export interface ImportIssue {
  row: number;
  field: string;
  code: string;
}

export interface ImportRow {
  row: number;
  values: Record<string, string>;
  action: RowAction;
  issues: ImportIssue[];
}

export interface ImportValidation {
  rows: ImportRow[];
  total: number;
  valid: number;
  warnings: number;
  errors: number;
}

export interface ImportResult {
  total: number;
  created: number;
  updated: number;
  skipped: number;
  failed: number;
}

/** The staged-import commands; every call names the signed-in user at the moment it is made. */
export const importService = {
  selectFile: (entity: ImportEntity) =>
    invokeCommand<ImportFileInfo | null>('select_import_file', { userId: currentUserId(), entity }),
  configure: (token: string, sheet: string, delimiter: string) =>
    invokeCommand<ImportPreview>('configure_import', { userId: currentUserId(), token, sheet, delimiter }),
  validate: (token: string, mapping: ImportMapping) =>
    invokeCommand<ImportValidation>('validate_import', { userId: currentUserId(), token, mapping }),
  commit: (token: string) => invokeCommand<ImportResult>('commit_import', { userId: currentUserId(), token }),
  cancel: (token: string) => invokeCommand<null>('cancel_import', { userId: currentUserId(), token }),
  exportCsv: (entity: ImportEntity, token: string | null) =>
    invokeCommand<boolean>('export_import_csv', { userId: currentUserId(), entity, token }),
};
