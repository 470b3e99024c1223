import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../Button';

export function FilterToolbar({ children, reset, info }: { children: ReactNode; reset?: () => void; info?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <section
      aria-label={t('polish.filters')}
      className="@container mb-4 rounded-[var(--radius-card)] border border-border bg-surface p-3 shadow-card"
    >
      {/* A search field takes two columns where two fit, so its whole hint shows. */}
      <div className="grid grid-cols-[repeat(auto-fill,minmax(160px,1fr))] items-end gap-3 @min-[332px]:[&>*:has(input[type=search])]:col-span-2">
        {children}
        {reset && (
          <Button variant="ghost" compact onClick={reset}>
            {t('common.resetFilters')}
          </Button>
        )}
      </div>
      {info && (
        <p aria-live="polite" className="mt-2 text-[12px] text-muted">
          {info}
        </p>
      )}
    </section>
  );
}
