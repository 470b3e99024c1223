import { fileErrorKey } from '../../lib/errors';

export const IMPORT_ERROR_CODES = [
  'INVALID_FILE',
  'LIMIT',
  'EMPTY',
  'ENCODING',
  'FORMAT',
  'FORMULA',
  'CELL_TYPE',
  'HEADERS',
  'SHEET',
  'DELIMITER',
  'MAPPING',
  'DATABASE',
  'FORBIDDEN',
  'EXPIRED',
  'BUSY',
  'VALIDATION',
  'STALE',
] as const;

/** The dictionary key of an import failure: a file code first, then the IMPORT_ codes, else the generic text. */
export function importErrorKey(error: unknown): string {
  const file = fileErrorKey(error);
  if (file) return file;
  if (typeof error === 'string' && error.startsWith('IMPORT_')) {
    const code = error.slice('IMPORT_'.length);
    if ((IMPORT_ERROR_CODES as readonly string[]).includes(code)) return `dataImport.errors.${error}`;
  }
  return 'common.errorOccurred';
}

interface ImportCounts {
  total: number;
  created: number;
  updated: number;
  skipped: number;
  failed: number;
}

/** The success toast of a finished import, with its counts. */
export function formatImportSummary(t: (key: string, values?: Record<string, unknown>) => string, result: ImportCounts) {
  return t('dataImport.summary', { ...result });
}
