import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';

/** The dashboard filters: a key is present only once the user chose a value. */
export interface DashboardFilters {
  referenceDate?: string;
  month?: string;
  departmentId?: string;
  employeeStatus?: string;
}

export type FilterKey = keyof DashboardFilters;

export interface DashboardSection<T> {
  data: T | null;
  error: string | null;
}

export interface DashboardScope {
  referenceDate: string;
  month: string;
  start: string;
  end: string;
  previousStart: string;
  previousEnd: string;
  departmentId: string | null;
  employeeStatus: string | null;
  timezone: string;
  deadlineDays: number;
}

export interface DashboardAlert {
  id: string;
  kind: string;
  severity: string;
  count: number;
  entityId?: string | null;
  employeeName: string | null;
  dueDate: string;
  actionRoute: string;
}

export interface WorkforceData {
  total: number;
  active: number;
  inactive: number;
  hired: number;
}

export interface AttendanceData {
  present: number;
  absent: number;
  late: number;
  onLeave: number;
  rest: number;
  unresolved: number;
  withoutSummary: number;
  recorded: number;
}

export interface LeaveData {
  current: number;
  pending: number;
  upcoming: number;
  inPeriod: number;
}

export interface DepartmentHeadcount {
  id: string | null;
  name: string | null;
  active: number;
  total: number;
}

export interface DashboardOverview {
  scope: DashboardScope;
  workforce?: DashboardSection<WorkforceData> | null;
  attendance?: DashboardSection<AttendanceData> | null;
  leave?: DashboardSection<LeaveData> | null;
  absence?: DashboardSection<unknown> | null;
  overtime?: DashboardSection<number> | null;
  deadlines?: DashboardSection<DashboardAlert[]> | null;
  alerts: DashboardAlert[];
  departments: DepartmentHeadcount[];
  actions: string[];
}

export const dashboardService = {
  getOverview: (filters: DashboardFilters) =>
    invokeCommand<DashboardOverview>('get_dashboard_overview', { userId: currentUserId(), filters }),
};
