import { lazy, Suspense, type ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { AppLayout } from '../layout/AppLayout';
import { appMenu } from './navigation';
import { RequirePermission } from './RequirePermission';

// Pages are loaded when first visited.
const DashboardPage = lazy(() => import('../pages/dashboard/DashboardPage'));
const AboutPage = lazy(() => import('../pages/about/AboutPage'));
const DepartmentsPage = lazy(() => import('../pages/organisation/DepartmentsPage'));
const PositionsPage = lazy(() => import('../pages/organisation/PositionsPage'));
const CompanyPage = lazy(() => import('../pages/organisation/CompanyPage'));
const SettingsPage = lazy(() => import('../pages/organisation/SettingsPage'));
const UsersPage = lazy(() => import('../pages/access/UsersPage'));
const RolesPage = lazy(() => import('../pages/access/RolesPage'));
const ReportsPage = lazy(() => import('../pages/reports/ReportsPage'));
const AttendanceDashboardPage = lazy(() => import('../pages/attendance/AttendanceDashboardPage'));
const MonthlyTimesheetPage = lazy(() => import('../pages/attendance/MonthlyTimesheetPage'));
const SchedulesConfigPage = lazy(() => import('../pages/attendance/SchedulesConfigPage'));
const OvertimePage = lazy(() => import('../pages/attendance/OvertimePage'));
const BackupPage = lazy(() => import('../pages/backup/BackupPage'));
const AbsencesPage = lazy(() => import('../pages/leave/AbsencesPage'));
const EmployeesPage = lazy(() => import('../pages/employees/EmployeesPage'));
const EmployeeProfilePage = lazy(() => import('../pages/employees/EmployeeProfilePage'));
const ContractsPage = lazy(() => import('../pages/employees/ContractsPage'));
const LeavePage = lazy(() => import('../pages/leave/LeavePage'));
const EmployeeCreatePage = lazy(() =>
  import('../pages/employees/EmployeeFormPage').then((module) => ({ default: module.EmployeeCreatePage })),
);
const EmployeeEditPage = lazy(() =>
  import('../pages/employees/EmployeeFormPage').then((module) => ({ default: module.EmployeeEditPage })),
);

function Loading({ children }: { children: ReactNode }) {
  return (
    <Suspense
      fallback={
        <p role="status" className="text-muted">
          …
        </p>
      }
    >
      {children}
    </Suspense>
  );
}

function guarded(path: string, page: ReactNode) {
  return (
    <RequirePermission path={path}>
      <Loading>{page}</Loading>
    </RequirePermission>
  );
}

/** The route table: every page is a child of the layout; any other path goes to "/". */
export function AppRoutes() {
  return (
    <Routes>
      <Route element={<AppLayout menu={appMenu} />}>
        <Route
          index
          element={
            <Loading>
              <DashboardPage />
            </Loading>
          }
        />
        <Route path="attendance" element={guarded('attendance', <AttendanceDashboardPage />)} />
        <Route path="attendance/timesheet" element={guarded('attendance/timesheet', <MonthlyTimesheetPage />)} />
        <Route path="attendance/schedules" element={guarded('attendance/schedules', <SchedulesConfigPage />)} />
        <Route path="overtime" element={guarded('overtime', <OvertimePage />)} />
        <Route path="employees" element={guarded('employees', <EmployeesPage />)} />
        <Route path="employees/new" element={guarded('employees/new', <EmployeeCreatePage />)} />
        <Route path="employees/:id" element={guarded('employees/:id', <EmployeeProfilePage />)} />
        <Route path="employees/:id/edit" element={guarded('employees/:id/edit', <EmployeeEditPage />)} />
        <Route path="contracts" element={guarded('contracts', <ContractsPage />)} />
        <Route path="documents" element={guarded('documents', <Navigate to="/employees" replace />)} />
        <Route path="departments" element={guarded('departments', <DepartmentsPage />)} />
        <Route path="positions" element={guarded('positions', <PositionsPage />)} />
        <Route path="company" element={guarded('company', <CompanyPage />)} />
        <Route path="settings" element={guarded('settings', <SettingsPage />)} />
        <Route path="users" element={guarded('users', <UsersPage />)} />
        <Route path="roles" element={guarded('roles', <RolesPage />)} />
        <Route path="about" element={guarded('about', <AboutPage />)} />
        <Route path="reports" element={guarded('reports', <ReportsPage />)} />
        <Route path="backup" element={guarded('backup', <BackupPage />)} />
        <Route path="absences" element={guarded('absences', <AbsencesPage />)} />
        {['leaves', 'leaves/balances', 'leaves/types'].map((path) => (
          <Route key={path} path={path} element={guarded(path, <LeavePage />)} />
        ))}
      </Route>
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
