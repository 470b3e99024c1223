import { beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import fr from '../../i18n/fr.json';
import { deferred, installBackend, sessionUser, type Handler } from '../../test/fakeBackend';
import { useAuthStore } from '../../stores/authStore';
import { ImportWizard, orderedValues } from './ImportWizard';
import { IMPORT_ERROR_CODES, importErrorKey } from './importErrors';

const user = userEvent.setup({ delay: null });

const FILE = {
  token: 'tok-1',
  name: 'employes.csv',
  size: 120,
  format: 'csv',
  sheets: ['CSV'],
  fields: ['matricule', 'first_name', 'last_name', 'hire_date'],
  required: ['matricule', 'first_name', 'last_name'],
};
const PREVIEW = { headers: ['Matricule', 'Prénom', 'Nom', 'Autre'], rows: 1, suggested: ['matricule', 'first_name', 'last_name', null] };
const VALID = {
  rows: [{ row: 2, values: { first_name: 'Nadia', last_name: 'Berrada', matricule: 'A-7' }, action: 'create', issues: [] }],
  total: 1,
  valid: 1,
  warnings: 0,
  errors: 0,
};
const RESULT = { total: 1, created: 1, updated: 0, skipped: 0, failed: 0 };

describe('importErrorKey', () => {
  const cases: Array<[unknown, string]> = [
    ['FILE_EXISTS', 'suite.FILE_EXISTS'],
    ['INVALID_PATH', 'suite.INVALID_PATH'],
    ...IMPORT_ERROR_CODES.map((code): [unknown, string] => [`IMPORT_${code}`, `dataImport.errors.IMPORT_${code}`]),
    ['IMPORT_UNKNOWN', 'common.errorOccurred'],
    ['import_mapping', 'common.errorOccurred'],
    [{ code: 'FORBIDDEN' }, 'common.errorOccurred'],
    [null, 'common.errorOccurred'],
  ];
  it.each(cases)('%j gives %s', (error, key) => {
    expect(importErrorKey(error)).toBe(key);
  });

  it('knows the 17 import codes, each with a French text', () => {
    expect(IMPORT_ERROR_CODES).toHaveLength(17);
    const texts = fr.dataImport.errors as Record<string, string>;
    for (const code of IMPORT_ERROR_CODES) expect(texts[`IMPORT_${code}`]).toBeTruthy();
  });
});

function backend(handlers: Record<string, Handler> = {}) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => ['employees.view', 'employees.import'],
    select_import_file: () => FILE,
    configure_import: () => PREVIEW,
    validate_import: () => VALID,
    commit_import: () => RESULT,
    cancel_import: () => null,
    ...handlers,
  });
}

async function reachMapping() {
  await user.click(screen.getAllByRole('button', { name: 'Sélectionner un fichier' })[0]);
  await user.click(await screen.findByRole('button', { name: 'Continuer' }));
  await screen.findByRole('combobox', { name: 'Champ Tavrel pour Matricule' });
}

describe('orderedValues', () => {
  it('lists the values in field order, unknown keys last', () => {
    expect(orderedValues({ last_name: 'B', matricule: 'A-7', zzz: '1', first_name: 'N' }, FILE.fields)).toEqual([
      ['matricule', 'A-7'],
      ['first_name', 'N'],
      ['last_name', 'B'],
      ['zzz', '1'],
    ]);
  });
});

describe('import wizard', () => {
  // The wizard alone reads the signed-in user from the store, as inside the application.
  beforeEach(() => useAuthStore.setState({ user: sessionUser() }));

  it('resets the mapping to the suggestion when a sheet is read again, keeping the policy', async () => {
    const fake = backend();
    render(<ImportWizard entity="employees" onClose={() => undefined} onComplete={() => undefined} />);
    await reachMapping();
    await user.selectOptions(screen.getByRole('combobox', { name: 'Champ Tavrel pour Autre' }), 'hire_date');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Champ Tavrel pour Prénom' }), '');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Doublons existants' }), 'update');
    await user.click(screen.getByRole('button', { name: 'Retour' }));
    await user.click(await screen.findByRole('button', { name: 'Continuer' }));
    expect((await screen.findByRole('combobox', { name: 'Champ Tavrel pour Autre' })) as HTMLSelectElement).toHaveValue('');
    expect(screen.getByRole('combobox', { name: 'Champ Tavrel pour Prénom' })).toHaveValue('first_name');
    await user.click(screen.getByRole('button', { name: 'Valider et afficher l’aperçu' }));
    await screen.findByText('1 lignes · 1 valides · 0 doublons ignorés · 0 erreurs');
    expect(fake.calls('validate_import')[0]).toEqual({
      userId: 'u-1',
      token: 'tok-1',
      mapping: { columns: ['matricule', 'first_name', 'last_name', null], policy: 'update' },
    });
    expect(fake.calls('configure_import')[0]).toEqual({ userId: 'u-1', token: 'tok-1', sheet: 'CSV', delimiter: ';' });
  });

  it('cancels a stage whose selection answers after the wizard was closed', async () => {
    const selection = deferred<unknown>();
    const fake = backend({ select_import_file: () => selection.promise });
    const { unmount } = render(<ImportWizard entity="employees" onClose={() => undefined} onComplete={() => undefined} />);
    await user.click(screen.getAllByRole('button', { name: 'Sélectionner un fichier' })[0]);
    unmount();
    expect(fake.calls('cancel_import')).toEqual([]);
    selection.resolve(FILE);
    await waitFor(() => expect(fake.calls('cancel_import')).toEqual([{ userId: 'u-1', token: 'tok-1' }]));
  });

  it('cancels the held stage when closed before the commit, and nothing after it', async () => {
    const fake = backend();
    const { unmount } = render(<ImportWizard entity="employees" onClose={() => undefined} onComplete={() => undefined} />);
    await reachMapping();
    unmount();
    await waitFor(() => expect(fake.calls('cancel_import')).toEqual([{ userId: 'u-1', token: 'tok-1' }]));
  });

  it('calls onComplete with the result before onClose, and ignores Escape during the commit', async () => {
    const commit = deferred<unknown>();
    const fake = backend({ commit_import: () => commit.promise });
    const order: string[] = [];
    const onComplete = vi.fn(() => order.push('complete'));
    const onClose = vi.fn(() => order.push('close'));
    const { unmount } = render(<ImportWizard entity="employees" onClose={onClose} onComplete={onComplete} />);
    await reachMapping();
    await user.click(screen.getByRole('button', { name: 'Valider et afficher l’aperçu' }));
    await user.click(await screen.findByRole('button', { name: 'Continuer' }));
    await user.click(await screen.findByRole('button', { name: 'Démarrer l’import' }));
    expect(await screen.findByText('Enregistrement des lignes…')).toBeInTheDocument();
    await user.keyboard('{Escape}');
    expect(screen.getByRole('button', { name: 'Annuler' })).toBeDisabled();
    expect(onClose).not.toHaveBeenCalled();
    commit.resolve(RESULT);
    await screen.findByText('Import terminé');
    await user.click(within(screen.getByRole('dialog')).getAllByRole('button', { name: 'Fermer' }).at(-1)!);
    expect(order).toEqual(['complete', 'close']);
    expect(onComplete).toHaveBeenCalledWith(RESULT);
    unmount();
    expect(fake.calls('cancel_import')).toEqual([]);
  });

  it('shows an error row with its line, blocks Continuer, and offers the error export', async () => {
    const invalid = {
      rows: [
        {
          row: 3,
          values: { hire_date: '2024-02-30', matricule: 'A-7' },
          action: 'error',
          issues: [{ row: 3, field: 'hire_date', code: 'date' }],
        },
      ],
      total: 1,
      valid: 0,
      warnings: 0,
      errors: 1,
    };
    const fake = backend({ validate_import: () => invalid, export_import_csv: () => true });
    render(<ImportWizard entity="employees" onClose={() => undefined} onComplete={() => undefined} />);
    await reachMapping();
    await user.click(screen.getByRole('button', { name: 'Valider et afficher l’aperçu' }));
    expect(await screen.findByText('Ligne 3 · Date d’embauche: Date invalide (AAAA-MM-JJ ou JJ/MM/AAAA)')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Continuer' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Exporter les erreurs CSV' }));
    await waitFor(() => expect(fake.calls('export_import_csv')).toEqual([{ userId: 'u-1', entity: 'employees', token: 'tok-1' }]));
  });

  it('shows an object failure as the generic text and stays on the step', async () => {
    backend({ configure_import: () => Promise.reject({ code: 'FORBIDDEN' }) });
    render(<ImportWizard entity="employees" onClose={() => undefined} onComplete={() => undefined} />);
    await user.click(screen.getAllByRole('button', { name: 'Sélectionner un fichier' })[0]);
    await user.click(await screen.findByRole('button', { name: 'Continuer' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Une erreur est survenue.');
    expect(screen.getByRole('combobox', { name: 'Feuille à importer' })).toBeInTheDocument();
  });

  it('opens from the employee list, and completion reloads the list with the summary toast', async () => {
    let loads = 0;
    backend({
      list_employees: () => {
        loads += 1;
        return { items: [], total: 0 };
      },
      get_departments_dropdown: () => [],
      get_positions_dropdown: () => [],
    });
    render(<App initialPath="/employees" />);
    await user.click(await screen.findByRole('button', { name: 'Importer' }));
    const dialog = await screen.findByRole('dialog', { name: 'Importer des employés' });
    expect(dialog).toBeInTheDocument();
    await reachMapping();
    await user.click(screen.getByRole('button', { name: 'Valider et afficher l’aperçu' }));
    await user.click(await screen.findByRole('button', { name: 'Continuer' }));
    await user.click(await screen.findByRole('button', { name: 'Démarrer l’import' }));
    await screen.findByText('Import terminé');
    const before = loads;
    await user.click(within(screen.getByRole('dialog')).getAllByRole('button', { name: 'Fermer' }).at(-1)!);
    await waitFor(() => expect(loads).toBeGreaterThan(before));
    expect(await screen.findByText('1 lignes analysées · 1 créées · 0 modifiées · 0 ignorées · 0 erreurs')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});
