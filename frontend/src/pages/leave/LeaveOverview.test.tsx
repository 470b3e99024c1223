import { describe, expect, it } from 'vitest';
import { render, screen, within } from '@testing-library/react';
import { App } from '../../app/createApp';
import { todayKey } from '../../lib/dateUtils';
import { installBackend, sessionUser, type Handler } from '../../test/fakeBackend';
import { loadOverview, overviewKey } from './LeaveOverview';

const FIRST_LOAD = { timeout: 15_000 };

function request(id: string, overrides: Record<string, unknown> = {}) {
  return {
    id,
    employeeId: 'e-1',
    employeeName: 'Youssef Benali',
    typeId: 'lt-annual',
    typeName: 'Congé annuel',
    startDate: '2099-07-01',
    endDate: '2099-07-04',
    startPeriod: 'FULL',
    endPeriod: 'FULL',
    requestedMinutes: 1920,
    status: 'APPROVED',
    reason: null,
    createdAt: '2025-06-01 10:00:00',
    ...overrides,
  };
}

// Answers the overview's calls by their filters: 3 pending, 7 approved, 2 unjustified absences.
const OVERVIEW_HANDLERS: Record<string, Handler> = {
  list_leave_requests: (args) =>
    args.status === 'PENDING'
      ? { items: [], total: 3, page: 1, pageSize: 1 }
      : args.startDateFrom
        ? { items: [request('r-1')], total: 1, page: 1, pageSize: 5 }
        : { items: [], total: 7, page: 1, pageSize: 1 },
  list_absences: () => ({ items: [], total: 2, page: 1, pageSize: 1 }),
};

describe('leave overview', () => {
  it.each([
    {
      canReadAbsences: true,
      key: 'overview:true:2025-06-16',
      absences: [{ userId: '', status: 'UNJUSTIFIED', pageSize: 1 }],
      expected: { pending: 3, approved: 7, unjustifiedAbsences: 2 },
    },
    { canReadAbsences: false, key: 'overview:false:2025-06-16', absences: [], expected: { pending: 3, approved: 7 } },
  ])('with absence.read $canReadAbsences: key $key', async ({ canReadAbsences, key, absences, expected }) => {
    const backend = installBackend(OVERVIEW_HANDLERS);
    expect(overviewKey(canReadAbsences, '2025-06-16')).toBe(key);
    const data = await loadOverview(canReadAbsences, '2025-06-16');
    expect(data).toEqual({ ...expected, upcoming: [request('r-1')] });
    expect(backend.calls('list_leave_requests')).toEqual([
      { userId: '', status: 'PENDING', pageSize: 1 },
      { userId: '', status: 'APPROVED', pageSize: 1 },
      { userId: '', status: 'APPROVED', startDateFrom: '2025-06-16', pageSize: 5 },
    ]);
    expect(backend.calls('list_absences')).toEqual(absences);
  });

  it.each([
    { permissions: ['leave.read', 'absence.read'], counters: ['Demandes en attente', 'Demandes approuvées', 'Absences injustifiées'] },
    { permissions: ['leave.read'], counters: ['Demandes en attente', 'Demandes approuvées'] },
  ])('the leave page shows $counters.length counters and the upcoming leave', async ({ permissions, counters }) => {
    const backend = installBackend({
      restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
      get_user_permissions: () => permissions,
      list_leave_types: () => [],
      get_employees_dropdown: () => [],
      ...OVERVIEW_HANDLERS,
    });
    render(<App initialPath="/leaves/balances" />);
    const upcoming = await screen.findByRole('region', { name: 'Congés approuvés à venir' }, FIRST_LOAD);
    expect(within(upcoming).getByText(/Youssef Benali/)).toBeInTheDocument();
    expect(within(upcoming).getByRole('button', { name: 'Détails' })).toBeInTheDocument();
    for (const label of counters) expect(screen.getByText(label)).toBeInTheDocument();
    expect(screen.getAllByText('Toutes dates confondues')).toHaveLength(counters.length);
    if (counters.length === 2) expect(screen.queryByText('Absences injustifiées')).not.toBeInTheDocument();
    expect(backend.calls('list_leave_requests')).toContainEqual({ userId: 'u-1', status: 'APPROVED', startDateFrom: todayKey(), pageSize: 5 });
  });
});
