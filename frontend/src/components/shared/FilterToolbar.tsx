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
      {/* The filters share the row, 160 px at least each, and wrap when it is full. A search field
          starts at twice that, so its whole hint shows; a field holding a list is as wide as its
          longest choice (up to 22 rem), so "Tous les départements" is never cut; the reset button
          keeps its own width at the end. */}
      <div className="flex flex-wrap items-end gap-3 [&>*]:min-w-[160px] [&>*]:flex-[1_1_160px] [&>*:has(select)]:w-fit [&>*:has(select)]:max-w-[22rem] [&>*:has(select)]:flex-[1_1_auto] [&>*:has(input[type=search])]:flex-[2_1_332px] [&>button]:min-w-0 [&>button]:flex-none">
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
