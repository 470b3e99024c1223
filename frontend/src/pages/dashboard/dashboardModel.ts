// What the dashboard page derives from its filters and from one overview answer.
import type { DashboardAlert, DashboardFilters, DashboardOverview, FilterKey } from './dashboardService';

export const SECTION_KEYS = ['workforce', 'attendance', 'leave', 'absence', 'overtime', 'deadlines'] as const;
export type SectionKey = (typeof SECTION_KEYS)[number];

export const EMPLOYEE_STATUSES = ['active', 'inactive', 'suspended', 'terminated', 'archived'] as const;

export const REPORTS_ROUTE = '/reports';

/** The filters with `key` set to `value`, or without `key` when the control was emptied. */
export function withFilter(filters: DashboardFilters, key: FilterKey, value: string): DashboardFilters {
  const next = { ...filters };
  if (value === '') delete next[key];
  else next[key] = value;
  return next;
}

/** The key of one load: the filters' JSON followed by the refresh counter. */
export function overviewKey(filters: DashboardFilters, refresh: number): string {
  return `${JSON.stringify(filters)}#${refresh}`;
}

export function isPresent(overview: DashboardOverview, key: SectionKey): boolean {
  const section = overview[key];
  return section !== undefined && section !== null;
}

export function hasData(overview: DashboardOverview, key: SectionKey): boolean {
  const section = overview[key];
  return section !== undefined && section !== null && !section.error && section.data !== null && section.data !== undefined;
}

export function anySectionFailed(overview: DashboardOverview): boolean {
  return SECTION_KEYS.some((key) => {
    const section = overview[key];
    return section !== undefined && section !== null && Boolean(section.error);
  });
}

export function noSectionPresent(overview: DashboardOverview): boolean {
  return SECTION_KEYS.every((key) => !isPresent(overview, key));
}

/**
 * The alert centre's items: the alerts, then the deadlines when present; only items with a
 * count above 0, and among items sharing an id only the first.
 */
export function alertItems(overview: DashboardOverview): DashboardAlert[] {
  const deadlines = overview.deadlines?.data ?? [];
  const seen = new Set<string>();
  const items: DashboardAlert[] = [];
  for (const item of [...(overview.alerts ?? []), ...deadlines]) {
    if (!(item.count > 0) || seen.has(item.id)) continue;
    seen.add(item.id);
    items.push(item);
  }
  return items;
}

/** The quick actions: the answer's routes, with "/reports" last for a holder of "reports.view". */
export function quickActionRoutes(actions: readonly string[], canViewReports: boolean): string[] {
  const routes = [...actions];
  if (canViewReports && !routes.includes(REPORTS_ROUTE)) routes.push(REPORTS_ROUTE);
  return routes;
}
