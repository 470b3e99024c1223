import { z } from 'zod';
import { leaveDateKey } from './leaveSchemas';

/** The checks of the absence form; the values sent are those it returns (trimmed where it trims). */
export const absenceSchema = z.object({
  employeeId: z.string().trim().min(1),
  absenceDate: leaveDateKey,
  durationMinutes: z.number().int().positive(),
  absenceType: z.string().trim().min(1),
  reason: z.string(),
  notes: z.string(),
  justificationRequired: z.boolean(),
});

export type AbsenceInput = z.infer<typeof absenceSchema>;

export const JUSTIFICATION_DECISIONS = ['JUSTIFIED', 'UNJUSTIFIED'] as const;
export const DEFAULT_PAGE_SIZE = 20;

/** The absence list's filters; an unset filter is undefined. */
export interface AbsenceListFilters {
  employeeId?: string;
  status?: string;
  dateFrom?: string;
  dateTo?: string;
  justificationRequired?: boolean;
  page: number;
  pageSize: number;
}

export function initialAbsenceListFilters(employeeId?: string, pageSize = DEFAULT_PAGE_SIZE): AbsenceListFilters {
  return { employeeId: employeeId || undefined, page: 1, pageSize };
}

/** The list call's filters with every unset one left out. */
export function absenceListArgs(filters: AbsenceListFilters): Partial<AbsenceListFilters> {
  const args: Partial<AbsenceListFilters> = {};
  for (const [key, value] of Object.entries(filters) as Array<[keyof AbsenceListFilters, unknown]>) {
    if (value === undefined || value === '') continue;
    (args as Record<string, unknown>)[key] = value;
  }
  return args;
}

/** Whether any filter differs from the panel's start (the fixed employee, no other filter). */
export function absenceFiltersChanged(filters: AbsenceListFilters, fixedEmployeeId?: string): boolean {
  return (
    (filters.employeeId ?? '') !== (fixedEmployeeId ?? '') ||
    filters.status !== undefined ||
    filters.dateFrom !== undefined ||
    filters.dateTo !== undefined ||
    filters.justificationRequired !== undefined
  );
}

/** The select's text for the justification filter: "" (all), "true" or "false". */
export function justificationChoice(value: boolean | undefined): string {
  return value === undefined ? '' : String(value);
}

export function justificationFromChoice(choice: string): boolean | undefined {
  if (choice === 'true') return true;
  if (choice === 'false') return false;
  return undefined;
}
