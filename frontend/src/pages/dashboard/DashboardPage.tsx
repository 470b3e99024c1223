import { useEffect, useId, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router';
import {
  ArrowUpRight,
  Calendar,
  CalendarClock,
  CalendarX,
  ChevronRight,
  ClipboardCheck,
  FileText,
  Inbox,
  RefreshCw,
  UserCheck,
  UserPlus,
  Users,
  UserX,
} from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { IdentifierText } from '../../components/shared/Isolated';
import { useQuery } from '../../hooks/queries';
import { usePermissions } from '../../hooks/usePermissions';
import { formatDateKey } from '../../lib/dateUtils';
import { isInAppRoute } from '../../lib/routes';
import {
  alertItems,
  anySectionFailed,
  EMPLOYEE_STATUSES,
  hasData,
  isPresent,
  noSectionPresent,
  overviewKey,
  quickActionRoutes,
  withFilter,
} from './dashboardModel';
import {
  dashboardService,
  type DashboardAlert,
  type DashboardFilters,
  type DashboardOverview,
  type DepartmentHeadcount,
  type FilterKey,
} from './dashboardService';

const CARD = 'rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card';

/** A label bound to its one control (the control receives a generated id). */
function Field({ label, children }: { label: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-[13px] font-medium text-muted">
        {label}
      </label>
      {children(id)}
    </div>
  );
}

const CONTROL =
  'h-[38px] rounded-[var(--radius-control)] border border-control-border bg-surface px-3 text-[14px] text-text';

/** Space without a modifier opens a link like Enter does; a held, repeating key opens it once. */
function useSpaceOpens(to: string) {
  const navigate = useNavigate();
  return (event: KeyboardEvent<HTMLAnchorElement>) => {
    if (event.key !== ' ' || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    event.preventDefault();
    if (!event.repeat) navigate(to);
  };
}

interface MetricCardProps {
  label: string;
  value: number;
  to: string;
  icon: ReactNode;
  context: string;
}

function MetricCard({ label, value, to, icon, context }: MetricCardProps) {
  const onKeyDown = useSpaceOpens(to);
  return (
    <Link
      to={to}
      onKeyDown={onKeyDown}
      className={`${CARD} block hover:border-primary focus-visible:outline-2 focus-visible:outline-primary`}
    >
      <span className="flex items-center gap-2 text-muted">
        {icon}
        <span className="text-[13px] font-medium">{label}</span>
      </span>
      <IdentifierText value={value} className="mt-2 block text-[28px] font-semibold text-text" />
      <span className="mt-1 block text-[12px] text-muted">{context}</span>
    </Link>
  );
}

const SEVERITY_COLOURS: Record<string, string> = {
  CRITICAL: 'bg-rose-100 text-rose-800 dark:bg-rose-950 dark:text-rose-200',
  WARNING: 'bg-amber-100 text-amber-800 dark:bg-amber-950 dark:text-amber-200',
};
const INFO_COLOURS = 'bg-sky-100 text-sky-800 dark:bg-sky-950 dark:text-sky-200';

function AlertLine({ item, locale }: { item: DashboardAlert; locale: string }) {
  const { t } = useTranslation();
  const body = (
    <>
      <span className="flex flex-wrap items-center gap-2">
        <strong>{t(`analytics.alerts.${item.kind}`, { count: item.count, defaultValue: item.kind })}</strong>
        <span className={`rounded-full px-2 py-0.5 text-[12px] font-medium ${SEVERITY_COLOURS[item.severity] ?? INFO_COLOURS}`}>
          {t(`analytics.severity.${item.severity}`, { defaultValue: item.severity })}
        </span>
      </span>
      <span className="mt-1 block text-[12px] text-muted">
        {item.employeeName ? (
          <>
            <bdi dir="auto">{item.employeeName}</bdi>
            {' · '}
          </>
        ) : null}
        {formatDateKey(item.dueDate, locale)}
        {' · '}
        {t('analytics.details')}
      </span>
    </>
  );
  return (
    <li>
      {isInAppRoute(item.actionRoute) ? (
        <Link to={item.actionRoute} className="block rounded-[var(--radius-control)] p-2 hover:bg-hover-tint">
          {body}
        </Link>
      ) : (
        <div className="p-2">{body}</div>
      )}
    </li>
  );
}

const ACTION_ICONS: Record<string, ReactNode> = {
  '/employees/new': <UserPlus aria-hidden="true" className="size-5" />,
  '/attendance': <ClipboardCheck aria-hidden="true" className="size-5" />,
  '/leaves': <Calendar aria-hidden="true" className="size-5" />,
  '/absences': <CalendarX aria-hidden="true" className="size-5" />,
  '/reports': <FileText aria-hidden="true" className="size-5" />,
};

function AlertCentre({ overview, locale }: { overview: DashboardOverview; locale: string }) {
  const { t } = useTranslation();
  const items = alertItems(overview);
  const failed = anySectionFailed(overview);
  const listsContract = hasData(overview, 'deadlines') && items.some((item) => item.kind === 'contract');
  return (
    <section aria-labelledby="dashboard-alert-centre" className={CARD}>
      <h2 id="dashboard-alert-centre" className="mb-3 text-[17px] font-semibold">
        {t('analytics.alertCenter')}
      </h2>
      {items.length > 0 ? (
        <ul className="flex flex-col gap-1">
          {items.map((item) => (
            <AlertLine key={item.id} item={item} locale={locale} />
          ))}
        </ul>
      ) : failed ? (
        <p className="text-muted">{t('analytics.actionsUnavailable')}</p>
      ) : (
        <p className="flex items-center gap-2 text-muted">
          <Inbox aria-hidden="true" className="size-5" />
          {t('analytics.noAlerts')}
        </p>
      )}
      {listsContract && <p className="mt-3 text-[12px] text-muted">{t('analytics.deadlineLimit')}</p>}
    </section>
  );
}

function QuickActions({ routes }: { routes: string[] }) {
  const { t } = useTranslation();
  if (routes.length === 0) return null;
  return (
    <section aria-labelledby="dashboard-quick-actions" className={CARD}>
      <h2 id="dashboard-quick-actions" className="mb-3 text-[17px] font-semibold">
        {t('analytics.quickActions')}
      </h2>
      <ul className="flex flex-col gap-1">
        {routes.map((route) => (
          <li key={route}>
            <Link
              to={route}
              className="flex items-center gap-3 rounded-[var(--radius-control)] p-2 text-text hover:bg-hover-tint"
            >
              {ACTION_ICONS[route] ?? <ArrowUpRight aria-hidden="true" className="size-5" />}
              <span className="flex-1">{t(`analytics.actions.${route}`, { defaultValue: route })}</span>
              <ChevronRight aria-hidden="true" className="size-4 rtl:rotate-180" />
            </Link>
          </li>
        ))}
      </ul>
    </section>
  );
}

function LoadingCards({ label }: { label: string }) {
  return (
    <div role="status" aria-label={label} className="grid grid-cols-1 gap-4 sm:grid-cols-2 xl:grid-cols-4">
      {[0, 1, 2, 3].map((index) => (
        <div key={index} className={`${CARD} h-[120px] animate-pulse`} />
      ))}
    </div>
  );
}

function ErrorBox({ onRetry }: { onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <div role="alert" className="flex flex-wrap items-center justify-between gap-3 rounded-[var(--radius-card)] border border-rose-300 bg-rose-50 p-4 text-rose-900 dark:border-rose-800 dark:bg-rose-950 dark:text-rose-100">
      <span>{t('analytics.error')}</span>
      <Button variant="secondary" onClick={onRetry}>
        {t('analytics.retry')}
      </Button>
    </div>
  );
}

export default function DashboardPage() {
  const { t, i18n } = useTranslation();
  // Arabic screens write numbers with Latin digits, as Moroccan offices do ("ar-MA").
  const locale = i18n.language === 'ar' ? 'ar-MA' : 'fr';
  const { hasPermission } = usePermissions();
  const [filters, setFilters] = useState<DashboardFilters>({});
  const [refresh, setRefresh] = useState(0);
  const [lastAnswer, setLastAnswer] = useState<DashboardOverview | null>(null);
  const { loading, data, error } = useQuery(overviewKey(filters, refresh), () => dashboardService.getOverview(filters));

  useEffect(() => {
    if (data) setLastAnswer(data);
  }, [data]);

  const reload = () => setRefresh((count) => count + 1);
  const change = (key: FilterKey) => (value: string) => setFilters((current) => withFilter(current, key, value));
  const departments: DepartmentHeadcount[] = (lastAnswer?.departments ?? []).filter((row) => row.id !== null);
  const chosen = [
    filters.month,
    filters.departmentId !== undefined
      ? (departments.find((row) => row.id === filters.departmentId)?.name ?? undefined)
      : undefined,
    filters.employeeStatus !== undefined ? t(`analytics.employeeStatuses.${filters.employeeStatus}`) : undefined,
  ].filter((part): part is string => Boolean(part));

  return (
    <div className="flex flex-col gap-6">
      <PageHeader
        title={t('analytics.title')}
        description={t('analytics.subtitle')}
        actions={
          <div className="flex flex-wrap items-end gap-2">
            <Field label={t('analytics.referenceDate')}>
              {(id) => (
                <input
                  id={id}
                  type="date"
                  dir="ltr"
                  className={CONTROL}
                  value={filters.referenceDate ?? lastAnswer?.scope.referenceDate ?? ''}
                  onChange={(event) => change('referenceDate')(event.target.value)}
                />
              )}
            </Field>
            <Button variant="secondary" onClick={reload} disabled={loading}>
              <RefreshCw aria-hidden="true" className="size-4" />
              {t('analytics.refresh')}
            </Button>
          </div>
        }
      />

      <details className={CARD}>
        <summary className="cursor-pointer font-medium">
          {t('analytics.filters')}
          {chosen.length > 0 && <span className="text-muted">{` · ${chosen.join(' · ')}`}</span>}
        </summary>
        <form className="mt-4 grid grid-cols-1 gap-4 md:grid-cols-3" onSubmit={(event) => event.preventDefault()}>
          <Field label={t('analytics.month')}>
            {(id) => (
              <input
                id={id}
                type="month"
                dir="ltr"
                className={CONTROL}
                value={filters.month ?? lastAnswer?.scope.month ?? ''}
                onChange={(event) => change('month')(event.target.value)}
              />
            )}
          </Field>
          <Field label={t('analytics.department')}>
            {(id) => (
              <select
                id={id}
                className={CONTROL}
                value={filters.departmentId ?? ''}
                onChange={(event) => change('departmentId')(event.target.value)}
              >
                <option value="">{t('analytics.all')}</option>
                {departments.map((row) => (
                  <option key={row.id} value={row.id ?? ''}>
                    {row.name ?? ''}
                  </option>
                ))}
              </select>
            )}
          </Field>
          <Field label={t('analytics.employeeStatus')}>
            {(id) => (
              <select
                id={id}
                className={CONTROL}
                value={filters.employeeStatus ?? ''}
                onChange={(event) => change('employeeStatus')(event.target.value)}
              >
                <option value="">{t('analytics.all')}</option>
                {EMPLOYEE_STATUSES.map((status) => (
                  <option key={status} value={status}>
                    {t(`analytics.employeeStatuses.${status}`)}
                  </option>
                ))}
              </select>
            )}
          </Field>
          <p className="text-[12px] text-muted md:col-span-3">{t('analytics.filterContext')}</p>
        </form>
      </details>

      {loading ? (
        <LoadingCards label={t('analytics.loading')} />
      ) : error !== undefined || !data ? (
        <ErrorBox onRetry={reload} />
      ) : (
        <Overview overview={data} locale={locale} canViewReports={hasPermission('reports.view')} onRetry={reload} />
      )}
    </div>
  );
}

function Overview({
  overview,
  locale,
  canViewReports,
  onRetry,
}: {
  overview: DashboardOverview;
  locale: string;
  canViewReports: boolean;
  onRetry: () => void;
}) {
  const { t } = useTranslation();
  const { scope } = overview;
  const attendanceRoute = `/attendance?date=${scope.referenceDate}`;
  const workforce = hasData(overview, 'workforce') ? overview.workforce!.data! : null;
  const attendance = hasData(overview, 'attendance') ? overview.attendance!.data! : null;
  const leave = hasData(overview, 'leave') ? overview.leave!.data! : null;

  const unavailable = (['workforce', 'attendance', 'leave'] as const).filter((key) => {
    const section = overview[key];
    return section !== undefined && section !== null && !section.error && section.data === null;
  });
  const unavailableLabel = { workforce: 'active', attendance: 'present', leave: 'pendingLeave' } as const;

  const moduleLinks = [
    { key: 'workforce', to: '/employees', label: t('analytics.total') },
    { key: 'attendance', to: attendanceRoute, label: t('analytics.allAttendance') },
    { key: 'leave', to: '/leaves', label: t('analytics.upcomingLeave') },
    { key: 'absence', to: '/absences', label: t('analytics.absenceRecords') },
    { key: 'deadlines', to: '/contracts', label: t('analytics.deadlines') },
  ] as const;

  return (
    <div className="flex flex-col gap-6">
      <p className="text-[13px] text-muted">
        {formatDateKey(scope.referenceDate, locale)}
        {' · '}
        <bdi dir="ltr">{scope.timezone}</bdi>
        {' · '}
        {t('analytics.currentScope')}
      </p>

      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 xl:grid-cols-4">
        {workforce && (
          <MetricCard
            label={t('analytics.active')}
            value={workforce.active}
            to="/employees"
            icon={<Users aria-hidden="true" className="size-5" />}
            context={t('analytics.inactiveContext', { count: workforce.inactive })}
          />
        )}
        {attendance && (
          <MetricCard
            label={t('analytics.present')}
            value={attendance.present}
            to={attendanceRoute}
            icon={<UserCheck aria-hidden="true" className="size-5" />}
            context={t('analytics.presentMeaning')}
          />
        )}
        {attendance && (
          <MetricCard
            label={t('analytics.absent')}
            value={attendance.absent}
            to={attendanceRoute}
            icon={<UserX aria-hidden="true" className="size-5" />}
            context={t('analytics.absentMeaning')}
          />
        )}
        {leave && (
          <MetricCard
            label={t('analytics.pendingLeave')}
            value={leave.pending}
            to="/leaves?status=PENDING"
            icon={<CalendarClock aria-hidden="true" className="size-5" />}
            context={t('analytics.pendingContext')}
          />
        )}
      </div>

      {attendance && (
        <p className="text-[13px] text-muted">
          {t('analytics.coverage', {
            count: attendance.recorded,
            missing: attendance.withoutSummary,
            rest: attendance.rest,
            unresolved: attendance.unresolved,
          })}
        </p>
      )}

      {anySectionFailed(overview) && <ErrorBox onRetry={onRetry} />}

      {unavailable.map((key) => (
        <p key={key} className="text-muted">
          {t(`analytics.${unavailableLabel[key]}`)}
          {' · '}
          {t('analytics.unavailable')}
        </p>
      ))}

      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <AlertCentre overview={overview} locale={locale} />
        <QuickActions routes={quickActionRoutes(overview.actions ?? [], canViewReports)} />
      </div>

      <nav aria-label={t('analytics.moduleDetails')} className="flex flex-wrap items-center gap-x-4 gap-y-2 text-[14px]">
        <span className="text-muted">{t('analytics.moduleDetails')}</span>
        {moduleLinks
          .filter((link) => isPresent(overview, link.key))
          .map((link) => (
            <Link key={link.key} to={link.to} className="font-medium text-primary hover:underline">
              {link.label}
            </Link>
          ))}
      </nav>

      {noSectionPresent(overview) && <p className={`${CARD} text-muted`}>{t('analytics.restricted')}</p>}
    </div>
  );
}
