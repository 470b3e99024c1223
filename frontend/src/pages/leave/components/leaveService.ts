// Command wrappers of the leave, absence and balance screens, with the records they carry.
// Each sends one JSON object through `invokeCommand`; `userId` is the signed-in user's at the
// moment of the call, and a value the caller leaves unset is left out of the object.
import { invokeCommand } from '../../../lib/ipc';
import { currentUserId } from '../../../stores/authStore';

export const LEAVE_REQUEST_STATUSES = ['DRAFT', 'PENDING', 'APPROVED', 'REJECTED', 'CANCELLED'] as const;
export const ABSENCE_STATUSES = ['RECORDED', 'JUSTIFIED', 'UNJUSTIFIED', 'CANCELLED'] as const;
export const LEAVE_PERIODS = ['FULL', 'AM', 'PM'] as const;

export type LeaveRequestStatus = (typeof LEAVE_REQUEST_STATUSES)[number];
export type AbsenceStatus = (typeof ABSENCE_STATUSES)[number];
export type LeavePeriod = (typeof LEAVE_PERIODS)[number];

export interface Paginated<T> {
  items: T[];
  total: number;
  page: number;
  pageSize: number;
}

export interface LeaveRequestItem {
  id: string;
  employeeId: string;
  employeeName: string;
  typeId: string;
  typeName: string;
  startDate: string;
  endDate: string;
  startPeriod: LeavePeriod;
  endPeriod: LeavePeriod;
  requestedMinutes: number;
  status: LeaveRequestStatus;
  reason: string | null;
  createdAt: string;
}

export interface LeaveStatusChange {
  id: string;
  oldStatus: LeaveRequestStatus | null;
  newStatus: LeaveRequestStatus;
  comment: string | null;
  changedBy: string | null;
  createdAt: string;
  /** The deciding user's full name; null when the user is unknown. */
  changedByName?: string | null;
}

export interface LeaveRequestDetail extends LeaveRequestItem {
  typeCode: string;
  submittedAt: string | null;
  approvedAt: string | null;
  rejectedAt: string | null;
  cancelledAt: string | null;
  history: LeaveStatusChange[];
}

export interface LeaveType {
  id: string;
  code: string;
  nameFr: string;
  nameAr: string;
  description: string | null;
  color: string;
  active: boolean;
  requiresApproval: boolean;
  requiresDocument: boolean;
  deductsBalance: boolean;
  impactsAttendance: boolean;
  allowsHalfDay: boolean;
  allowsHourly: boolean;
  displayOrder: number;
  createdAt: string;
  updatedAt: string;
}

export interface LeaveBalance {
  leaveTypeId: string;
  leaveTypeName: string;
  periodYear: number;
  entitledMinutes: number;
  carriedOverMinutes: number;
  adjustmentMinutes: number;
  consumedMinutes: number;
  availableMinutes: number;
}

export interface LeaveEntitlement {
  id: string;
  employeeId: string;
  leaveTypeId: string;
  leaveTypeName: string;
  periodYear: number;
  entitledMinutes: number;
  carriedOverMinutes: number;
  adjustmentMinutes: number;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface AbsenceRecord {
  id: string;
  employeeId: string;
  employeeName: string;
  absenceDate: string;
  durationMinutes: number;
  absenceType: string;
  reason: string | null;
  status: AbsenceStatus;
  justificationRequired: boolean;
  justificationStatus: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface LeaveRequestFilters {
  employeeId?: string;
  status?: string;
  leaveTypeId?: string;
  startDateFrom?: string;
  startDateTo?: string;
  page?: number;
  pageSize?: number;
}

export interface LeaveRequestInput {
  employeeId: string;
  leaveTypeId: string;
  startDate: string;
  endDate: string;
  startPeriod: LeavePeriod;
  endPeriod: LeavePeriod;
  reason?: string;
}

/** The fields of a leave type form; creation sends no `active`, an update no `code`. */
export interface LeaveTypeFields {
  code: string;
  nameFr: string;
  nameAr: string;
  description: string;
  color: string;
  displayOrder: number;
  active: boolean;
  requiresApproval: boolean;
  requiresDocument: boolean;
  deductsBalance: boolean;
  impactsAttendance: boolean;
  allowsHalfDay: boolean;
  allowsHourly: boolean;
}
export type LeaveTypeCreateInput = Partial<Omit<LeaveTypeFields, 'active'>> & Pick<LeaveTypeFields, 'code' | 'nameFr' | 'nameAr'>;
export type LeaveTypeUpdateInput = Partial<Omit<LeaveTypeFields, 'code'>>;

export interface LeaveEntitlementInput {
  employeeId: string;
  leaveTypeId: string;
  periodYear: number;
  entitledMinutes: number;
  carriedOverMinutes: number;
  adjustmentMinutes: number;
  notes?: string;
}

export interface AbsenceFilters {
  employeeId?: string;
  dateFrom?: string;
  dateTo?: string;
  status?: string;
  justificationRequired?: boolean;
  page?: number;
  pageSize?: number;
}

export interface AbsenceInput {
  employeeId: string;
  absenceDate: string;
  durationMinutes: number;
  absenceType: string;
  reason?: string;
  notes?: string;
  justificationRequired: boolean;
}

export interface JustifyAbsenceInput {
  justificationStatus: string;
  notes?: string;
}

/** The argument object of a call: `userId` first, then every value that is set. */
export function commandArgs(values: Record<string, unknown>): Record<string, unknown> {
  const args: Record<string, unknown> = { userId: currentUserId() };
  for (const [key, value] of Object.entries(values)) {
    if (value !== undefined && value !== null) args[key] = value;
  }
  return args;
}

export const listLeaveRequests = (filters: LeaveRequestFilters = {}) =>
  invokeCommand<Paginated<LeaveRequestItem>>(
    'list_leave_requests',
    commandArgs({
      employeeId: filters.employeeId,
      status: filters.status,
      leaveTypeId: filters.leaveTypeId,
      startDateFrom: filters.startDateFrom,
      startDateTo: filters.startDateTo,
      page: filters.page,
      pageSize: filters.pageSize,
    }),
  );

export const getLeaveRequest = (id: string) =>
  invokeCommand<LeaveRequestDetail>('get_leave_request', commandArgs({ requestId: id }));

export const createLeaveRequest = (input: LeaveRequestInput) =>
  invokeCommand<string>('create_leave_request', commandArgs({ input }));

export const approveLeaveRequest = (id: string) =>
  invokeCommand<null>('approve_leave_request', commandArgs({ requestId: id }));

export const rejectLeaveRequest = (id: string, comment?: string) =>
  invokeCommand<null>('reject_leave_request', commandArgs({ requestId: id, comment }));

export const cancelLeaveRequest = (id: string, comment?: string) =>
  invokeCommand<null>('cancel_leave_request', commandArgs({ requestId: id, comment }));

export const listLeaveTypes = (includeInactive = false) =>
  invokeCommand<LeaveType[]>('list_leave_types', commandArgs({ includeInactive }));

export const createLeaveType = (input: LeaveTypeCreateInput) =>
  invokeCommand<string>('create_leave_type', commandArgs({ input }));

export const updateLeaveType = (id: string, input: LeaveTypeUpdateInput) =>
  invokeCommand<null>('update_leave_type', commandArgs({ leaveTypeId: id, input }));

export const getEmployeeEntitlements = (employeeId: string, year: number) =>
  invokeCommand<LeaveEntitlement[]>('get_employee_entitlements', commandArgs({ employeeId, periodYear: year }));

export const upsertLeaveEntitlement = (input: LeaveEntitlementInput) =>
  invokeCommand<string>('upsert_leave_entitlement', commandArgs({ input }));

export const getEmployeeLeaveBalances = (employeeId: string, year: number) =>
  invokeCommand<LeaveBalance[]>('get_employee_leave_balances', commandArgs({ employeeId, periodYear: year }));

export const listAbsences = (filters: AbsenceFilters = {}) =>
  invokeCommand<Paginated<AbsenceRecord>>(
    'list_absences',
    commandArgs({
      employeeId: filters.employeeId,
      dateFrom: filters.dateFrom,
      dateTo: filters.dateTo,
      status: filters.status,
      justificationRequired: filters.justificationRequired,
      page: filters.page,
      pageSize: filters.pageSize,
    }),
  );

export const getAbsence = (id: string) => invokeCommand<AbsenceRecord>('get_absence', commandArgs({ absenceId: id }));

export const createAbsence = (input: AbsenceInput) => invokeCommand<string>('create_absence', commandArgs({ input }));

export const justifyAbsence = (id: string, input: JustifyAbsenceInput) =>
  invokeCommand<null>('justify_absence', commandArgs({ absenceId: id, input }));
