import {
  BarChart3,
  Briefcase,
  Building2,
  ClipboardCheck,
  Clock,
  DatabaseBackup,
  FilePen,
  Landmark,
  LayoutDashboard,
  ShieldCheck,
  SlidersHorizontal,
  UserX,
  Users,
  UsersRound,
} from 'lucide-react';
import type { FrameMenu, NavigationGroup, NavigationItem } from '../layout/menu';

/** First path segment → the permission that guards it. Other segments need none. */
export const routePermissions: Readonly<Record<string, string>> = {
  employees: 'employees.view',
  departments: 'departments.view',
  positions: 'positions.view',
  contracts: 'contracts.view',
  attendance: 'attendance.view',
  overtime: 'overtime.view',
  leaves: 'leave.read',
  absences: 'absence.read',
  documents: 'documents.view',
  reports: 'reports.view',
  company: 'settings.manage',
  settings: 'settings.manage',
  users: 'users.view',
  roles: 'roles.view',
  backup: 'backup.manage',
};

function segments(path: string): string[] {
  return path.split('/').filter((part) => part !== '');
}

/** The permission a path needs: employees.create, employees.edit, or its first segment's. */
export function requiredPermission(path: string): string | undefined {
  const parts = segments(path);
  const normalized = parts.join('/');
  if (normalized === 'employees/new') return 'employees.create';
  if (parts.length > 0 && parts[parts.length - 1] === 'edit') return 'employees.edit';
  const first = parts[0];
  return first !== undefined && Object.hasOwn(routePermissions, first) ? routePermissions[first] : undefined;
}

export const dashboardItem: NavigationItem = { path: '/', labelKey: 'navigation.dashboard', icon: LayoutDashboard };

export const navigationGroups: NavigationGroup[] = [
  {
    labelKey: 'navigation.personnel',
    items: [
      { path: '/employees', labelKey: 'navigation.employees', icon: Users },
      { path: '/departments', labelKey: 'navigation.departments', icon: Building2 },
      { path: '/positions', labelKey: 'navigation.positions', icon: Briefcase },
      { path: '/contracts', labelKey: 'navigation.contracts', icon: FilePen },
    ],
  },
  {
    labelKey: 'navigation.time',
    items: [
      { path: '/attendance', labelKey: 'navigation.attendance', icon: ClipboardCheck },
      { path: '/absences', labelKey: 'navigation.absences', icon: UserX },
      { path: '/overtime', labelKey: 'navigation.overtime', icon: Clock },
    ],
  },
  {
    labelKey: 'navigation.analysis',
    items: [{ path: '/reports', labelKey: 'navigation.reports', icon: BarChart3 }],
  },
  {
    labelKey: 'navigation.administration',
    items: [
      { path: '/company', labelKey: 'navigation.company', icon: Landmark },
      { path: '/users', labelKey: 'navigation.users', icon: UsersRound },
      { path: '/roles', labelKey: 'rbac.title', icon: ShieldCheck },
      { path: '/settings', labelKey: 'navigation.settings', icon: SlidersHorizontal },
      { path: '/backup', labelKey: 'navigation.backup', icon: DatabaseBackup },
    ],
  },
];

/** The groups and items a holder of `permissions` sees; empty groups are left out. */
export function visibleNavigation(permissions: readonly string[]): NavigationGroup[] {
  return navigationGroups
    .map((group) => ({
      ...group,
      items: group.items.filter((item) => {
        const needed = requiredPermission(item.path);
        return needed === undefined || permissions.includes(needed);
      }),
    }))
    .filter((group) => group.items.length > 0);
}

export const pageTitleKeys: Readonly<Record<string, string>> = {
  '/': 'navigation.dashboard',
  '/employees': 'navigation.employees',
  '/departments': 'navigation.departments',
  '/positions': 'navigation.positions',
  '/contracts': 'navigation.contracts',
  '/attendance': 'navigation.attendance',
  '/attendance/timesheet': 'attendance.timesheetTitle',
  '/attendance/schedules': 'attendance.schedulesTitle',
  '/overtime': 'navigation.overtime',
  '/backup': 'navigation.backup',
  '/reports': 'reports.title',
  '/settings': 'navigation.settings',
  '/company': 'navigation.company',
  '/users': 'navigation.users',
  '/roles': 'rbac.title',
  '/about': 'common.about',
  '/leaves': 'leave.title',
  '/leaves/balances': 'leave.balances',
  '/leaves/types': 'leave.types',
  '/absences': 'leave.absences',
};

/** The title key of a path: the exact path, then "/" + its first segment, else the subtitle. */
export function pageTitleKey(path: string): string {
  if (Object.hasOwn(pageTitleKeys, path)) return pageTitleKeys[path];
  const first = `/${segments(path)[0] ?? ''}`;
  if (Object.hasOwn(pageTitleKeys, first)) return pageTitleKeys[first];
  return 'brand.subtitle';
}

/** The menu and titles the application's frame shows. */
export const appMenu: FrameMenu = {
  dashboard: dashboardItem,
  groupsFor: visibleNavigation,
  titleKey: pageTitleKey,
};
