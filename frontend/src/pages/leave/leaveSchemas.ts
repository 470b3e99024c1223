// The validation of the leave forms; the values sent are those the schemas return.
import { z } from 'zod';
import { LEAVE_PERIODS } from './components/leaveService';

/** "YYYY-MM-DD" naming a real day (read at noon UTC, it gives back the same text). */
export const leaveDateKey = z.string().refine((text) => {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  const instant = new Date(`${text}T12:00:00Z`);
  return !Number.isNaN(instant.getTime()) && instant.toISOString().slice(0, 10) === text;
});

const requiredText = z.string().trim().min(1);

export const leaveRequestSchema = z
  .object({
    employeeId: requiredText,
    leaveTypeId: requiredText,
    startDate: leaveDateKey,
    endDate: leaveDateKey,
    startPeriod: z.enum(LEAVE_PERIODS),
    endPeriod: z.enum(LEAVE_PERIODS),
    reason: z.string(),
  })
  .superRefine((value, context) => {
    if (value.endDate < value.startDate) {
      context.addIssue({ code: 'custom', path: ['endDate'], message: 'endDate before startDate' });
    }
  });

export const leaveTypeSchema = z.object({
  code: requiredText,
  nameFr: requiredText,
  nameAr: requiredText,
  description: z.string(),
  color: z.string().regex(/^#[0-9a-fA-F]{6}$/),
  displayOrder: z.number().int(),
  active: z.boolean(),
  requiresApproval: z.boolean(),
  requiresDocument: z.boolean(),
  deductsBalance: z.boolean(),
  impactsAttendance: z.boolean(),
  allowsHalfDay: z.boolean(),
  allowsHourly: z.boolean(),
});

export const entitlementSchema = z.object({
  employeeId: requiredText,
  leaveTypeId: requiredText,
  periodYear: z.number().int().min(1).max(9999),
  entitledMinutes: z.number().int().min(0),
  carriedOverMinutes: z.number().int(),
  adjustmentMinutes: z.number().int(),
  notes: z.string(),
});

/** The leave type flags in their order of display. */
export const LEAVE_TYPE_FLAGS = [
  'requiresApproval',
  'requiresDocument',
  'deductsBalance',
  'impactsAttendance',
  'allowsHalfDay',
  'allowsHourly',
  'active',
] as const;
