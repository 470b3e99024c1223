import { describe, expect, it } from 'vitest';
import {
  isAddressDateKey,
  matchingEmployees,
  scopeCounts,
  shiftDateKey,
  timeCell,
  withSeconds,
  type PunchEmployee,
  type PunchMode,
} from './attendanceModel';
import { monthName, stepMonth } from './AttendanceTab';

describe('the address date check', () => {
  it.each([
    ['2025-06-16', true],
    ['2024-02-29', true],
    ['1900-01-01', true],
    ['2024-02-30', false],
    ['2025-02-29', false],
    ['1899-12-31', false],
    ['0999-01-01', false],
    ['2025-6-16', false],
    ['2025-06-16T00:00', false],
    [' 2025-06-16', false],
    ['2025-13-01', false],
    ['', false],
    [null, false],
  ])('%s → %s', (value, expected) => {
    expect(isAddressDateKey(value)).toBe(expected);
  });
});

describe('day steps and cells', () => {
  it.each([
    ['2025-06-16', 1, '2025-06-17'],
    ['2025-03-01', -1, '2025-02-28'],
    ['2024-03-01', -1, '2024-02-29'],
    ['2025-12-31', 1, '2026-01-01'],
    ['2025-03-30', 1, '2025-03-31'],
  ])('%s %+d → %s', (key, days, expected) => {
    expect(shiftDateKey(key, days)).toBe(expected);
  });

  it('cuts times to five characters and completes a short time with seconds', () => {
    expect(timeCell('08:30:45')).toBe('08:30');
    expect(timeCell(null)).toBe('--:--');
    expect(withSeconds('08:30')).toBe('08:30:00');
    expect(withSeconds('08:30:15')).toBe('08:30:15');
  });

  it('steps months across year ends and names them in both languages', () => {
    expect(stepMonth({ year: 2025, month: 1 }, -1)).toEqual({ year: 2024, month: 12 });
    expect(stepMonth({ year: 2025, month: 12 }, 1)).toEqual({ year: 2026, month: 1 });
    expect(monthName({ year: 2025, month: 6 }, 'fr')).toBe('juin');
    expect(monthName({ year: 2025, month: 6 }, 'ar')).not.toBe('juin');
  });
});

const staff: PunchEmployee[] = [
  { id: 'a', firstName: 'Amal', lastName: 'Bennani', matricule: 'EMP-1', departmentId: 'fin' },
  { id: 'b', firstName: 'Badr', lastName: 'Chraibi', matricule: 'EMP-2', departmentId: 'fin' },
  { id: 'c', firstName: 'Chama', lastName: 'Daoudi', matricule: 'EMP-3', departmentId: 'ops' },
  { id: 'd', firstName: 'Driss', lastName: 'Alami', matricule: 'EMP-4', departmentId: null },
];

describe('the punch dialog scope', () => {
  it.each<[PunchMode, string[], string[], { selected: number; excluded: number; added: number }]>([
    ['all', [], ['a', 'b', 'c', 'd'], { selected: 4, excluded: 0, added: 0 }],
    ['all', [], ['a', 'c'], { selected: 2, excluded: 2, added: 0 }],
    ['all', [], [], { selected: 0, excluded: 4, added: 0 }],
    ['department', ['fin'], ['a', 'b'], { selected: 2, excluded: 0, added: 0 }],
    ['department', ['fin'], ['a', 'd'], { selected: 2, excluded: 1, added: 1 }],
    ['department', ['fin', 'ops'], ['c'], { selected: 1, excluded: 2, added: 0 }],
    ['department', [], ['c', 'd'], { selected: 2, excluded: 0, added: 2 }],
    ['manual', [], ['a', 'b'], { selected: 2, excluded: 0, added: 2 }],
  ])('%s with departments %j and selection %j', (mode, departments, selected, expected) => {
    expect(scopeCounts(mode, staff, departments, new Set(selected))).toEqual(expected);
  });

  it.each([
    ['', ['a', 'b', 'c', 'd']],
    ['  BENN ', ['a']],
    ['emp-3', ['c']],
    ['amal bennani', ['a']],
    ['bennani amal', []],
  ])('search %j shows %j', (search, ids) => {
    expect(matchingEmployees(staff, search).map((employee) => employee.id)).toEqual(ids);
  });
});
