import { describe, expect, it } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { deferred, installBackend, sessionUser, type Handler } from '../../test/fakeBackend';
import { todayKey } from '../../lib/dateUtils';
import { arabicDurations, inArabic } from '../../test/durations';
import { settle } from '../../test/settle';

const user = userEvent.setup({ delay: null });
// The first render of a file also loads the page's module, which a busy machine makes slow.
const FIRST_LOAD = { timeout: 15_000 };
const ALL_RIGHTS = ['attendance.view', 'attendance.record', 'employees.view', 'departments.view'];

function row(id: string, first: string, last: string, overrides: Record<string, unknown> = {}) {
  return {
    id: `s-${id}`,
    employee_id: id,
    matricule: `EMP-${id}`,
    first_name: first,
    last_name: last,
    photo_path: null,
    department_name: null,
    position_title: null,
    date_key: '2025-06-16',
    schedule_name: null,
    first_check_in: null,
    last_check_out: null,
    expected_minutes: 480,
    worked_minutes: 0,
    late_minutes: 0,
    early_departure_minutes: 0,
    overtime_minutes: 0,
    absence_minutes: 480,
    status: 'ABSENT',
    is_manually_locked: false,
    lock_reason: null,
    ...overrides,
  };
}

const stats = (overrides: Record<string, number> = {}) => ({
  total_employees: 3,
  present_count: 1,
  late_count: 1,
  absent_count: 2,
  rest_or_leave_count: 0,
  attendance_rate: 33.0,
  ...overrides,
});

const DAY = {
  items: [
    row('e1', 'Amal', 'Bennani', { status: 'LATE', first_check_in: '08:50:00', worked_minutes: 460, late_minutes: 20 }),
    row('e2', 'Badr', 'Chraibi'),
    row('e3', 'Chama', 'Daoudi'),
  ],
  stats: stats(),
};

const employee = (id: string, firstName: string, lastName: string, departmentId: string | null) => ({
  id,
  matricule: `EMP-${id}`,
  photoPath: null,
  firstName,
  lastName,
  firstNameAr: null,
  lastNameAr: null,
  cin: null,
  phone: null,
  email: null,
  departmentId,
  departmentName: null,
  positionId: null,
  positionTitle: null,
  hireDate: null,
  status: 'active',
  baseSalary: null,
});

function signedIn(permissions: string[], handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    list_departments: () => ({ items: [{ id: 'd-1', name: 'Finance', description: null, status: 'active', employeeCount: 2 }], total: 1, page: 1, pageSize: 100 }),
    get_departments_dropdown: () => [['d-1', 'Finance']],
    list_employees: () => ({
      items: [employee('e1', 'Amal', 'Bennani', 'd-1'), employee('e2', 'Badr', 'Chraibi', 'd-1'), employee('e3', 'Chama', 'Daoudi', null)],
      total: 3,
    }),
    get_daily_attendance: () => DAY,
    ...handlers,
  });
}

describe('daily attendance page', () => {
  it('opens the address day with the counters and moves day by day', async () => {
    const backend = signedIn(ALL_RIGHTS, {});
    render(<App initialPath="/attendance?date=2025-06-16" />);
    expect(await screen.findByRole('link', { name: 'Amal Bennani' }, FIRST_LOAD)).toHaveAttribute('href', '/employees/e1');
    expect(backend.calls('get_daily_attendance')[0]).toEqual({
      userId: 'u-1',
      dateKey: '2025-06-16',
      departmentId: null,
      status: null,
      query: null,
    });
    expect(screen.getByText('33% taux de présence')).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'Retards 1' })).toBeInTheDocument();
    const table = screen.getByRole('region', { name: 'Pointage & Présence des Équipes' });
    expect(within(table).getByText('En retard')).toBeInTheDocument();
    expect(within(table).getByText('08:50')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Jour suivant' }));
    await waitFor(() => expect(backend.calls('get_daily_attendance').at(-1)).toMatchObject({ dateKey: '2025-06-17' }));
    await user.selectOptions(screen.getByRole('combobox', { name: 'Tous statuts' }), 'LATE');
    await waitFor(() => expect(backend.calls('get_daily_attendance').at(-1)).toMatchObject({ status: 'LATE' }));
    await user.selectOptions(screen.getByRole('combobox', { name: 'Tous départements' }), 'd-1');
    await waitFor(() => expect(backend.calls('get_daily_attendance').at(-1)).toMatchObject({ departmentId: 'd-1' }));
  });

  it('draws each duration right to left in Arabic, its hours at the right', async () => {
    await inArabic();
    signedIn(ALL_RIGHTS, {});
    render(<App initialPath="/attendance?date=2025-06-16" />);
    const table = await screen.findByRole('region', { name: 'تسجيل الحضور ومتابعة حضور الفرق' }, FIRST_LOAD);
    const drawn = arabicDurations(table);
    expect(drawn).toHaveLength(9);
    expect(drawn.slice(0, 3)).toEqual(['7 س 40 د', '0 س 20 د', '0 س 00 د']);
  });

  it('shows today for an impossible address day and keeps only the newest answer while typing', async () => {
    const answers: Array<ReturnType<typeof deferred<unknown>>> = [];
    const backend = signedIn(ALL_RIGHTS, {
      get_daily_attendance: (args) => {
        if (!args.query) return DAY;
        const pending = deferred<unknown>();
        answers.push(pending);
        return pending.promise;
      },
    });
    render(<App initialPath="/attendance?date=2024-02-30" />);
    await screen.findByRole('link', { name: 'Amal Bennani' }, FIRST_LOAD);
    expect(backend.calls('get_daily_attendance')[0]).toMatchObject({ dateKey: todayKey() });

    await user.type(screen.getByRole('searchbox', { name: 'Rechercher par nom, prénom ou matricule...' }), 'ba');
    await waitFor(() => expect(answers).toHaveLength(2));
    answers[1].resolve({ items: [row('e2', 'Badr', 'Chraibi')], stats: stats({ total_employees: 1 }) });
    expect(await screen.findByRole('link', { name: 'Badr Chraibi' })).toBeInTheDocument();
    answers[0].resolve({ items: [row('e1', 'Amal', 'Bennani')], stats: stats() });
    await settle();
    expect(screen.getByRole('link', { name: 'Badr Chraibi' })).toBeInTheDocument();
    expect(screen.queryByRole('link', { name: 'Amal Bennani' })).not.toBeInTheDocument();
  });

  it('punches two of three after a confirmation, with the scope counts', async () => {
    const backend = signedIn(ALL_RIGHTS, { record_attendance_event: () => 'ev-id' });
    render(<App initialPath="/attendance?date=2025-06-16" />);
    await screen.findByRole('link', { name: 'Amal Bennani' }, FIRST_LOAD);
    await user.click(screen.getByRole('button', { name: 'Pointage Rapide' }));
    const dialog = await screen.findByRole('dialog', { name: 'Enregistrer un Pointage' });
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Tous les employés' })).toBeEnabled());
    await user.click(within(dialog).getByRole('button', { name: 'Tous les employés' }));
    await user.click(within(dialog).getByRole('checkbox', { name: /Chama Daoudi/ }));
    expect(within(dialog).getByTestId('punch-excluded')).toHaveTextContent('1');
    expect(within(dialog).getByTestId('punch-added')).toHaveTextContent('0');
    await user.clear(within(dialog).getByLabelText(/Heure/));
    await user.type(within(dialog).getByLabelText(/Heure/), '08:30');
    const loadsBefore = backend.calls('get_daily_attendance').length;
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer le pointage — 2 employés' }));

    const confirm = await screen.findByRole('dialog', { name: 'Confirmer le pointage rapide' });
    expect(confirm).toHaveTextContent('Exclus du périmètre: 1');
    expect(screen.queryByRole('dialog', { name: 'Enregistrer un Pointage' })).not.toBeInTheDocument();
    await user.click(within(confirm).getByRole('button', { name: 'Confirmer' }));

    expect(await screen.findByText('2 pointages enregistrés')).toBeInTheDocument();
    expect(backend.calls('record_attendance_event')).toEqual([
      { userId: 'u-1', payload: { employee_id: 'e1', event_type: 'CHECK_IN', date_key: '2025-06-16', time_key: '08:30:00', source: 'MANUAL_WEB' } },
      { userId: 'u-1', payload: { employee_id: 'e2', event_type: 'CHECK_IN', date_key: '2025-06-16', time_key: '08:30:00', source: 'MANUAL_WEB' } },
    ]);
    await waitFor(() => expect(backend.calls('get_daily_attendance').length).toBeGreaterThan(loadsBefore));
  });

  it('the punch dialog holds the focus while its list loads, then gives it to its first field; Escape closes it', async () => {
    const list = deferred<unknown>();
    signedIn(ALL_RIGHTS, { list_employees: () => list.promise });
    render(<App initialPath="/attendance?date=2025-06-16" />);
    await screen.findByRole('link', { name: 'Amal Bennani' }, FIRST_LOAD);
    const opener = screen.getByRole('button', { name: 'Enregistrer un pointage · Amal Bennani' });
    opener.focus();
    await user.keyboard('{Enter}');
    const dialog = await screen.findByRole('dialog', { name: 'Enregistrer un Pointage' });
    await within(dialog).findByText('Chargement…');
    // A field disabled under the focus would drop it to the body: the dialog holds it meanwhile.
    await waitFor(() => expect(dialog).toHaveFocus());
    await act(async () => list.resolve({ items: [employee('e1', 'Amal', 'Bennani', 'd-1')], total: 1 }));
    await waitFor(() => expect(within(dialog).getByRole('searchbox')).toHaveFocus());
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Enregistrer un Pointage' })).not.toBeInTheDocument());
    expect(opener).toHaveFocus();
  });

  it('saves one employee at once and offers to retry only the failures', async () => {
    let refuseBadr = true;
    const backend = signedIn(ALL_RIGHTS, {
      record_attendance_event: (args) => {
        const payload = args.payload as { employee_id: string };
        if (payload.employee_id === 'e2' && refuseBadr) throw 'Type de pointage invalide.';
        return 'ev-id';
      },
    });
    render(<App initialPath="/attendance?date=2025-06-16" />);
    await screen.findByRole('link', { name: 'Amal Bennani' }, FIRST_LOAD);
    await user.click(screen.getByRole('button', { name: 'Enregistrer un pointage · Amal Bennani' }));
    let dialog = await screen.findByRole('dialog', { name: 'Enregistrer un Pointage' });
    const one = await within(dialog).findByRole('button', { name: 'Enregistrer le pointage — 1 employé' });
    await user.type(within(dialog).getByLabelText(/Motif/), '  badge oublié ');
    await user.click(one);
    expect(await within(dialog).findByText('1 pointage enregistré')).toBeInTheDocument();
    expect(screen.queryByRole('dialog', { name: 'Confirmer le pointage rapide' })).not.toBeInTheDocument();
    expect(backend.calls('record_attendance_event')[0]).toMatchObject({ payload: { employee_id: 'e1', notes: 'badge oublié' } });

    await user.click(within(dialog).getByRole('button', { name: 'Tout sélectionner' }));
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer le pointage — 3 employés' }));
    await user.click(within(await screen.findByRole('dialog', { name: 'Confirmer le pointage rapide' })).getByRole('button', { name: 'Confirmer' }));
    dialog = await screen.findByRole('dialog', { name: 'Enregistrer un Pointage' });
    expect(await within(dialog).findByText('2 pointages enregistrés')).toBeInTheDocument();
    expect(within(dialog).getByText('1 non enregistré')).toBeInTheDocument();
    expect(within(dialog).getByText(/Vérifiez les champs obligatoires/)).toBeInTheDocument();
    expect(within(dialog).getByText('1 employé sélectionné')).toBeInTheDocument();

    refuseBadr = false;
    await user.click(within(dialog).getByRole('button', { name: 'Réessayer les échecs uniquement' }));
    await user.click(within(await screen.findByRole('dialog', { name: 'Confirmer le pointage rapide' })).getByRole('button', { name: 'Confirmer' }));
    dialog = await screen.findByRole('dialog', { name: 'Enregistrer un Pointage' });
    expect(await within(dialog).findByText('1 pointage enregistré')).toBeInTheDocument();
    expect(backend.calls('record_attendance_event').at(-1)).toMatchObject({ payload: { employee_id: 'e2' } });
  });

  it('keeps the punch buttons away from a user without attendance.record', async () => {
    signedIn(['attendance.view'], {});
    render(<App initialPath="/attendance?date=2025-06-16" />);
    expect(await screen.findByText('Amal Bennani', {}, FIRST_LOAD)).toBeInTheDocument();
    expect(screen.queryByRole('link', { name: 'Amal Bennani' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Pointage Rapide' })).not.toBeInTheDocument();
  });
});
