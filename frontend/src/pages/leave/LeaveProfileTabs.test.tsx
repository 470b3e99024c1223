import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { employeeProfile } from '../../test/employeeFixtures';
import { installBackend, sessionUser, type Handler } from '../../test/fakeBackend';
import { todayKey } from '../../lib/dateUtils';

const user = userEvent.setup({ delay: null });
const FIRST_LOAD = { timeout: 15_000 };
const YEAR = Number(todayKey().slice(0, 4));

function signedIn(permissions: string[], handlers: Record<string, Handler> = {}) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    get_employee: () => employeeProfile(),
    get_employees_dropdown: () => [{ id: 'e-1', matricule: 'EMP-00001', fullName: 'Élodie Öztürk' }],
    list_leave_types: () => [
      { id: 'lt-annual', code: 'ANNUAL', nameFr: 'Congé annuel', nameAr: 'عطلة سنوية', active: true },
      { id: 'lt-sick', code: 'SICK', nameFr: 'Maladie', nameAr: 'مرض', active: true },
    ],
    ...handlers,
  });
}

async function tabLabels() {
  await screen.findByRole('heading', { name: 'Élodie Öztürk' }, FIRST_LOAD);
  const strip = screen.getByRole('button', { name: 'Identité & Contact' }).parentElement as HTMLElement;
  return within(strip).getAllByRole('button').map((button) => button.textContent?.trim());
}

const entitlement = {
  id: 'en-1',
  employeeId: 'e-1',
  leaveTypeId: 'lt-annual',
  leaveTypeName: 'Congé annuel',
  periodYear: YEAR,
  entitledMinutes: 1080,
  carriedOverMinutes: 0,
  adjustmentMinutes: -60,
  notes: null,
  createdAt: '2025-01-02 10:00:00',
  updatedAt: '2025-01-02 10:00:00',
};
const balance = {
  leaveTypeId: 'lt-annual',
  leaveTypeName: 'Congé annuel',
  periodYear: YEAR,
  entitledMinutes: 1080,
  carriedOverMinutes: 0,
  adjustmentMinutes: -60,
  consumedMinutes: 0,
  availableMinutes: 1020,
};

describe('the leave tabs of the employee profile', () => {
  it.each([
    { permissions: [], count: 6 },
    { permissions: ['absence.read'], count: 7 },
    { permissions: ['leave.read', 'absence.read'], count: 9 },
  ])('with $permissions the strip has $count tabs', async ({ permissions, count }) => {
    signedIn(['employees.view', ...permissions]);
    render(<App initialPath="/employees/e-1" />);
    const labels = await tabLabels();
    expect(labels).toHaveLength(count);
    expect(labels.at(-1)).toBe('Historique');
    if (count === 7) expect(labels.at(-2)).toBe('Absences');
    if (count === 9) expect(labels.slice(5, 8)).toEqual(['Demandes de congé', 'Soldes / Droits', 'Absences']);
  });

  it('each leave panel belongs to the employee: no employee choice, the id in every call', async () => {
    const backend = signedIn(['employees.view', 'leave.read', 'absence.read'], {
      list_absences: () => ({ items: [], total: 0, page: 1, pageSize: 20 }),
      list_leave_requests: () => ({ items: [], total: 0, page: 1, pageSize: 20 }),
      get_employee_leave_balances: () => [],
      get_employee_entitlements: () => [],
    });
    render(<App initialPath="/employees/e-1" />);
    await tabLabels();
    await user.click(screen.getByRole('button', { name: 'Absences' }));
    expect(await screen.findByText('Aucune absence')).toBeInTheDocument();
    expect(new Set(backend.calls('list_absences').map((call) => JSON.stringify(call)))).toEqual(
      new Set([JSON.stringify({ userId: 'u-1', employeeId: 'e-1', page: 1, pageSize: 20 })]),
    );
    await user.click(screen.getByRole('button', { name: 'Soldes / Droits' }));
    expect(await screen.findByText('Aucun solde disponible')).toBeInTheDocument();
    expect(backend.calls('get_employee_leave_balances')).toContainEqual({ userId: 'u-1', employeeId: 'e-1', periodYear: YEAR });
    await user.click(screen.getByRole('button', { name: 'Demandes de congé' }));
    await waitFor(() => expect(backend.calls('list_leave_requests')[0]).toMatchObject({ employeeId: 'e-1' }));
    expect(screen.queryByLabelText('Employé')).not.toBeInTheDocument();
    expect(backend.calls('get_employees_dropdown')).toEqual([]);
  });

  it('balances: the year gates loading and the entitlement button; an entitlement is set and edited', async () => {
    const backend = signedIn(['employees.view', 'leave.read', 'leave.manage_entitlements'], {
      get_employee_leave_balances: () => [balance],
      get_employee_entitlements: () => [entitlement],
      upsert_leave_entitlement: () => 'en-1',
    });
    render(<App initialPath="/employees/e-1" />);
    await tabLabels();
    await user.click(screen.getByRole('button', { name: 'Soldes / Droits' }));
    const card = (await screen.findByText('Disponible')).closest('li') as HTMLElement;
    expect(card).toHaveTextContent(`Congé annuel · ${YEAR}`);
    expect(card).toHaveTextContent('17 h 00');
    expect(card).toHaveTextContent('−1 h 00');
    expect(screen.getByRole('button', { name: 'Modifier · Congé annuel' })).toBeInTheDocument();

    const year = screen.getByLabelText('Année');
    for (const value of ['0', '10000']) {
      await user.clear(year);
      await user.type(year, value);
      expect(screen.queryByRole('button', { name: 'Définir les droits' })).not.toBeInTheDocument();
      expect(screen.queryByText('Disponible')).not.toBeInTheDocument();
    }
    await user.clear(year);
    expect(year).toHaveValue(null);
    await user.type(year, String(YEAR));

    // A new entitlement of 18 hours for the sick leave.
    await user.click(await screen.findByRole('button', { name: 'Définir les droits' }));
    let dialog = await screen.findByRole('dialog', { name: 'Définir les droits' });
    expect(dialog).toHaveTextContent(`Droits pour ${YEAR}.`);
    await user.selectOptions(await within(dialog).findByLabelText('Type de congé'), 'lt-sick');
    const hours = within(dialog).getByLabelText('Droits — Heures');
    await user.clear(hours);
    await user.type(hours, '18');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(backend.calls('upsert_leave_entitlement')).toEqual([
      {
        userId: 'u-1',
        input: {
          employeeId: 'e-1',
          leaveTypeId: 'lt-sick',
          periodYear: YEAR,
          entitledMinutes: 1080,
          carriedOverMinutes: 0,
          adjustmentMinutes: 0,
          notes: '',
        },
      },
    ]);

    // Editing keeps the type and starts from the stored values.
    await user.click(screen.getByRole('button', { name: 'Modifier · Congé annuel' }));
    dialog = await screen.findByRole('dialog', { name: 'Définir les droits' });
    expect(within(dialog).queryByLabelText('Type de congé')).not.toBeInTheDocument();
    expect(dialog).toHaveTextContent('Congé annuel');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(backend.calls('upsert_leave_entitlement')).toHaveLength(2));
    expect(backend.calls('upsert_leave_entitlement')[1]).toMatchObject({
      input: { leaveTypeId: 'lt-annual', entitledMinutes: 1080, adjustmentMinutes: -60 },
    });
  });
});
