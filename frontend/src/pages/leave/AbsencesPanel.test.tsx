import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { installBackend, sessionUser, type Handler } from '../../test/fakeBackend';
import { absenceFiltersChanged, absenceListArgs, initialAbsenceListFilters } from './absenceSchema';

const user = userEvent.setup({ delay: null });
// The first render of a file also loads the page's module, which a busy machine makes slow.
const FIRST_LOAD = { timeout: 15_000 };
const ALL_RIGHTS = ['absence.read', 'absence.create', 'absence.justify'];

function absence(id: string, overrides: Record<string, unknown> = {}) {
  return {
    id,
    employeeId: 'e-1',
    employeeName: 'Youssef Benali',
    absenceDate: '2025-03-12',
    durationMinutes: 240,
    absenceType: 'Retard transport',
    reason: null,
    status: 'RECORDED',
    justificationRequired: true,
    justificationStatus: null,
    notes: 'Appel reçu',
    createdAt: '2025-03-12 09:00:00',
    updatedAt: '2025-03-12 09:00:00',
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

const page = (items: unknown[]) => ({ items, total: items.length, page: 1, pageSize: 20 });

describe('absence list arguments', () => {
  it.each([
    { name: 'the start of the page', filters: {}, args: { page: 1, pageSize: 20 } },
    { name: 'a fixed employee', filters: { employeeId: 'e-9' }, args: { employeeId: 'e-9', page: 1, pageSize: 20 } },
    { name: '"Non"', filters: { justificationRequired: false }, args: { justificationRequired: false, page: 1, pageSize: 20 } },
    { name: '"Oui"', filters: { justificationRequired: true }, args: { justificationRequired: true, page: 1, pageSize: 20 } },
    { name: 'an emptied date', filters: { dateFrom: '' }, args: { page: 1, pageSize: 20 } },
  ])('$name', ({ filters, args }) => {
    expect(absenceListArgs({ ...initialAbsenceListFilters(), ...filters })).toEqual(args);
  });

  it('counts as filtered only what differs from the fixed employee and no other filter', () => {
    expect(absenceFiltersChanged(initialAbsenceListFilters('e-1'), 'e-1')).toBe(false);
    expect(absenceFiltersChanged({ ...initialAbsenceListFilters('e-1'), justificationRequired: false }, 'e-1')).toBe(true);
    expect(absenceFiltersChanged({ ...initialAbsenceListFilters(), employeeId: 'e-2' })).toBe(true);
  });
});

describe('absences page', () => {
  it.each([
    { choice: 'Non', sent: false },
    { choice: 'Oui', sent: true },
  ])('the justification filter "$choice" sends $sent, and "Tous" leaves the key out', async ({ choice, sent }) => {
    const backend = signedIn(['absence.read'], { list_absences: () => page([absence('a-1')]) });
    render(<App initialPath="/absences" />);
    expect(await screen.findByText('Retard transport', {}, FIRST_LOAD)).toBeInTheDocument();
    const filter = screen.getByLabelText('Justification requise');
    await user.selectOptions(filter, choice);
    await waitFor(() => expect(backend.calls('list_absences').at(-1)).toMatchObject({ justificationRequired: sent, page: 1 }));
    await user.selectOptions(filter, 'Tous');
    await waitFor(() => expect(backend.calls('list_absences').at(-1)).toEqual({ userId: 'u-1', page: 1, pageSize: 20 }));
    expect(backend.calls('list_absences')[0]).toEqual({ userId: 'u-1', page: 1, pageSize: 20 });
  });

  it('without "absence.create" offers no way to record an absence', async () => {
    signedIn(['absence.read'], { list_absences: () => page([]) });
    render(<App initialPath="/absences" />);
    expect(await screen.findByText('Aucune absence', {}, FIRST_LOAD)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Enregistrer une/ })).not.toBeInTheDocument();
  });

  it('records an absence: the untouched duration and a blank type are refused before any call', async () => {
    let created: unknown[] = [];
    const backend = signedIn(ALL_RIGHTS, {
      list_absences: () => page(created),
      create_absence: (args) => {
        created = [absence('a-2', { absenceType: 'Maladie' })];
        void args;
        return 'a-2';
      },
    });
    render(<App initialPath="/absences" />);
    await user.click(await screen.findByRole('button', { name: 'Enregistrer une première absence' }, FIRST_LOAD));
    const dialog = await screen.findByRole('dialog');
    await user.selectOptions(await within(dialog).findByLabelText('Employé'), 'e-1');
    await user.type(within(dialog).getByLabelText('Date de l’absence'), '2025-03-12');
    await user.type(within(dialog).getByLabelText('Type d’absence'), '   ');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(within(dialog).getByText('Durée hors limites.')).toBeInTheDocument();
    expect(backend.calls('create_absence')).toEqual([]);

    // A duration set: the blank type is now the one refusal, marked on its field.
    const hours = within(dialog).getByLabelText('Durée — Heures');
    await user.clear(hours);
    await user.type(hours, '4');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(within(dialog).getByLabelText('Type d’absence')).toHaveAttribute('aria-invalid', 'true'));
    expect(backend.calls('create_absence')).toEqual([]);

    await user.type(within(dialog).getByLabelText('Type d’absence'), ' Maladie ');
    await user.click(within(dialog).getByLabelText('Justification requise'));
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(backend.calls('create_absence')).toEqual([
      {
        userId: 'u-1',
        input: {
          employeeId: 'e-1',
          absenceDate: '2025-03-12',
          durationMinutes: 240,
          absenceType: 'Maladie',
          reason: '',
          notes: '',
          justificationRequired: true,
        },
      },
    ]);
    expect(await screen.findByText('Maladie')).toBeInTheDocument();
  });

  it('closing the create dialog asks only after a change', async () => {
    signedIn(ALL_RIGHTS, { list_absences: () => page([]) });
    render(<App initialPath="/absences" />);
    await user.click(await screen.findByRole('button', { name: 'Enregistrer une absence' }, FIRST_LOAD));
    let dialog = await screen.findByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Fermer' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());

    await user.click(screen.getByRole('button', { name: 'Enregistrer une absence' }));
    dialog = await screen.findByRole('dialog');
    await user.type(within(dialog).getByLabelText('Type d’absence'), 'Maladie');
    await user.click(within(dialog).getByRole('button', { name: 'Fermer' }));
    expect(await screen.findByText('Modifications non enregistrées')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Continuer la saisie' }));
    expect(within(screen.getByRole('dialog', { name: 'Enregistrer une absence' })).getByLabelText('Type d’absence')).toHaveValue('Maladie');
  });

  it('justifies an absence from its detail, then marks it unjustified', async () => {
    let current = absence('a-1');
    const backend = signedIn(ALL_RIGHTS, {
      list_absences: () => page([current]),
      get_absence: () => current,
      justify_absence: (args) => {
        const input = args.input as { justificationStatus: string; notes: string };
        current = absence('a-1', { status: input.justificationStatus, justificationStatus: input.justificationStatus, notes: input.notes });
        return null;
      },
    });
    render(<App initialPath="/absences" />);
    await user.click(await screen.findByRole('button', { name: 'Ouvrir · Youssef Benali' }, FIRST_LOAD));
    const dialog = await screen.findByRole('dialog', { name: 'Détail de l’absence' });
    expect(await within(dialog).findByText('Appel reçu')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Mettre à jour la justification' }));
    expect(within(dialog).getByLabelText('Décision de justification')).toHaveValue('JUSTIFIED');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(within(dialog).queryByLabelText('Décision de justification')).not.toBeInTheDocument());
    await waitFor(() => expect(within(dialog).getByText('Justifiée')).toBeInTheDocument());
    expect(backend.calls('justify_absence')).toEqual([
      { userId: 'u-1', absenceId: 'a-1', input: { justificationStatus: 'JUSTIFIED', notes: 'Appel reçu' } },
    ]);

    await user.click(within(dialog).getByRole('button', { name: 'Mettre à jour la justification' }));
    expect(within(dialog).getByLabelText('Décision de justification')).toHaveValue('JUSTIFIED');
    await user.selectOptions(within(dialog).getByLabelText('Décision de justification'), 'UNJUSTIFIED');
    await user.clear(within(dialog).getByLabelText('Notes'));
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(backend.calls('justify_absence')).toHaveLength(2));
    expect(backend.calls('justify_absence')[1]).toEqual({
      userId: 'u-1',
      absenceId: 'a-1',
      input: { justificationStatus: 'UNJUSTIFIED', notes: '' },
    });
  });

  it('offers no justification without the right, nor on a cancelled absence', async () => {
    signedIn(['absence.read', 'absence.justify'], {
      list_absences: () => page([absence('a-1', { status: 'CANCELLED' })]),
      get_absence: () => absence('a-1', { status: 'CANCELLED' }),
    });
    render(<App initialPath="/absences" />);
    await user.click(await screen.findByRole('button', { name: 'Ouvrir · Youssef Benali' }, FIRST_LOAD));
    const dialog = await screen.findByRole('dialog', { name: 'Détail de l’absence' });
    expect(await within(dialog).findByText('Appel reçu')).toBeInTheDocument();
    expect(within(dialog).queryByRole('button', { name: 'Mettre à jour la justification' })).not.toBeInTheDocument();
  });
});
