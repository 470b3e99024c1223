import { describe, expect, it } from 'vitest';
import { alertItems, quickActionRoutes, withFilter } from './dashboardModel';
import type { DashboardAlert, DashboardOverview } from './dashboardService';

const alert = (id: string, count = 1, kind = 'leave'): DashboardAlert => ({
  id,
  kind,
  severity: 'WARNING',
  count,
  employeeName: null,
  dueDate: '2025-03-10',
  actionRoute: '/leaves?status=PENDING',
});

function overview(alerts: DashboardAlert[], deadlines: DashboardAlert[] | null): DashboardOverview {
  return {
    scope: {} as DashboardOverview['scope'],
    alerts,
    deadlines: deadlines === null ? null : { data: deadlines, error: null },
    departments: [],
    actions: [],
  };
}

describe('dashboard model', () => {
  it.each([
    ['a chosen value is set', {}, 'month', '2025-03', { month: '2025-03' }],
    ['an emptied control removes its key', { month: '2025-03', departmentId: 'd1' }, 'month', '', { departmentId: 'd1' }],
    ['a new choice replaces the old', { employeeStatus: 'active' }, 'employeeStatus', 'archived', { employeeStatus: 'archived' }],
  ] as const)('%s', (_name, filters, key, value, expected) => {
    expect(withFilter({ ...filters }, key, value)).toEqual(expected);
  });

  it('lists alerts before deadlines, once per id, and only with a count above 0', () => {
    const contract = { ...alert('contract:c1', 1, 'contract'), severity: 'CRITICAL' };
    const items = alertItems(overview([alert('leave'), alert('absence', 0, 'absence')], [{ ...alert('leave', 9) }, contract]));
    expect(items.map((item) => [item.id, item.count])).toEqual([
      ['leave', 1],
      ['contract:c1', 1],
    ]);
    expect(alertItems(overview([], null))).toEqual([]);
  });

  it('adds the reports route last for a holder of reports.view, never twice', () => {
    expect(quickActionRoutes(['/attendance'], true)).toEqual(['/attendance', '/reports']);
    expect(quickActionRoutes(['/attendance'], false)).toEqual(['/attendance']);
    expect(quickActionRoutes(['/reports'], true)).toEqual(['/reports']);
    expect(quickActionRoutes([], false)).toEqual([]);
  });
});
