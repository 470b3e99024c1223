// The pure rules the leave and absence screens share: error kinds, decisions, form reading.
import type { z } from 'zod';

export type LeaveErrorKind =
  | 'denied'
  | 'notFound'
  | 'balance'
  | 'overlap'
  | 'transition'
  | 'duplicate'
  | 'noWorkingTime'
  | 'validation'
  | 'generic';

/** A form's own validation failed: `fields` names every field that did not pass. */
export class InvalidInputError extends Error {
  readonly fields: string[];

  constructor(fields: string[]) {
    super('INVALID_INPUT');
    this.name = 'InvalidInputError';
    this.fields = fields;
  }
}

const DENIED = /non autorisé|permission|unauthorized|forbidden/i;

// The first rule that matches wins; codes are compared with their letter case, so
// "LEAVE_INVALID_TRANSITION" is a transition before it is a validation failure.
const CODE_RULES: Array<[string, LeaveErrorKind]> = [
  ['NOT_FOUND', 'notFound'],
  ['INSUFFICIENT_BALANCE', 'balance'],
  ['OVERLAP', 'overlap'],
  ['INVALID_TRANSITION', 'transition'],
  ['CODE_EXISTS', 'duplicate'],
  ['NO_WORKING_TIME', 'noWorkingTime'],
  ['INVALID', 'validation'],
];

/**
 * The kind of a failure of a leave or absence command. Only a text is examined (an error's
 * message, or the rejected text itself); an object such as {"code":"FORBIDDEN"} is generic.
 */
export function leaveErrorKind(error: unknown): LeaveErrorKind {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  if (DENIED.test(text)) return 'denied';
  for (const [code, kind] of CODE_RULES) {
    if (text.includes(code)) return kind;
  }
  return 'generic';
}

export type LeaveDecision = 'approve' | 'reject' | 'cancel';

/** The decisions offered on a request: none without the approval right. */
export function leaveDecisions(status: string, canApprove: boolean): LeaveDecision[] {
  if (!canApprove) return [];
  if (status === 'PENDING') return ['approve', 'reject'];
  if (status === 'APPROVED') return ['cancel'];
  return [];
}

/** The named value of a form as text; an empty text when it is missing or a file. */
export function formText(data: FormData, name: string): string {
  const value = data.get(name);
  return typeof value === 'string' ? value : '';
}

/** The validated value, or an `InvalidInputError` naming the first path element of every issue. */
export function requireValid<T>(result: z.ZodSafeParseResult<T>): T {
  if (result.success) return result.data;
  throw new InvalidInputError(result.error.issues.map((issue) => String(issue.path[0] ?? '')));
}
