// Mappings from a rejected `invokeCommand` value to a dictionary key or a backup code.
// The backend rejects with a JSON string (a message or an UPPER_SNAKE code) or with an
// object whose only key is "code"; callers never show the raw value.

function codeOf(error: unknown): string | undefined {
  if (typeof error === 'object' && error !== null && 'code' in error) {
    const code = (error as { code: unknown }).code;
    return code === undefined || code === null ? '' : String(code);
  }
  return undefined;
}

/** The text that `errorMessageKey` tests: a code, an exception's message, or a text. */
function testedText(error: unknown): string {
  const code = codeOf(error);
  if (code !== undefined) return code;
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return '';
}

const GENERIC_PATTERNS: ReadonlyArray<{ patterns: string[]; key: string }> = [
  // A refused file type is a wrong value, not a missing right: its words ("non autorisé") would
  // otherwise match the permission pattern below.
  { patterns: ['Format de fichier non autorisé'], key: 'common.errors.validation' },
  { patterns: ['FORBIDDEN', 'UNAUTHORIZED', 'non autorisé', 'Accès refusé'], key: 'common.accessDenied' },
  { patterns: ['UNIQUE', 'DUPLICATE', 'existe déjà'], key: 'common.errors.duplicate' },
  { patterns: ['NOT_FOUND', 'introuvable', 'non trouvé'], key: 'common.errors.notFound' },
  { patterns: ['INVALID', 'invalide', 'obligatoire', 'required'], key: 'common.errors.validation' },
];

/** A generic dictionary key for any backend error; the first matching pattern wins. */
export function errorMessageKey(error: unknown): string {
  const text = testedText(error).toLocaleLowerCase('fr');
  for (const { patterns, key } of GENERIC_PATTERNS) {
    if (patterns.some((pattern) => text.includes(pattern.toLocaleLowerCase('fr')))) return key;
  }
  return 'common.errorOccurred';
}

export const RECOVERY_ERROR_CODES = [
  'SETUP_COMPANY',
  'SETUP_CITY',
  'SETUP_CONTACT',
  'SETUP_ADMIN',
  'SETUP_USERNAME',
  'SETUP_LANGUAGE',
  'PASSWORD_POLICY',
  'PASSWORD_REUSE',
  'MISMATCH',
  'RECOVERY_INVALID',
  'AUTH_STORAGE',
  'AUTH_SELF_RESET',
  'FORBIDDEN',
  'RECOVERY_EXPIRED',
  'RECOVERY_REPLAY',
  'RECOVERY_CLOCK',
  'COPY_FAILED',
] as const;

/** The `recovery.errors.*` key of an access or recovery error; unknown ones are AUTH_STORAGE. */
export function recoveryErrorKey(error: unknown): string {
  const code = typeof error === 'string' ? error : (codeOf(error) ?? '');
  const known = (RECOVERY_ERROR_CODES as readonly string[]).includes(code);
  return `recovery.errors.${known ? code : 'AUTH_STORAGE'}`;
}

const FILE_ERROR_CODES = [
  'FILE_NOT_FOUND',
  'FILE_PERMISSION_DENIED',
  'FILE_IN_USE',
  'FILE_EXISTS',
  'INVALID_PATH',
  'FILE_READ_ERROR',
  'FILE_WRITE_ERROR',
];

/** The key of a native file error, or undefined when the error is none of them. */
export function fileErrorKey(error: unknown): string | undefined {
  if (error === 'FILE_TOO_LARGE') return 'admin.FILE_TOO_LARGE';
  const code = typeof error === 'string' ? error : codeOf(error);
  if (code !== undefined && FILE_ERROR_CODES.includes(code)) return `suite.${code}`;
  return undefined;
}

const BACKUP_CODES = ['INVALID', 'LIMIT', 'INCOMPATIBLE', 'MISSING_FILE', 'BUSY', 'FORBIDDEN', 'RECOVERY'];

/** The backup error code of a rejection; a plain text, and any unknown code, is "STORAGE". */
export function backupErrorCode(error: unknown): string {
  const code = codeOf(error);
  return code !== undefined && BACKUP_CODES.includes(code) ? code : 'STORAGE';
}
