// Command wrappers of the time screens. Each sends one JSON object through `invokeCommand` and
// hands back its promise; `userId` is the signed-in user's at the moment of the call. Attendance
// records travel with snake_case keys, the arguments around them in camelCase.
import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';

export type AttendanceStatus = 'PRESENT' | 'LATE' | 'HALF_DAY' | 'ABSENT' | 'REST_DAY' | 'ON_LEAVE';

export interface AttendanceSummaryRow {
  id: string;
  employee_id: string;
  matricule: string;
  first_name: string;
  last_name: string;
  photo_path: string | null;
  department_name: string | null;
  position_title: string | null;
  date_key: string;
  schedule_name: string | null;
  first_check_in: string | null;
  last_check_out: string | null;
  expected_minutes: number;
  worked_minutes: number;
  late_minutes: number;
  early_departure_minutes: number;
  overtime_minutes: number;
  absence_minutes: number;
  status: string;
  is_manually_locked: boolean;
  lock_reason: string | null;
}

export interface DailyAttendanceStats {
  total_employees: number;
  present_count: number;
  late_count: number;
  absent_count: number;
  rest_or_leave_count: number;
  attendance_rate: number;
}

export interface DailyAttendanceResult {
  items: AttendanceSummaryRow[];
  stats: DailyAttendanceStats;
}

export interface MonthlyAttendanceResult {
  summaries: AttendanceSummaryRow[];
  total_worked_minutes: number;
  total_expected_minutes: number;
  total_late_minutes: number;
  total_overtime_minutes: number;
  total_absence_minutes: number;
  present_days: number;
  absent_days: number;
}

export interface RecordAttendanceEventPayload {
  employee_id: string;
  event_type: 'CHECK_IN' | 'CHECK_OUT' | 'MANUAL_IN' | 'MANUAL_OUT';
  date_key: string;
  time_key: string;
  source?: string;
  notes?: string;
}

export interface DailyAttendanceFilters {
  dateKey: string;
  departmentId?: string;
  status?: string;
  query?: string;
}

export interface BiometricImportRow {
  matricule: string;
  date: string;
  time: string;
  event_type: string;
}

export interface BiometricImportResult {
  imported_count: number;
  skipped_count: number;
  errors: string[];
}

export interface AttendanceCorrection {
  summaryId: string;
  workedMinutes: number;
  lateMinutes: number;
  overtimeMinutes: number;
  absenceMinutes: number;
  status: string;
  lockReason: string;
}

const orNull = (value: string | undefined) => (value ? value : null);

export const attendanceService = {
  listWorkSchedules: () => invokeCommand<unknown[]>('list_work_schedules', { userId: currentUserId() }),
  saveWorkSchedule: (payload: unknown) => invokeCommand('save_work_schedule', { userId: currentUserId(), payload }),
  assignEmployeeSchedule: (payload: unknown) =>
    invokeCommand('assign_employee_schedule', { userId: currentUserId(), payload }),
  recordAttendanceEvent: (payload: RecordAttendanceEventPayload) =>
    invokeCommand<string>('record_attendance_event', { userId: currentUserId(), payload }),
  getDailyAttendance: (filters: DailyAttendanceFilters) =>
    invokeCommand<DailyAttendanceResult>('get_daily_attendance', {
      userId: currentUserId(),
      dateKey: filters.dateKey,
      departmentId: orNull(filters.departmentId),
      status: orNull(filters.status),
      query: orNull(filters.query),
    }),
  getEmployeeMonthlyAttendance: (employeeId: string, year: number, month: number) =>
    invokeCommand<MonthlyAttendanceResult>('get_employee_monthly_attendance', {
      userId: currentUserId(),
      employeeId,
      year,
      month,
    }),
  importBiometricEvents: (rows: BiometricImportRow[]) =>
    invokeCommand<BiometricImportResult>('import_biometric_events', { userId: currentUserId(), rows }),
  updateAttendanceSummary: (correction: AttendanceCorrection) =>
    invokeCommand('update_attendance_summary', { userId: currentUserId(), ...correction }),
  readBiometricImportFile: (path: string) =>
    invokeCommand<string>('read_biometric_import_file', { userId: currentUserId(), path }),
};
