import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { employeeProfile } from '../../test/employeeFixtures';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { initials } from './EmployeeProfilePage';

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

describe('employee profile page', () => {
  it.each([
    ['Élodie', 'Öztürk', 'ÉÖ'],
    ['  amine', 'Berrada', 'aB'],
    ['Zineb', '', 'Z'],
  ])('initials of %s %s are %s', (first, last, expected) => {
    expect(initials(first, last)).toBe(expected);
  });

  it('shows the identity card, the own tabs in order, and the initials without a photo', async () => {
    const backend = signedIn(['employees.view'], { get_employee: () => profile() });
    render(<App initialPath="/employees/e-1" />);
    expect(await screen.findByRole('heading', { name: 'Élodie Öztürk' }, FIRST_LOAD)).toBeInTheDocument();
    expect(screen.getByTestId('employee-initials')).toHaveTextContent('ÉÖ');
    expect(backend.calls('get_display_image')).toEqual([]);
    for (const name of ['Poste & Affectation', 'Historique']) {
      expect(screen.getByRole('button', { name })).toHaveAttribute('aria-pressed', 'false');
    }
    expect(screen.getByRole('button', { name: 'Identité & Contact' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByText('Féminin')).toBeInTheDocument();
    // Without employees.edit there is neither edit button nor status menu.
    expect(screen.queryByRole('button', { name: 'Modifier' })).not.toBeInTheDocument();
  });

  it('changes the status after confirmation and reloads the employee', async () => {
    let status = 'active';
    const backend = signedIn(['employees.view', 'employees.edit', 'employees.archive'], {
      get_employee: () => profile({ status }),
      update_employee_status: (args) => {
        status = String(args.status);
        return null;
      },
    });
    render(<App initialPath="/employees/e-1" />);
    await user.click(await screen.findByRole('button', { name: 'Actions · Élodie Öztürk' }));
    const menu = await screen.findByRole('menu');
    expect(within(menu).getAllByRole('menuitem').map((item) => item.textContent)).toEqual([
      'Suspendu',
      'Fin de contrat',
      'Archivé',
    ]);
    await user.click(within(menu).getByRole('menuitem', { name: 'Archivé' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('Élodie Öztürk · EMP-00001 → Archivé');
    const loads = backend.calls('get_employee').length;
    await user.click(within(dialog).getByRole('button', { name: 'Confirmer' }));
    expect(await screen.findByText('Statut mis à jour.')).toBeInTheDocument();
    expect(backend.calls('update_employee_status')).toEqual([{ userId: 'u-1', id: 'e-1', status: 'archived' }]);
    await waitFor(() => expect(backend.calls('get_employee').length).toBeGreaterThan(loads));
    // The badge follows the reloaded status; the menu no longer offers it.
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await user.click(screen.getByRole('button', { name: 'Actions · Élodie Öztürk' }));
    expect(within(await screen.findByRole('menu')).getAllByRole('menuitem').map((item) => item.textContent)).toEqual([
      'Actif',
      'Suspendu',
      'Fin de contrat',
    ]);
  });

  it('an unknown employee leads to the not-found view', async () => {
    signedIn(['employees.view'], { get_employee: refuse('Employé non trouvé.') });
    render(<App initialPath="/employees/nope" />);
    expect(await screen.findByRole('heading', { name: 'Employé introuvable' })).toBeInTheDocument();
    expect(screen.getByText('Cet élément est introuvable. Actualisez la liste.')).toBeInTheDocument();
  });

  it('the history tab lists entries newest first, with fallbacks, and retries after a failure', async () => {
    let fail = true;
    signedIn(['employees.view'], {
      get_employee: () => profile(),
      get_employee_history: () => {
        if (fail) throw 'Impossible de terminer cette opération.';
        return [
          { id: 'h-2', employeeId: 'e-1', action: 'updated', description: null, userId: null, userName: null, createdAt: '2025-01-02 09:00:00' },
          {
            id: 'h-1',
            employeeId: 'e-1',
            action: 'CREATED',
            description: 'Création du profil employé',
            userId: 'u-1',
            userName: 'Salma Idrissi',
            createdAt: '2025-01-01 09:00:00',
          },
        ];
      },
    });
    render(<App initialPath="/employees/e-1" />);
    await user.click(await screen.findByRole('button', { name: 'Historique' }));
    const retry = await screen.findByRole('button', { name: 'Réessayer' });
    expect(screen.getByText('Une erreur est survenue.')).toBeInTheDocument();
    fail = false;
    await user.click(retry);
    const timeline = await screen.findByRole('list', { name: 'Journal des Événements & Traçabilité' });
    const items = within(timeline).getAllByRole('listitem');
    expect(items[0]).toHaveTextContent('UPDATED');
    expect(items[0]).toHaveTextContent('Action effectuée');
    expect(items[0]).not.toHaveTextContent('Par');
    expect(items[1]).toHaveTextContent('Par : Salma Idrissi');
  });
});
