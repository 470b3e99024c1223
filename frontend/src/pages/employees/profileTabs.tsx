// The tabs of the employee profile, in their order on the strip. A tab is listed here once its
// content exists; `permission`, when set, is the code the user must hold to see it.
import type { ComponentType, ReactNode } from 'react';
import { BriefcaseBusiness, CalendarDays, FilePen, FolderOpen, History, UserRound } from 'lucide-react';
import { AttendanceTab, AttendanceTabIcon } from '../attendance/AttendanceTab';
import { ContractsTab } from './ContractsTab';
import { DocumentsTab } from './DocumentsTab';
import { HistoryTab, PersonalTab, ProfessionalTab } from './EmployeeProfileTabs';
import type { Employee } from './employeeService';
import { LeaveTabLoader } from './LeaveTabLoader';

export interface ProfileTab {
  id: string;
  labelKey: string;
  icon: ComponentType<{ 'aria-hidden'?: boolean | 'true'; className?: string }>;
  permission?: string;
  render: (employee: Employee) => ReactNode;
}

// The strip's order: personal, professional, contracts, documents, attendance, leave requests,
// leave balances, absences, history.
export const PROFILE_TABS: readonly ProfileTab[] = [
  { id: 'personal', labelKey: 'employees.tabPersonal', icon: UserRound, render: (employee) => <PersonalTab employee={employee} /> },
  {
    id: 'professional',
    labelKey: 'employees.tabProfessional',
    icon: BriefcaseBusiness,
    render: (employee) => <ProfessionalTab employee={employee} />,
  },
  { id: 'contracts', labelKey: 'employees.tabContracts', icon: FilePen, render: (employee) => <ContractsTab employeeId={employee.id} /> },
  {
    id: 'documents',
    labelKey: 'employees.tabDocuments',
    icon: FolderOpen,
    render: (employee) => <DocumentsTab employeeId={employee.id} />,
  },
  { id: 'attendance', labelKey: 'employees.tabAttendance', icon: AttendanceTabIcon, render: (employee) => <AttendanceTab employeeId={employee.id} /> },
  {
    id: 'leaves',
    labelKey: 'leave.requests',
    icon: CalendarDays,
    permission: 'leave.read',
    render: (employee) => <LeaveTabLoader key={employee.id} panel="requests" employeeId={employee.id} />,
  },
  {
    id: 'balances',
    labelKey: 'leave.balances',
    icon: CalendarDays,
    permission: 'leave.read',
    render: (employee) => <LeaveTabLoader key={employee.id} panel="balances" employeeId={employee.id} />,
  },
  {
    id: 'absences',
    labelKey: 'leave.absences',
    icon: CalendarDays,
    permission: 'absence.read',
    render: (employee) => <LeaveTabLoader key={employee.id} panel="absences" employeeId={employee.id} />,
  },
  { id: 'history', labelKey: 'employees.tabHistory', icon: History, render: (employee) => <HistoryTab employeeId={employee.id} /> },
];

/** The tabs a user with these permissions sees. */
export function visibleTabs(hasPermission: (code: string) => boolean): ProfileTab[] {
  return PROFILE_TABS.filter((tab) => !tab.permission || hasPermission(tab.permission));
}
