import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Search } from 'lucide-react';
import { Button } from '../Button';
import { EmptyState } from '../FormField';
import { formatNumber } from '../../lib/hrFormatting';

export type Density = 'compact' | 'comfortable';

interface DataSurfaceProps {
  label: string;
  total?: number;
  loading?: boolean;
  error?: string | null;
  retry?: () => void;
  defaultDensity?: Density;
  children: ReactNode | ((density: Density) => ReactNode);
}

/** The frame of every list: result count, density toggle, loading and error states. */
export function DataSurface({ label, total = 0, loading, error, retry, defaultDensity = 'comfortable', children }: DataSurfaceProps) {
  const { t, i18n } = useTranslation();
  const [density, setDensity] = useState<Density>(defaultDensity);
  const compact = density === 'compact';
  const header =
    loading || error ? label : t('ux.results', { count: total, value: formatNumber(total, i18n.language) });
  return (
    <section className="overflow-hidden rounded-[var(--radius-card)] border border-border bg-surface shadow-card" data-density={density}>
      <div className="flex items-center justify-between gap-3 border-b border-border px-3 py-2">
        <p className="text-[13px] font-medium text-muted">{header}</p>
        <Button variant="ghost" compact aria-pressed={compact} onClick={() => setDensity(compact ? 'comfortable' : 'compact')}>
          {t('ux.compact')}
        </Button>
      </div>
      {loading ? (
        <div role="status" aria-label={t('common.loading')} className="flex flex-col gap-3 p-4">
          {Array.from({ length: 5 }, (_, row) => (
            <div key={row} className="grid grid-cols-4 gap-3">
              {Array.from({ length: 4 }, (_, cell) => (
                <div key={cell} className="h-4 animate-pulse rounded bg-inset" />
              ))}
            </div>
          ))}
        </div>
      ) : error ? (
        <div className="flex flex-col items-start gap-3 p-4">
          <p role="alert" className="text-danger">
            {error}
          </p>
          {retry && (
            <Button variant="secondary" onClick={retry}>
              {t('ux.retry')}
            </Button>
          )}
        </div>
      ) : typeof children === 'function' ? (
        children(density)
      ) : (
        children
      )}
    </section>
  );
}

export function NoResults({ description, reset }: { description?: string; reset?: () => void }) {
  const { t } = useTranslation();
  return (
    <EmptyState
      icon={<Search aria-hidden="true" className="size-6" />}
      title={t('suite.noResultsTitle')}
      description={description ?? t('suite.noResultsBody')}
      action={
        reset ? (
          <Button variant="secondary" onClick={reset}>
            {t('common.resetFilters')}
          </Button>
        ) : undefined
      }
    />
  );
}

