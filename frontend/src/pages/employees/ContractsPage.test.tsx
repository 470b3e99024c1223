import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { todayKey } from '../../lib/dateUtils';
import { deferred, installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { doubleClick } from '../../test/doubleClick';
import { settle } from '../../test/settle';
import { archiveMessage, contractsFiltered, formatContractSalary } from './ContractsPage';
import { CONTRACT_STATUSES } from './contractService';

const user = userEvent.setup({ delay: null });
// The first render of a file also loads the page's module, which a busy machine makes slow.
const FIRST_LOAD = { timeout: 15_000 };
const ALL_RIGHTS = ['contracts.view', 'contracts.create', 'contracts.edit', 'contracts.archive'];

function contract(id: string, overrides: Record<string, unknown> = {}) {
  return {
    id,
    reference: `CTR-2025-0000${id}`,
    employeeId: 'e-1',
    employeeName: 'Youssef Benali',
    employeeMatricule: 'EMP-00001',
    contractType: 'CDI',
    startDate: '2025-03-01',
    endDate: null,
    baseSalary: null,
    status: 'active',
    notes: null,
    createdAt: '2025-03-01 10:00:00',
    updatedAt: '2025-03-01 10:00:00',
    ...overrides,
  };
}

function signedIn(permissions: string[], handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    get_employees_dropdown: () => [{ id: 'e-1', matricule: 'EMP-00001', fullName: 'Youssef Benali' }],
    ...handlers,
  });
}

describe('contract page helpers', () => {
  it.each([
    { search: '', type: '', status: 'active', filtered: false },
    { search: '', type: '', status: '', filtered: true },
    { search: ' ', type: '', status: 'active', filtered: true },
    { search: '', type: 'CDD', status: 'active', filtered: true },
    { search: '', type: '', status: 'expired', filtered: true },
  ])('filtered($search, $type, $status) is $filtered', ({ search, type, status, filtered }) => {
    expect(contractsFiltered(search, type, status)).toBe(filtered);
  });

  it('formats salaries, isolates the reference and offers only the stored statuses', () => {
    expect(formatContractSalary(null, 'fr-MA')).toBe('—');
    expect(formatContractSalary(0, 'fr-MA')).toBe('—');
    expect(formatContractSalary(7250.5, 'ar-MA')).toMatch(/^7.?250[.,]50 MAD$/);
    expect(archiveMessage('Sûr ?', contract('1', { employeeName: null }))).toBe('Sûr ? ·  · \u2066CTR-2025-00001\u2069');
    expect([...CONTRACT_STATUSES]).toEqual(['active', 'expired', 'terminated', 'archived']);
  });
});

describe('contracts page', () => {
  it('first visit lists active contracts; "Tous les statuts" is a filter with its own empty state', async () => {
    const backend = signedIn(ALL_RIGHTS, {
      list_contracts: (args) =>
        args.status === 'active'
          ? { items: [contract('1', { contractType: 'STAGE', endDate: '2025-08-31' })], total: 1 }
          : { items: [], total: 0 },
    });
    render(<App initialPath="/contracts" />);
    const table = await screen.findByRole('table', {}, FIRST_LOAD);
    expect(backend.calls('list_contracts')[0]).toEqual({
      userId: 'u-1',
      search: null,
      employeeId: null,
      contractType: null,
      status: 'active',
      page: 1,
      pageSize: 20,
    });
    const row = within(table).getAllByRole('row')[1];
    expect(row).toHaveTextContent('CTR-2025-00001');
    expect(row).toHaveTextContent('Stage');
    expect(row).not.toHaveTextContent('Indéterminée');
    // The status lists offer the four stored statuses, labelled like the badge.
    const statusFilter = screen.getByRole('combobox', { name: 'Statut' });
    expect(within(statusFilter).getAllByRole('option').map((option) => option.textContent)).toEqual([
      'Tous les statuts',
      'Actif',
      'Expiré',
      'Fin de contrat',
      'Archivé',
    ]);
    expect(screen.queryByRole('button', { name: 'Réinitialiser les filtres' })).not.toBeInTheDocument();
    await user.selectOptions(statusFilter, '');
    await waitFor(() => expect(backend.calls('list_contracts').at(-1)).toMatchObject({ status: null, page: 1 }));
    expect(await screen.findByText('Aucun résultat pour les filtres appliqués.')).toBeInTheDocument();
    expect(screen.queryByText('Créer le premier contrat')).not.toBeInTheDocument();
    await user.click(screen.getAllByRole('button', { name: 'Réinitialiser les filtres' })[0]);
    await waitFor(() => expect(backend.calls('list_contracts').at(-1)).toMatchObject({ status: 'active' }));
  });

  it('creates a contract dated today, disabled while saving, and lists again', async () => {
    const saving = deferred<unknown>();
    const backend = signedIn([...ALL_RIGHTS, 'salary.view'], {
      list_contracts: () => ({ items: [], total: 0 }),
      create_contract: () => saving.promise,
    });
    render(<App initialPath="/contracts" />);
    await user.click(await screen.findByRole('button', { name: 'Créer le premier contrat' }, FIRST_LOAD));
    const dialog = await screen.findByRole('dialog', { name: 'Nouveau contrat de travail' });
    expect(within(dialog).getByLabelText(/Date de début/)).toHaveValue(todayKey());
    expect(within(dialog).getByRole('combobox', { name: /Statut/ })).toHaveValue('active');
    await waitFor(() => expect(within(dialog).getByRole('option', { name: 'Youssef Benali (EMP-00001)' })).toBeInTheDocument());
    await user.selectOptions(within(dialog).getByRole('combobox', { name: /Employé/ }), 'e-1');
    await user.selectOptions(within(dialog).getByRole('combobox', { name: /Type de contrat/ }), 'CDD');
    await user.type(within(dialog).getByLabelText(/Date de fin/), '2025-12-31');
    await user.type(within(dialog).getByLabelText(/Salaire de base/), '7250.5');
    await user.type(within(dialog).getByLabelText(/Remarques/), '  essai ');
    await user.click(within(dialog).getByRole('button', { name: 'Créer' }));
    const busy = await within(dialog).findByRole('button', { name: /Enregistrement…/ });
    expect(busy).toBeDisabled();
    expect(within(dialog).getByRole('button', { name: 'Annuler' })).toBeDisabled();
    expect(backend.calls('create_contract')).toEqual([
      {
        userId: 'u-1',
        input: {
          employeeId: 'e-1',
          contractType: 'CDD',
          startDate: todayKey(),
          endDate: '2025-12-31',
          baseSalary: 7250.5,
          status: 'active',
          notes: 'essai',
        },
      },
    ]);
    saving.resolve(contract('9'));
    expect(await screen.findByText('Contrat créé avec succès.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(backend.calls('list_contracts').length).toBeGreaterThanOrEqual(2);
  });

  it('without salary.view shows no salary and an edit sends the amount back as null', async () => {
    const backend = signedIn(ALL_RIGHTS, {
      list_contracts: () => ({ items: [contract('1', { status: 'expired', notes: 'x' })], total: 1 }),
      update_contract: () => contract('1'),
    });
    render(<App initialPath="/contracts" />);
    await screen.findByRole('table', {}, FIRST_LOAD);
    expect(screen.queryByRole('columnheader', { name: 'Salaire de base' })).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Modifier' }));
    const dialog = await screen.findByRole('dialog', { name: 'Modifier le contrat' });
    expect(within(dialog).queryByLabelText(/Salaire de base/)).not.toBeInTheDocument();
    expect(within(dialog).queryByRole('combobox', { name: /Employé/ })).not.toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await screen.findByText('Contrat mis à jour avec succès.')).toBeInTheDocument();
    expect(backend.calls('update_contract')).toEqual([
      {
        userId: 'u-1',
        input: {
          id: '1',
          contractType: 'CDI',
          startDate: '2025-03-01',
          endDate: null,
          baseSalary: null,
          status: 'expired',
          notes: 'x',
        },
      },
    ]);
  });

  it('shows refusals in the dialog and keeps it open with the values', async () => {
    signedIn([...ALL_RIGHTS, 'salary.view'], {
      list_contracts: () => ({ items: [contract('1', { baseSalary: 8000 })], total: 1 }),
      update_contract: refuse('Période de contrat invalide.'),
    });
    render(<App initialPath="/contracts" />);
    const table = await screen.findByRole('table', {}, FIRST_LOAD);
    expect(within(table).getAllByRole('row')[1]).toHaveTextContent(/8.?000,00 MAD/);
    await user.click(screen.getByRole('button', { name: 'Modifier' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByLabelText(/Salaire de base/)).toHaveValue(8000);
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Vérifiez les champs obligatoires et les valeurs saisies.');
    expect(within(dialog).getByLabelText(/Salaire de base/)).toHaveValue(8000);
  });

  it('after a refusal, closing the dialog still asks before the typed changes are dropped', async () => {
    signedIn(ALL_RIGHTS, {
      list_contracts: () => ({ items: [contract('1')], total: 1 }),
      update_contract: refuse('Période de contrat invalide.'),
    });
    render(<App initialPath="/contracts" />);
    await screen.findByRole('table', {}, FIRST_LOAD);
    await user.click(screen.getByRole('button', { name: 'Modifier' }));
    const dialog = await screen.findByRole('dialog', { name: 'Modifier le contrat' });
    await user.type(within(dialog).getByLabelText(/Remarques/), 'à revoir');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await within(dialog).findByRole('alert');
    await user.click(within(dialog).getByRole('button', { name: 'Annuler' }));
    expect(await screen.findByText('Quitter et abandonner les modifications ?')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Modifier le contrat' })).toBeInTheDocument();
  });

  it('archives after a confirmation naming the isolated reference; archived rows offer no archive', async () => {
    const backend = signedIn(ALL_RIGHTS, {
      list_contracts: () => ({ items: [contract('1'), contract('2', { status: 'archived' })], total: 2 }),
      archive_contract: () => null,
    });
    render(<App initialPath="/contracts" />);
    await screen.findByRole('table', {}, FIRST_LOAD);
    expect(screen.queryByRole('button', { name: 'Actions — CTR-2025-00002' })).not.toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'Modifier' })).toHaveLength(2);
    await user.click(screen.getByRole('button', { name: 'Actions — CTR-2025-00001' }));
    await user.click(await screen.findByRole('menuitem', { name: 'Archiver' }));
    const confirm = await screen.findByRole('dialog', { name: 'Archiver le contrat' });
    expect(confirm).toHaveTextContent('· Youssef Benali · \u2066CTR-2025-00001\u2069');
    await user.click(within(confirm).getByRole('button', { name: 'Archiver' }));
    expect(await screen.findByText('Contrat archivé.')).toBeInTheDocument();
    expect(backend.calls('archive_contract')).toEqual([{ userId: 'u-1', id: '1' }]);
  });

  it('a double click on the confirmation archives once', async () => {
    const backend = signedIn(ALL_RIGHTS, {
      list_contracts: () => ({ items: [contract('1')], total: 1 }),
      archive_contract: () => null,
    });
    render(<App initialPath="/contracts" />);
    await user.click(await screen.findByRole('button', { name: 'Actions — CTR-2025-00001' }, FIRST_LOAD));
    await user.click(await screen.findByRole('menuitem', { name: 'Archiver' }));
    const confirm = await screen.findByRole('dialog', { name: 'Archiver le contrat' });
    await doubleClick(within(confirm).getByRole('button', { name: 'Archiver' }));
    expect(await screen.findByText('Contrat archivé.')).toBeInTheDocument();
    await settle();
    expect(backend.calls('archive_contract')).toEqual([{ userId: 'u-1', id: '1' }]);
  });
});
