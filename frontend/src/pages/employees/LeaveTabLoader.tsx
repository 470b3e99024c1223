// The profile's leave and absence tabs load their panels when first opened, so the profile
// itself stays small.
import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';

const PANELS = {
  requests: lazy(() => import('../leave/LeaveRequestsPanel').then((module) => ({ default: module.LeaveRequestsPanel }))),
  balances: lazy(() => import('../leave/LeaveBalancesPanel').then((module) => ({ default: module.LeaveBalancesPanel }))),
  absences: lazy(() => import('../leave/AbsencesPanel').then((module) => ({ default: module.AbsencesPanel }))),
};

function TabLoading() {
  const { t } = useTranslation();
  return (
    <p role="status" className="py-6 text-muted">
      {t('common.loading')}
    </p>
  );
}

/** One of the leave panels, for this employee only. */
export function LeaveTabLoader({ panel, employeeId }: { panel: keyof typeof PANELS; employeeId: string }) {
  const Panel = PANELS[panel];
  return (
    <Suspense fallback={<TabLoading />}>
      <Panel employeeId={employeeId} />
    </Suspense>
  );
}
