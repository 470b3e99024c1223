import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { doubleClick } from '../../test/doubleClick';
import { shiftMonth } from './attendanceModel';
import { arabicDayCounts, arabicDurations, inArabic } from '../../test/durations';

const user = userEvent.setup({ delay: null });
const FIRST_LOAD = { timeout: 15_000 };

function day(dateKey: string, overrides: Record<string, unknown> = {}) {
  return {
    id: `s-${dateKey}`,
    employee_id: 'e-1',
    matricule: 'EMP-00001',
    first_name: 'Amal',
    last_name: 'Bennani',
    photo_path: null,
    department_name: null,
    position_title: null,
    date_key: dateKey,
    schedule_name: 'Standard',
    first_check_in: '08:40:00',
    last_check_out: '17:30:00',
    expected_minutes: 480,
    worked_minutes: 470,
    late_minutes: 10,
    early_departure_minutes: 0,
    overtime_minutes: 0,
    absence_minutes: 15,
    status: 'LATE',
    is_manually_locked: false,
    lock_reason: null,
    ...overrides,
  };
}

const month = (summaries: ReturnType<typeof day>[]) => ({
  summaries,
  total_worked_minutes: 470,
  total_expected_minutes: 960,
  total_late_minutes: 10,
  total_overtime_minutes: 0,
  total_absence_minutes: 15,
  present_days: 1,
  absent_days: 1,
});

function signedIn(handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => ['attendance.view'],
    get_employees_dropdown: () => [
      { id: 'e-1', matricule: 'EMP-00001', fullName: 'Amal Bennani' },
      { id: 'e-2', matricule: 'EMP-00002', fullName: 'Badr Chraibi' },
    ],
    get_employee_monthly_attendance: () => month([day('2025-06-16'), day('2025-06-17', { status: 'ABSENT', worked_minutes: 0 })]),
    ...handlers,
  });
}

afterEach(() => vi.restoreAllMocks());

describe('monthly timesheet', () => {
  it.each([
    [{ year: 2025, month: 1 }, -1, { year: 2024, month: 12 }],
    [{ year: 2025, month: 12 }, 1, { year: 2026, month: 1 }],
    [{ year: 2025, month: 6 }, -18, { year: 2023, month: 12 }],
  ])('moves %o by %i months', (from, step, to) => {
    expect(shiftMonth(from, step)).toEqual(to);
  });

  it('shows the first employee of the current month and follows the employee and the month', async () => {
    const backend = signedIn({});
    render(<App initialPath="/attendance/timesheet" />);
    const table = await screen.findByRole('region', { name: 'Feuille Mensuelle' }, FIRST_LOAD);
    const now = new Date();
    const first = backend.calls('get_employee_monthly_attendance')[0] as Record<string, unknown>;
    expect(first).toMatchObject({ userId: 'u-1', employeeId: 'e-1' });
    expect(typeof first.year).toBe('number');
    expect(Math.abs((first.year as number) * 12 + (first.month as number) - (now.getUTCFullYear() * 12 + now.getUTCMonth() + 1))).toBeLessThanOrEqual(1);
    expect(within(table).getAllByText('08:40')).toHaveLength(2);
    expect(within(table).getAllByText('+0 h 10')).toHaveLength(2);
    expect(screen.getByRole('region', { name: 'Jours Présents 1 j' })).toBeInTheDocument();
    expect(screen.getByText('Prévu:')).toHaveTextContent('Prévu: 16 h 00');

    await user.selectOptions(screen.getByRole('combobox', { name: 'Employé' }), 'e-2');
    await waitFor(() => expect(backend.calls('get_employee_monthly_attendance').at(-1)).toMatchObject({ employeeId: 'e-2' }));
    await user.click(screen.getByRole('button', { name: 'Mois précédent' }));
    const previous = shiftMonth({ year: first.year as number, month: first.month as number }, -1);
    await waitFor(() => expect(backend.calls('get_employee_monthly_attendance').at(-1)).toMatchObject(previous));
  });

  it('draws each duration of the days and the totals right to left in Arabic, a sign kept on its hours', async () => {
    await inArabic();
    signedIn({});
    render(<App initialPath="/attendance/timesheet" />);
    const table = await screen.findByRole('region', { name: 'الورقة الشهرية' }, FIRST_LOAD);
    // Expected, worked, late and overtime of the two days.
    expect(arabicDurations(table)).toEqual([
      '8 س 00 د', '7 س 50 د', '\u2066+0\u2069 س 10 د',
      '8 س 00 د', '0 س 00 د', '\u2066+0\u2069 س 10 د',
    ]);
    // Worked (and expected), late and overtime of the month.
    expect(arabicDurations(document.body).slice(0, 4)).toEqual(['7 س 50 د', '16 س 00 د', '0 س 10 د', '0 س 00 د']);
    // Present and absent days, each number at the right of its unit.
    expect(arabicDayCounts(document.body)).toEqual(['1 يوم', '1 يوم']);
  });

  it('stops a blank reason, shows a refusal in an alert, and locks the day once saved', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    let locked = false;
    const backend = signedIn({
      update_attendance_summary: (args) => {
        if ((args.workedMinutes as number) > 1440) throw 'Correction de pointage invalide.';
        locked = true;
        return null;
      },
      get_employee_monthly_attendance: () =>
        month([day('2025-06-16', locked ? { is_manually_locked: true, lock_reason: 'Mission', worked_minutes: 480, status: 'PRESENT' } : {})]),
    });
    render(<App initialPath="/attendance/timesheet" />);
    await user.click(await screen.findByRole('button', { name: 'Ajuster manuellement' }, FIRST_LOAD));
    const dialog = screen.getByRole('dialog', { name: 'Ajustement Manuel — 2025-06-16' });
    expect(within(dialog).getByRole('combobox', { name: 'Statut' })).toHaveValue('LATE');

    await user.type(within(dialog).getByRole('textbox', { name: "Motif de l'ajustement (Audit Trail Obligatoire) *" }), '   ');
    await user.click(within(dialog).getByRole('button', { name: 'Valider Ajustement' }));
    expect(alert).toHaveBeenLastCalledWith('Le motif de modification est obligatoire.');
    expect(backend.calls('update_attendance_summary')).toHaveLength(0);

    const hours = within(dialog).getByRole('spinbutton', { name: 'Temps travaillé — Heures' });
    await user.clear(hours);
    await user.type(hours, '25');
    await user.type(within(dialog).getByRole('textbox', { name: /Motif de l'ajustement/ }), ' Mission ');
    await user.click(within(dialog).getByRole('button', { name: 'Valider Ajustement' }));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith('Vérifiez les champs obligatoires et les valeurs saisies.'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    await user.clear(hours);
    await user.type(hours, '8');
    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Statut' }), 'PRESENT');
    const minutes = within(dialog).getByRole('spinbutton', { name: 'Temps travaillé — Minutes' });
    await user.clear(minutes);
    await user.type(minutes, '0');
    await user.click(within(dialog).getByRole('button', { name: 'Valider Ajustement' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(backend.calls('update_attendance_summary').at(-1)).toEqual({
      userId: 'u-1',
      summaryId: 's-2025-06-16',
      workedMinutes: 480,
      lateMinutes: 10,
      overtimeMinutes: 0,
      absenceMinutes: 15,
      status: 'PRESENT',
      lockReason: 'Mission',
    });
    expect(await screen.findByText('Verrouillé')).toHaveAttribute('title', 'Mission');
  });

  it('a double click on "Valider Ajustement" sends one correction', async () => {
    const backend = signedIn({ update_attendance_summary: () => null });
    render(<App initialPath="/attendance/timesheet" />);
    await user.click((await screen.findAllByRole('button', { name: 'Ajuster manuellement' }, FIRST_LOAD))[1]);
    const dialog = screen.getByRole('dialog', { name: 'Ajustement Manuel — 2025-06-17' });
    await user.type(within(dialog).getByRole('textbox', { name: /Motif de l'ajustement/ }), 'Mission');
    await doubleClick(within(dialog).getByRole('button', { name: 'Valider Ajustement' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(backend.calls('update_attendance_summary')).toEqual([expect.objectContaining({ summaryId: 's-2025-06-17', lockReason: 'Mission' })]);
  });

  it('shows the totals and the empty text for a month without summaries', async () => {
    signedIn({ get_employee_monthly_attendance: () => month([]) });
    render(<App initialPath="/attendance/timesheet" />);
    expect(await screen.findByRole('region', { name: 'Jours Absents 1 j' }, FIRST_LOAD)).toBeInTheDocument();
    expect(screen.getByText('Aucun enregistrement de présence pour ce mois.')).toBeInTheDocument();
  });

  it('shows a refused month load in place of the table', async () => {
    signedIn({ get_employee_monthly_attendance: refuse('Accès non autorisé.') });
    render(<App initialPath="/attendance/timesheet" />);
    expect(await screen.findByRole('alert', {}, FIRST_LOAD)).toHaveTextContent('Accès non autorisé.');
  });
});
