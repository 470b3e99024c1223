import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { todayKey } from '../../lib/dateUtils';
import { arabicDayCounts, arabicDurations, inArabic } from '../../test/durations';
import ar from '../../i18n/ar.json';

const user = userEvent.setup({ delay: null });
const FIRST_LOAD = { timeout: 15_000 };

const profile = {
  id: 'e-1', matricule: 'EMP-00001', photoPath: null, firstName: 'Salma', lastName: 'Idrissi', firstNameAr: null,
  lastNameAr: null, cin: null, birthDate: null, gender: null, maritalStatus: null, nationality: null, address: null,
  city: null, phone: null, email: null, emergencyContactName: null, emergencyContactPhone: null, departmentId: null,
  departmentName: null, positionId: null, positionTitle: null, managerId: null, managerName: null, hireDate: null,
  workLocation: null, status: 'active', cnssNumber: null, bankName: null, rib: null, baseSalary: null,
  paymentMethod: null, currency: null, salaryNotes: null, notes: null, createdAt: '2025-01-01 10:00:00',
  updatedAt: '2025-01-01 10:00:00',
};

const month = {
  summaries: [
    {
      id: 's-1', employee_id: 'e-1', matricule: 'EMP-00001', first_name: 'Salma', last_name: 'Idrissi', photo_path: null,
      department_name: null, position_title: null, date_key: '2025-06-16', schedule_name: null,
      first_check_in: '08:50:00', last_check_out: '17:30', expected_minutes: 480, worked_minutes: 460,
      late_minutes: 20, early_departure_minutes: 0, overtime_minutes: 0, absence_minutes: 0, status: 'LATE',
      is_manually_locked: false, lock_reason: null,
    },
  ],
  total_worked_minutes: 460, total_expected_minutes: 480, total_late_minutes: 20, total_overtime_minutes: 0,
  total_absence_minutes: 0, present_days: 1, absent_days: 0,
};

function signedIn(permissions: string[], handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    get_employee: () => profile,
    list_employees: () => ({ items: [{ ...profile, departmentId: null }], total: 1 }),
    ...handlers,
  });
}

describe('profile attendance tab', () => {
  it('shows the current month, steps months and punches for this employee', async () => {
    const backend = signedIn(['employees.view', 'attendance.view', 'attendance.record'], {
      get_employee_monthly_attendance: () => month,
      record_attendance_event: () => 'ev-1',
    });
    render(<App initialPath="/employees/e-1" />);
    await user.click(await screen.findByRole('button', { name: 'Présence' }, FIRST_LOAD));
    expect(await screen.findByText('08:50')).toBeInTheDocument();
    expect(screen.getByText('+0 h 20')).toBeInTheDocument();
    const today = todayKey();
    expect(backend.calls('get_employee_monthly_attendance')[0]).toEqual({
      userId: 'u-1',
      employeeId: 'e-1',
      year: Number(today.slice(0, 4)),
      month: Number(today.slice(5, 7)),
    });
    const month0 = Number(today.slice(5, 7));
    await user.click(screen.getByRole('button', { name: 'Mois précédent' }));
    await waitFor(() =>
      expect(backend.calls('get_employee_monthly_attendance').at(-1)).toMatchObject({ month: month0 === 1 ? 12 : month0 - 1 }),
    );
    const loads = backend.calls('get_employee_monthly_attendance').length;

    await user.click(screen.getByRole('button', { name: 'Pointer ce collaborateur' }));
    const dialog = await screen.findByRole('dialog', { name: 'Enregistrer un Pointage' });
    await user.click(await within(dialog).findByRole('button', { name: 'Enregistrer le pointage — 1 employé' }));
    expect(await within(dialog).findByText('1 pointage enregistré')).toBeInTheDocument();
    expect(backend.calls('record_attendance_event')[0]).toMatchObject({ payload: { employee_id: 'e-1', date_key: today } });
    await waitFor(() => expect(backend.calls('get_employee_monthly_attendance').length).toBeGreaterThan(loads));
  });

  it('in Arabic, the days of presence read like the durations beside them: the number at the right of its unit', async () => {
    await inArabic();
    signedIn(['employees.view', 'attendance.view'], { get_employee_monthly_attendance: () => month });
    render(<App initialPath="/employees/e-1" />);
    await user.click(await screen.findByRole('button', { name: ar.employees.tabAttendance }, FIRST_LOAD));
    await screen.findByText('08:50');
    expect(arabicDayCounts(document.body)).toEqual(['1 يوم']);
    expect(arabicDurations(document.body).slice(0, 2)).toEqual(['7 س 40 د', '8 س 00 د']);
  });

  it('shows a refused month in a banner', async () => {
    signedIn(['employees.view'], { get_employee_monthly_attendance: refuse('Accès non autorisé.') });
    render(<App initialPath="/employees/e-1" />);
    await user.click(await screen.findByRole('button', { name: 'Présence' }, FIRST_LOAD));
    expect(await screen.findByRole('alert')).toHaveTextContent('Accès non autorisé.');
  });
});
