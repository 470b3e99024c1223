import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { employeeProfile } from '../../test/employeeFixtures';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { formatTabSalary } from './ContractsTab';

const user = userEvent.setup({ delay: null });
// The first render of a file also loads the page's module, which a busy machine makes slow.
const FIRST_LOAD = { timeout: 15_000 };

const profile = employeeProfile;

function signedIn(permissions: string[], handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    ...handlers,
  });
}

function contract(id: string, overrides: Record<string, unknown> = {}) {
  return {
    id,
    reference: `CTR-2025-0000${id}`,
    employeeId: 'e-1',
    employeeName: 'Élodie Öztürk',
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

async function openContractsTab() {
  render(<App initialPath="/employees/e-1" />);
  const tabs = await screen.findAllByRole('button', { name: /Contrats|Poste & Affectation/ }, FIRST_LOAD);
  expect(tabs.map((tab) => tab.textContent)).toEqual(['Poste & Affectation', 'Contrats']);
  await user.click(tabs[1]);
}

describe('employee contracts tab', () => {
  it('formats the amount in French with two decimals', () => {
    expect(formatTabSalary(8500)).toMatch(/^8\s?500,00 MAD$/);
    expect(formatTabSalary(0)).toBe('—');
    expect(formatTabSalary(null)).toBe('—');
  });

  it('lists the employee\'s contracts of every status, 50 at most, without salary for a user without salary.view', async () => {
    const backend = signedIn(['employees.view', 'contracts.view'], {
      get_employee: () => profile(),
      list_contracts: () => ({
        items: [
          contract('3', { status: 'archived', endDate: '2025-12-31', notes: 'ligne 1\nligne 2', baseSalary: 9000 }),
          contract('2', { status: 'expired' }),
          contract('1', { status: 'terminated', contractType: 'STAGE' }),
        ],
        total: 3,
      }),
    });
    await openContractsTab();
    const table = await screen.findByRole('table');
    // Every load (the development build mounts twice) asks for the employee's first 50, all statuses.
    for (const args of backend.calls('list_contracts')) {
      expect(args).toEqual({ userId: 'u-1', search: null, employeeId: 'e-1', contractType: null, status: null, page: 1, pageSize: 50 });
    }
    const rows = within(table).getAllByRole('row');
    expect(rows.map((row) => row.textContent?.includes('CTR-2025-0000') ? row.textContent.slice(0, 14) : '')).toEqual([
      '',
      'CTR-2025-00003',
      'CTR-2025-00002',
      'CTR-2025-00001',
    ]);
    expect(rows[1]).toHaveTextContent('Archivé');
    expect(rows[2]).toHaveTextContent('Expiré');
    expect(rows[3]).toHaveTextContent('Fin de contrat');
    expect(rows[3]).toHaveTextContent('STAGE');
    expect(rows[2]).toHaveTextContent('Indéterminée');
    expect(screen.queryByRole('columnheader', { name: 'Salaire de base' })).not.toBeInTheDocument();
    expect(table).not.toHaveTextContent('9');
    expect(screen.queryByRole('button', { name: 'Nouveau contrat' })).not.toBeInTheDocument();
  });

  it('keeps typed values after a confirmed cancel, and starts afresh after a creation', async () => {
    const backend = signedIn(['employees.view', 'contracts.view', 'contracts.create', 'salary.view'], {
      get_employee: () => profile(),
      list_contracts: () => ({ items: [], total: 0 }),
      create_contract: () => contract('1'),
    });
    await openContractsTab();
    expect(await screen.findByText('Aucun contrat trouvé')).toBeInTheDocument();
    const loadsBefore = backend.calls('list_contracts').length;
    await user.click(screen.getByRole('button', { name: 'Nouveau contrat' }));
    let dialog = await screen.findByRole('dialog', { name: 'Nouveau contrat de travail' });
    expect(within(dialog).getByLabelText(/Date de début/)).toHaveValue('');
    await user.selectOptions(within(dialog).getByRole('combobox', { name: /Type de contrat/ }), 'ANAPEC');
    await user.type(within(dialog).getByLabelText(/Date de début/), '2025-04-01');
    await user.type(within(dialog).getByLabelText(/Salaire de base/), '8500');
    await user.click(within(dialog).getByRole('button', { name: 'Annuler' }));
    const question = await screen.findByText('Quitter et abandonner les modifications ?');
    await user.click(within(question.closest('[role="dialog"]') as HTMLElement).getByRole('button', { name: 'Quitter' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Nouveau contrat de travail' })).not.toBeInTheDocument());

    await user.click(screen.getByRole('button', { name: 'Nouveau contrat' }));
    dialog = await screen.findByRole('dialog', { name: 'Nouveau contrat de travail' });
    expect(within(dialog).getByRole('combobox', { name: /Type de contrat/ })).toHaveValue('ANAPEC');
    expect(within(dialog).getByLabelText(/Date de début/)).toHaveValue('2025-04-01');
    // Reopened unchanged: closing asks nothing.
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await user.click(screen.getByRole('button', { name: 'Nouveau contrat' }));
    dialog = await screen.findByRole('dialog', { name: 'Nouveau contrat de travail' });
    await user.click(within(dialog).getByRole('button', { name: 'Créer' }));
    expect(await screen.findByText('Contrat créé avec succès.')).toBeInTheDocument();
    expect(backend.calls('create_contract')).toEqual([
      {
        userId: 'u-1',
        input: {
          employeeId: 'e-1',
          contractType: 'ANAPEC',
          startDate: '2025-04-01',
          endDate: null,
          baseSalary: 8500,
          notes: null,
          status: 'active',
        },
      },
    ]);
    await waitFor(() => expect(backend.calls('list_contracts')).toHaveLength(loadsBefore + 1));
    await user.click(screen.getByRole('button', { name: 'Nouveau contrat' }));
    dialog = await screen.findByRole('dialog', { name: 'Nouveau contrat de travail' });
    expect(within(dialog).getByRole('combobox', { name: /Type de contrat/ })).toHaveValue('CDI');
    expect(within(dialog).getByLabelText(/Date de début/)).toHaveValue('');
  });

  it('shows a refusal in the dialog and keeps it open', async () => {
    signedIn(['employees.view', 'contracts.view', 'contracts.create'], {
      get_employee: () => profile(),
      list_contracts: () => ({ items: [], total: 0 }),
      create_contract: refuse('Accès salarial non autorisé.'),
    });
    await openContractsTab();
    await user.click(await screen.findByRole('button', { name: 'Nouveau contrat' }));
    const dialog = await screen.findByRole('dialog', { name: 'Nouveau contrat de travail' });
    expect(within(dialog).queryByLabelText(/Salaire de base/)).not.toBeInTheDocument();
    await user.type(within(dialog).getByLabelText(/Date de début/), '2025-04-01');
    await user.click(within(dialog).getByRole('button', { name: 'Créer' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Accès non autorisé.');
    expect(within(dialog).getByLabelText(/Date de début/)).toHaveValue('2025-04-01');
  });

  it('after a refusal closing asks nothing until the values change again', async () => {
    signedIn(['employees.view', 'contracts.view', 'contracts.create'], {
      get_employee: () => profile(),
      list_contracts: () => ({ items: [], total: 0 }),
      create_contract: refuse('Accès salarial non autorisé.'),
    });
    await openContractsTab();
    await user.click(await screen.findByRole('button', { name: 'Nouveau contrat' }));
    let dialog = await screen.findByRole('dialog', { name: 'Nouveau contrat de travail' });
    await user.type(within(dialog).getByLabelText(/Date de début/), '2025-04-01');
    await user.click(within(dialog).getByRole('button', { name: 'Créer' }));
    await within(dialog).findByRole('alert');
    await user.click(within(dialog).getByRole('button', { name: 'Annuler' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Nouveau contrat de travail' })).not.toBeInTheDocument());
    expect(screen.queryByText('Quitter et abandonner les modifications ?')).not.toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Nouveau contrat' }));
    dialog = await screen.findByRole('dialog', { name: 'Nouveau contrat de travail' });
    expect(within(dialog).getByLabelText(/Date de début/)).toHaveValue('2025-04-01');
    await user.type(within(dialog).getByLabelText(/Remarques/), 'essai');
    await user.click(within(dialog).getByRole('button', { name: 'Annuler' }));
    expect(await screen.findByText('Quitter et abandonner les modifications ?')).toBeInTheDocument();
  });
});
