import { describe, expect, it } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { todayKey } from '../../lib/dateUtils';

const user = userEvent.setup({ delay: null });
const FIRST_LOAD = { timeout: 15_000 };
const MONTH = todayKey().slice(0, 7);

const record = (id: string, employeeId: string, employeeName: string, minutes: number, status: string) => ({
  id,
  employeeId,
  employeeName,
  departmentId: 'd-1',
  date: `${MONTH}-05`,
  minutes,
  reason: 'Clôture',
  status,
});

const RECORDS = [
  record('o-1', 'e-1', 'Bennani Amal', 90, 'APPROVED'),
  record('o-2', 'e-2', 'Chraibi Badr', 45, 'APPROVED'),
  record('o-3', 'e-1', 'Bennani Amal', 30, 'PENDING'),
];

function signedIn(permissions: string[], handlers: Record<string, Handler> = {}) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    get_employees_dropdown: () => [
      { id: 'e-1', matricule: 'EMP-00001', fullName: 'Amal Bennani' },
      { id: 'e-2', matricule: 'EMP-00002', fullName: 'Badr Chraibi' },
    ],
    get_departments_dropdown: () => [['d-1', 'Finance']],
    list_overtime: () => RECORDS,
    save_overtime: () => null,
    ...handlers,
  });
}

const ALL = ['overtime.view', 'overtime.manage', 'overtime.approve'];
const totalLine = () => screen.getByText(/Total approuvé du mois/);

describe('overtime page', () => {
  it('lists the month, totals the approved minutes and filters by employee in the page', async () => {
    const backend = signedIn(ALL);
    render(<App initialPath="/overtime" />);
    const table = await screen.findByRole('region', { name: 'Heures supplémentaires' }, FIRST_LOAD);
    expect(within(table).getAllByRole('row')).toHaveLength(4);
    expect(backend.calls('list_overtime')[0]).toEqual({ userId: 'u-1', month: MONTH, departmentId: null });
    expect(totalLine()).toHaveTextContent('2 h 15');
    expect(within(table).getByText('En attente')).toBeInTheDocument();

    await user.selectOptions(screen.getByRole('combobox', { name: 'Employés' }), 'e-1');
    expect(totalLine()).toHaveTextContent('1 h 30');
    expect(within(table).getAllByRole('row')).toHaveLength(3);
    // One value is both the list filter and the form's employee.
    expect(screen.getByRole('combobox', { name: 'Employé' })).toHaveValue('e-1');
    const calls = backend.calls('list_overtime').length;
    await user.selectOptions(screen.getByRole('combobox', { name: 'Départements' }), 'd-1');
    await waitFor(() => expect(backend.calls('list_overtime')).toHaveLength(calls + 1));
    expect(backend.calls('list_overtime').at(-1)).toEqual({ userId: 'u-1', month: MONTH, departmentId: 'd-1' });
    await user.click(screen.getByRole('button', { name: 'Réinitialiser les filtres' }));
    expect(screen.getByRole('combobox', { name: 'Départements' })).toHaveValue('');
    expect(screen.getByRole('combobox', { name: 'Employés' })).toHaveValue('');
  });

  it('declares a pending record, refusing a duration out of range without a call', async () => {
    const backend = signedIn(ALL);
    render(<App initialPath="/overtime" />);
    const save = await screen.findByRole('button', { name: 'Enregistrer' }, FIRST_LOAD);
    expect(save).toBeDisabled();
    await user.selectOptions(screen.getByRole('combobox', { name: 'Employé' }), 'e-2');
    const hours = screen.getByRole('spinbutton', { name: 'Durée — Heures' });
    const minutes = screen.getByRole('spinbutton', { name: 'Durée — Minutes' });
    await user.clear(hours);
    await user.type(hours, '0');
    await user.clear(minutes);
    await user.type(minutes, '0');
    expect(screen.getByText('Durée hors limites.')).toBeInTheDocument();
    await user.click(save);
    expect(backend.calls('save_overtime')).toHaveLength(0);

    await user.clear(hours);
    await user.type(hours, '1');
    await user.clear(minutes);
    await user.type(minutes, '30');
    expect(screen.queryByText('Durée hors limites.')).not.toBeInTheDocument();
    await user.type(screen.getByRole('textbox', { name: /Motif/ }), 'Inventaire');
    const lists = backend.calls('list_overtime').length;
    await user.click(save);
    expect(await screen.findByText('Heures supplémentaires enregistrées.')).toBeInTheDocument();
    expect(backend.calls('save_overtime')).toEqual([
      { userId: 'u-1', input: { employeeId: 'e-2', date: todayKey(), minutes: 90, reason: 'Inventaire', status: 'PENDING' } },
    ]);
    expect(screen.getByRole('textbox', { name: /Motif/ })).toHaveValue('');
    await waitFor(() => expect(backend.calls('list_overtime')).toHaveLength(lists + 1));
  });

  it('approves at once and rejects after a confirmation', async () => {
    const backend = signedIn(ALL);
    render(<App initialPath="/overtime" />);
    await user.click(await screen.findByRole('button', { name: 'Approuver' }, FIRST_LOAD));
    await waitFor(() => expect(backend.calls('save_overtime')).toHaveLength(1));
    expect(backend.calls('save_overtime')[0]).toEqual({
      userId: 'u-1',
      input: { id: 'o-3', employeeId: 'e-1', date: `${MONTH}-05`, minutes: 30, reason: 'Clôture', status: 'APPROVED' },
    });

    await user.click(screen.getByRole('button', { name: 'Actions — Bennani Amal' }));
    await user.click(await screen.findByRole('menuitem', { name: 'Rejeter' }));
    const confirm = screen.getByRole('dialog', { name: 'Confirmer l’action pour Bennani Amal' });
    expect(confirm).toHaveTextContent('Rejeter les heures supplémentaires de Bennani Amal —');
    expect(confirm).toHaveTextContent('— 0 h 30 ?');
    expect(backend.calls('save_overtime')).toHaveLength(1);
    await user.click(within(confirm).getByRole('button', { name: 'Rejeter' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(backend.calls('save_overtime').at(-1)).toMatchObject({ input: { id: 'o-3', status: 'REJECTED' } });
  });

  it.each([
    ['FORBIDDEN', { code: 'FORBIDDEN' }, 'Accès non autorisé.'],
    ['VALIDATION', { code: 'VALIDATION' }, 'Une erreur est survenue.'],
    ['INACTIVE_EMPLOYEE', { code: 'INACTIVE_EMPLOYEE' }, 'Une erreur est survenue.'],
  ])('shows a %s refusal of a decision and keeps the row', async (_code, error, shown) => {
    signedIn(['overtime.view', 'overtime.approve'], { save_overtime: refuse(error) });
    render(<App initialPath="/overtime" />);
    await user.click(await screen.findByRole('button', { name: 'Approuver' }, FIRST_LOAD));
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(screen.queryByRole('heading', { name: 'Nouvelle heure supplémentaire' })).not.toBeInTheDocument();
  });

  it('offers no decision without the approve right, and reloads when the language changes', async () => {
    const backend = signedIn(['overtime.view']);
    render(<App initialPath="/overtime" />);
    await screen.findByRole('region', { name: 'Heures supplémentaires' }, FIRST_LOAD);
    expect(screen.queryByRole('button', { name: 'Approuver' })).not.toBeInTheDocument();
    const calls = backend.calls('list_overtime').length;
    const { i18n } = await import('../../app/i18n');
    await act(async () => {
      await i18n.changeLanguage('ar');
    });
    await waitFor(() => expect(backend.calls('list_overtime').length).toBeGreaterThan(calls));
  });

  it('shows a list failure with a retry', async () => {
    let fail = true;
    const backend = signedIn(ALL, {
      list_overtime: () => {
        if (fail) throw { code: 'DATABASE' };
        return RECORDS;
      },
    });
    render(<App initialPath="/overtime" />);
    expect(await screen.findByText('Une erreur est survenue.', {}, FIRST_LOAD)).toBeInTheDocument();
    fail = false;
    await user.click(screen.getByRole('button', { name: 'Réessayer' }));
    await waitFor(() => expect(screen.getAllByText('Bennani Amal').length).toBeGreaterThan(0));
    expect(backend.calls('list_overtime').length).toBeGreaterThanOrEqual(2);
  });
});
