import { Link, useLocation } from 'react-router';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../layout/PageHeader';
import { usePermissions } from '../../hooks/usePermissions';
import { LeavePermissionGate } from './components';
import { LeaveOverview } from './LeaveOverview';
import { LeaveRequestsPanel } from './LeaveRequestsPanel';
import { LeaveBalancesPanel } from './LeaveBalancesPanel';
import { LeaveTypesTab } from './LeaveTypesTab';

type LeaveTab = 'requests' | 'balances' | 'types';

/** The tab a path shows: the types, the balances, else the requests. */
export function leaveTabOf(pathname: string): LeaveTab {
  const path = pathname.replace(/\/+$/, '');
  if (path.endsWith('/types')) return 'types';
  if (path.endsWith('/balances')) return 'balances';
  return 'requests';
}

function TabLink({ to, label, current }: { to: string; label: string; current: string }) {
  const active = current === to;
  return (
    <Link
      to={to}
      aria-current={active ? 'page' : undefined}
      className={`-mb-px border-b-2 px-3 py-2 text-[14px] font-medium ${
        active ? 'border-primary text-primary' : 'border-transparent text-muted hover:text-text'
      }`}
    >
      {label}
    </Link>
  );
}

function LeavePageContent() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const { hasPermission } = usePermissions();
  const tab = leaveTabOf(pathname);
  const current = pathname.replace(/\/+$/, '') || '/';
  return (
    <div className="flex flex-col gap-6">
      <PageHeader title={t('leave.title')} description={t('leave.subtitle')} />
      <LeaveOverview />
      <nav aria-label={t('leave.title')} className="flex flex-wrap gap-1 border-b border-border">
        <TabLink to="/leaves" label={t('leave.requests')} current={current} />
        <TabLink to="/leaves/balances" label={t('leave.balances')} current={current} />
        {hasPermission('leave.manage_types') && <TabLink to="/leaves/types" label={t('leave.types')} current={current} />}
      </nav>
      {tab === 'types' ? <LeaveTypesTab /> : tab === 'balances' ? <LeaveBalancesPanel /> : <LeaveRequestsPanel />}
    </div>
  );
}

export function LeavePage() {
  return (
    <LeavePermissionGate permission="leave.read">
      <LeavePageContent />
    </LeavePermissionGate>
  );
}

export default LeavePage;
