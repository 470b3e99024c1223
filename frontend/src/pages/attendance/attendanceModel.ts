// The pure rules of the attendance screens: the address's day, day steps, time cells and the
// scope of a punch run.

const ADDRESS_DATE = /^\d{4}-\d{2}-\d{2}$/;
const FIRST_YEAR = '1900';
const MS_PER_DAY = 86_400_000;
export const NO_TIME = '--:--';
export const PUNCH_PAGE_SIZE = 50;

/** The "date" of the page's address, kept only when it names a real day of 1900 or later. */
export function isAddressDateKey(value: string | null | undefined): value is string {
  if (!value || !ADDRESS_DATE.test(value) || value.slice(0, 4) < FIRST_YEAR) return false;
  const instant = Date.parse(`${value}T00:00:00Z`);
  return !Number.isNaN(instant) && new Date(instant).toISOString().slice(0, 10) === value;
}

/** The day `days` after (or before) a date key, read as a UTC calendar day. */
export function shiftDateKey(key: string, days: number): string {
  const instant = Date.parse(`${key}T00:00:00Z`);
  if (Number.isNaN(instant)) return key;
  return new Date(instant + days * MS_PER_DAY).toISOString().slice(0, 10);
}

/** The first five characters of a local time ("08:30:00" → "08:30"), or "--:--". */
export function timeCell(text: string | null | undefined): string {
  return text ? text.slice(0, 5) : NO_TIME;
}

/** A five-character "HH:MM" gains ":00"; anything else goes as typed. */
export function withSeconds(time: string): string {
  return time.length === 5 ? `${time}:00` : time;
}

export type PunchMode = 'all' | 'department' | 'manual';

export interface PunchEmployee {
  id: string;
  firstName: string;
  lastName: string;
  matricule: string;
  departmentId: string | null;
}

/** The loaded employees in the mode's scope: everyone in "all", the checked departments' staff in "department". */
export function punchScope(mode: PunchMode, employees: readonly PunchEmployee[], departments: readonly string[]): string[] {
  if (mode === 'all') return employees.map((employee) => employee.id);
  if (mode === 'department') {
    const checked = new Set(departments);
    return employees.filter((employee) => employee.departmentId !== null && checked.has(employee.departmentId)).map((e) => e.id);
  }
  return [];
}

export interface ScopeCounts {
  selected: number;
  excluded: number;
  added: number;
}

/** How the selection stands against the mode's scope: scope members left out, and additions outside it. */
export function scopeCounts(
  mode: PunchMode,
  employees: readonly PunchEmployee[],
  departments: readonly string[],
  selected: ReadonlySet<string>,
): ScopeCounts {
  const scope = new Set(punchScope(mode, employees, departments));
  let excluded = 0;
  for (const id of scope) if (!selected.has(id)) excluded += 1;
  let added = 0;
  for (const id of selected) if (!scope.has(id)) added += 1;
  return { selected: selected.size, excluded, added };
}

/** The employees whose "first last matricule", lower-cased, holds the trimmed, lower-cased search. */
export function matchingEmployees(employees: readonly PunchEmployee[], search: string): PunchEmployee[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...employees];
  return employees.filter((employee) =>
    `${employee.firstName} ${employee.lastName} ${employee.matricule}`.toLowerCase().includes(needle),
  );
}

/** The ids in the order of the loaded list. */
export function inListOrder(employees: readonly PunchEmployee[], ids: ReadonlySet<string>): PunchEmployee[] {
  return employees.filter((employee) => ids.has(employee.id));
}

export interface YearMonth {
  year: number;
  month: number;
}

/** The month `step` months after (or before) this one; month 12 + 1 is January of the next year. */
export function shiftMonth({ year, month }: YearMonth, step: number): YearMonth {
  const index = year * 12 + (month - 1) + step;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

/** The year and month of a date key ("2025-06-16" → 2025, 6). */
export function yearMonthOf(key: string): YearMonth {
  return { year: Number(key.slice(0, 4)), month: Number(key.slice(5, 7)) };
}

/** The month's long name in the language's locale, then the year ("juin 2025"). */
export function monthLabel({ year, month }: YearMonth, language: string): string {
  const locale = language.startsWith('ar') ? 'ar-MA' : 'fr-MA';
  const name = new Intl.DateTimeFormat(locale, { month: 'long', timeZone: 'UTC' }).format(new Date(Date.UTC(year, month - 1, 1)));
  return `${name} ${year}`;
}
