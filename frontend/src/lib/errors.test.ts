import { describe, expect, it } from 'vitest';
import { backupErrorCode, errorMessageKey, fileErrorKey, recoveryErrorKey } from './errors';

describe('errorMessageKey', () => {
  it.each([
    { name: 'French access text', error: 'Accès non autorisé.', expected: 'common.accessDenied' },
    { name: 'FORBIDDEN code', error: { code: 'FORBIDDEN' }, expected: 'common.accessDenied' },
    { name: 'UNAUTHORIZED in any case', error: 'unauthorized', expected: 'common.accessDenied' },
    { name: 'Accès refusé', error: 'Accès refusé au module', expected: 'common.accessDenied' },
    { name: 'duplicate text', error: 'Un département actif avec ce nom existe déjà.', expected: 'common.errors.duplicate' },
    { name: 'UNIQUE constraint', error: 'UNIQUE constraint failed: users.username', expected: 'common.errors.duplicate' },
    { name: 'FILE_NOT_FOUND', error: 'FILE_NOT_FOUND', expected: 'common.errors.notFound' },
    { name: 'introuvable', error: 'Employé introuvable.', expected: 'common.errors.notFound' },
    { name: 'Requête invalide', error: 'Requête invalide.', expected: 'common.errors.validation' },
    { name: 'RECOVERY_INVALID', error: 'RECOVERY_INVALID', expected: 'common.errors.validation' },
    { name: 'obligatoire', error: 'Le nom est obligatoire.', expected: 'common.errors.validation' },
    { name: 'an Error message', error: new Error('Field required'), expected: 'common.errors.validation' },
    { name: 'BACKUP_BUSY', error: { code: 'BACKUP_BUSY' }, expected: 'common.errorOccurred' },
    { name: 'null', error: null, expected: 'common.errorOccurred' },
    { name: 'a number', error: 42, expected: 'common.errorOccurred' },
    { name: 'access beats duplicate', error: 'FORBIDDEN DUPLICATE', expected: 'common.accessDenied' },
    { name: 'refused file type', error: 'Format de fichier non autorisé.', expected: 'common.errors.validation' },
    { name: 'file too large', error: 'Fichier invalide ou supérieur à 20 Mo.', expected: 'common.errors.validation' },
    { name: 'missing source', error: 'Le fichier source n\'existe pas.', expected: 'common.errorOccurred' },
    { name: 'copy failed', error: 'Impossible d\u2019enregistrer le fichier.', expected: 'common.errorOccurred' },
  ])('$name', ({ error, expected }) => {
    expect(errorMessageKey(error)).toBe(expected);
  });
});

describe('recoveryErrorKey', () => {
  it.each([
    { name: 'FORBIDDEN object', error: { code: 'FORBIDDEN' }, expected: 'recovery.errors.FORBIDDEN' },
    { name: 'known text code', error: 'PASSWORD_REUSE', expected: 'recovery.errors.PASSWORD_REUSE' },
    { name: 'SETUP_CONTACT', error: 'SETUP_CONTACT', expected: 'recovery.errors.SETUP_CONTACT' },
    { name: 'unknown code', error: 'PASSWORD_CHANGE_REQUIRED', expected: 'recovery.errors.AUTH_STORAGE' },
    { name: 'a message', error: 'Session expired.', expected: 'recovery.errors.AUTH_STORAGE' },
    { name: 'null', error: null, expected: 'recovery.errors.AUTH_STORAGE' },
    { name: 'an inherited name', error: 'constructor', expected: 'recovery.errors.AUTH_STORAGE' },
  ])('$name', ({ error, expected }) => {
    expect(recoveryErrorKey(error)).toBe(expected);
  });
});

describe('fileErrorKey', () => {
  it.each([
    { name: 'FILE_IN_USE object', error: { code: 'FILE_IN_USE' }, expected: 'suite.FILE_IN_USE' },
    { name: 'FILE_NOT_FOUND text', error: 'FILE_NOT_FOUND', expected: 'suite.FILE_NOT_FOUND' },
    { name: 'INVALID_PATH text', error: 'INVALID_PATH', expected: 'suite.INVALID_PATH' },
    { name: 'FILE_TOO_LARGE text', error: 'FILE_TOO_LARGE', expected: 'admin.FILE_TOO_LARGE' },
    { name: 'FILE_TOO_LARGE object', error: { code: 'FILE_TOO_LARGE' }, expected: undefined },
    { name: 'other code', error: { code: 'FORBIDDEN' }, expected: undefined },
    { name: 'null', error: null, expected: undefined },
  ])('$name', ({ error, expected }) => {
    expect(fileErrorKey(error)).toBe(expected);
  });
});

describe('backupErrorCode', () => {
  it.each([
    { name: 'BUSY text', error: 'BUSY', expected: 'STORAGE' },
    { name: 'BUSY object', error: { code: 'BUSY' }, expected: 'BUSY' },
    { name: "the gate's BACKUP_BUSY", error: { code: 'BACKUP_BUSY' }, expected: 'STORAGE' },
    { name: 'INCOMPATIBLE', error: { code: 'INCOMPATIBLE' }, expected: 'INCOMPATIBLE' },
    { name: 'RECOVERY', error: { code: 'RECOVERY' }, expected: 'RECOVERY' },
    { name: 'an Error', error: new Error('x'), expected: 'STORAGE' },
    { name: 'null', error: null, expected: 'STORAGE' },
  ])('$name', ({ error, expected }) => {
    expect(backupErrorCode(error)).toBe(expected);
  });
});
