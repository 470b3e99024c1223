import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ShieldAlert } from 'lucide-react';
import { usePermissions } from '../hooks/usePermissions';
import { requiredPermission } from './navigation';

/** Shows the page only to a holder of the permission its path needs. */
export function RequirePermission({ path, children }: { path: string; children: ReactNode }) {
  const { t } = useTranslation();
  const { loading, hasPermission } = usePermissions();
  const needed = requiredPermission(path);
  if (loading) {
    return (
      <p role="status" className="text-muted">
        {t('common.loading')}
      </p>
    );
  }
  if (needed !== undefined && !hasPermission(needed)) {
    return (
      <div className="rounded-[var(--radius-card)] border border-border bg-surface p-8 shadow-card">
        <div role="alert" className="flex items-center gap-3 text-danger">
          <ShieldAlert aria-hidden="true" className="size-6" />
          <span className="font-medium">{t('common.accessDenied')}</span>
        </div>
      </div>
    );
  }
  return <>{children}</>;
}
