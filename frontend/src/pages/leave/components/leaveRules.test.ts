import { describe, expect, it } from 'vitest';
import { z } from 'zod';
import { useAuthStore } from '../../../stores/authStore';
import { installBackend, sessionUser } from '../../../test/fakeBackend';
import { entitlementSchema, leaveRequestSchema, leaveTypeSchema } from '../leaveSchemas';
import { InvalidInputError, formText, leaveDecisions, leaveErrorKind, requireValid } from './leaveRules';
import * as service from './leaveService';

describe('leaveErrorKind', () => {
  it.each([
    [{ code: 'FORBIDDEN' }, 'generic'],
    ['Accès non autorisé.', 'denied'],
    [new Error('Permission denied'), 'denied'],
    ['FORBIDDEN', 'denied'],
    ['LEAVE_NOT_FOUND', 'notFound'],
    ['LEAVE_INSUFFICIENT_BALANCE', 'balance'],
    ['LEAVE_OVERLAP', 'overlap'],
    ['LEAVE_INVALID_TRANSITION', 'transition'],
    ['LEAVE_TYPE_CODE_EXISTS', 'duplicate'],
    ['LEAVE_NO_WORKING_TIME', 'noWorkingTime'],
    ['LEAVE_INVALID_DATE_RANGE', 'validation'],
    [new InvalidInputError(['code']), 'validation'],
    ['leave_overlap', 'generic'],
    ['LEAVE_CREATE_FAILED', 'generic'],
    [null, 'generic'],
    [42, 'generic'],
  ])('%j is %s', (error, kind) => {
    expect(leaveErrorKind(error)).toBe(kind);
  });
});

describe('leaveDecisions', () => {
  it.each([
    ['PENDING', true, ['approve', 'reject']],
    ['APPROVED', true, ['cancel']],
    ['REJECTED', true, []],
    ['CANCELLED', true, []],
    ['DRAFT', true, []],
    ['PENDING', false, []],
    ['APPROVED', false, []],
  ])('%s with the right %s offers %j', (status, canApprove, decisions) => {
    expect(leaveDecisions(status, canApprove)).toEqual(decisions);
  });
});

describe('form reading', () => {
  it('formText gives the named text, an empty text when missing or a file', () => {
    const data = new FormData();
    data.set('reason', ' Voyage ');
    data.set('file', new File(['x'], 'a.txt'));
    expect(formText(data, 'reason')).toBe(' Voyage ');
    expect(formText(data, 'missing')).toBe('');
    expect(formText(data, 'file')).toBe('');
  });

  it('requireValid returns the value or throws the first path element of every issue', () => {
    const schema = z.object({ a: z.string().min(1), b: z.object({ c: z.number() }) });
    expect(requireValid(schema.safeParse({ a: 'x', b: { c: 1 } }))).toEqual({ a: 'x', b: { c: 1 } });
    let thrown: unknown;
    try {
      requireValid(schema.safeParse({ a: '', b: { c: 'no' } }));
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(InvalidInputError);
    expect((thrown as InvalidInputError).message).toBe('INVALID_INPUT');
    expect((thrown as InvalidInputError).fields).toEqual(['a', 'b']);
  });
});

const REQUEST = {
  employeeId: ' e-1 ',
  leaveTypeId: 'lt-annual',
  startDate: '2025-06-16',
  endDate: '2025-06-17',
  startPeriod: 'FULL',
  endPeriod: 'AM',
  reason: '',
};

function failedFields(result: { success: boolean; error?: { issues: Array<{ path: PropertyKey[] }> } }) {
  return result.success ? [] : result.error!.issues.map((issue) => String(issue.path[0]));
}

describe('leave schemas', () => {
  it('a request is trimmed; a bad date, period or reversed range names its field', () => {
    expect(leaveRequestSchema.parse(REQUEST).employeeId).toBe('e-1');
    expect(failedFields(leaveRequestSchema.safeParse({ ...REQUEST, endDate: '2025-06-15' }))).toEqual(['endDate']);
    expect(failedFields(leaveRequestSchema.safeParse({ ...REQUEST, endDate: '2025-06-16' }))).toEqual([]);
  });

  it.each([
    [{ employeeId: '  ' }, ['employeeId']],
    [{ leaveTypeId: '' }, ['leaveTypeId']],
    [{ startDate: '2024-02-30' }, ['startDate']],
    [{ startDate: '2024-02-29', endDate: '2024-02-29' }, []],
    [{ endDate: '2025-6-17' }, ['endDate']],
    [{ startPeriod: 'full' }, ['startPeriod']],
    [{ endPeriod: 'NIGHT' }, ['endPeriod']],
  ])('request %j fails on %j', (change, fields) => {
    expect(failedFields(leaveRequestSchema.safeParse({ ...REQUEST, ...change }))).toEqual(fields);
  });

  const TYPE = {
    code: ' cp ',
    nameFr: 'Congé payé',
    nameAr: 'عطلة',
    description: '',
    color: '#2563eb',
    displayOrder: 0,
    active: true,
    requiresApproval: true,
    requiresDocument: false,
    deductsBalance: true,
    impactsAttendance: true,
    allowsHalfDay: true,
    allowsHourly: false,
  };

  it.each([
    [{}, []],
    [{ code: '   ' }, ['code']],
    [{ nameAr: '' }, ['nameAr']],
    [{ color: '#12345' }, ['color']],
    [{ color: 'red' }, ['color']],
    [{ displayOrder: 1.5 }, ['displayOrder']],
    [{ active: 'on' }, ['active']],
  ])('type %j fails on %j', (change, fields) => {
    expect(failedFields(leaveTypeSchema.safeParse({ ...TYPE, ...change }))).toEqual(fields);
  });

  it('a type code is sent trimmed', () => {
    expect(leaveTypeSchema.parse(TYPE).code).toBe('cp');
  });

  const ENTITLEMENT = {
    employeeId: 'e-1',
    leaveTypeId: 'lt-annual',
    periodYear: 2025,
    entitledMinutes: 10_560,
    carriedOverMinutes: -60,
    adjustmentMinutes: 0,
    notes: '',
  };

  it.each([
    [{}, []],
    [{ periodYear: 1899 }, []],
    [{ periodYear: 0 }, ['periodYear']],
    [{ periodYear: 10_000 }, ['periodYear']],
    [{ entitledMinutes: -1 }, ['entitledMinutes']],
    [{ adjustmentMinutes: 0.5 }, ['adjustmentMinutes']],
    [{ leaveTypeId: ' ' }, ['leaveTypeId']],
  ])('entitlement %j fails on %j', (change, fields) => {
    expect(failedFields(entitlementSchema.safeParse({ ...ENTITLEMENT, ...change }))).toEqual(fields);
  });
});

describe('command wrappers', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['no filter', () => service.listLeaveRequests(), 'list_leave_requests', {}],
    [
      'some filters',
      () => service.listLeaveRequests({ status: 'PENDING', employeeId: undefined, page: 2, pageSize: 20 }),
      'list_leave_requests',
      { status: 'PENDING', page: 2, pageSize: 20 },
    ],
    ['detail', () => service.getLeaveRequest('r-1'), 'get_leave_request', { requestId: 'r-1' }],
    ['approve', () => service.approveLeaveRequest('r-1'), 'approve_leave_request', { requestId: 'r-1' }],
    ['reject without comment', () => service.rejectLeaveRequest('r-1'), 'reject_leave_request', { requestId: 'r-1' }],
    [
      'cancel with comment',
      () => service.cancelLeaveRequest('r-1', 'Erreur'),
      'cancel_leave_request',
      { requestId: 'r-1', comment: 'Erreur' },
    ],
    ['types', () => service.listLeaveTypes(), 'list_leave_types', { includeInactive: false }],
    ['all types', () => service.listLeaveTypes(true), 'list_leave_types', { includeInactive: true }],
    [
      'type update',
      () => service.updateLeaveType('lt-1', { active: false }),
      'update_leave_type',
      { leaveTypeId: 'lt-1', input: { active: false } },
    ],
    [
      'entitlements',
      () => service.getEmployeeEntitlements('e-1', 2025),
      'get_employee_entitlements',
      { employeeId: 'e-1', periodYear: 2025 },
    ],
    [
      'balances',
      () => service.getEmployeeLeaveBalances('e-1', 2025),
      'get_employee_leave_balances',
      { employeeId: 'e-1', periodYear: 2025 },
    ],
    [
      'absences',
      () => service.listAbsences({ status: 'UNJUSTIFIED', justificationRequired: false, pageSize: 1 }),
      'list_absences',
      { status: 'UNJUSTIFIED', justificationRequired: false, pageSize: 1 },
    ],
    ['absence', () => service.getAbsence('a-1'), 'get_absence', { absenceId: 'a-1' }],
    [
      'justify',
      () => service.justifyAbsence('a-1', { justificationStatus: 'JUSTIFIED' }),
      'justify_absence',
      { absenceId: 'a-1', input: { justificationStatus: 'JUSTIFIED' } },
    ],
  ])('%s sends the signed-in user and only the set values', async (_, call, command, args) => {
    useAuthStore.getState().setSession(sessionUser(), 's-1');
    const backend = installBackend({ [command]: () => null });
    await call();
    expect(backend.invoke).toHaveBeenCalledTimes(1);
    expect(backend.invoke.mock.calls[0][0]).toBe(command);
    expect(backend.invoke.mock.calls[0][1]).toStrictEqual({ userId: 'u-1', ...args });
  });

  it('inputs go through whole under "input"', async () => {
    useAuthStore.getState().setSession(sessionUser(), 's-1');
    const backend = installBackend({ create_leave_request: () => 'r-1', create_leave_type: () => 'lt-1', create_absence: () => 'a-1', upsert_leave_entitlement: () => 'le-1' });
    const request = { ...REQUEST, startPeriod: 'FULL' as const, endPeriod: 'PM' as const };
    await expect(service.createLeaveRequest(request)).resolves.toBe('r-1');
    await service.createLeaveType({ code: 'cp', nameFr: 'x', nameAr: 'y' });
    expect(backend.calls('create_leave_request')[0]).toStrictEqual({ userId: 'u-1', input: request });
    expect(backend.calls('create_leave_type')[0]).toStrictEqual({ userId: 'u-1', input: { code: 'cp', nameFr: 'x', nameAr: 'y' } });
  });
});
