import { useTranslation } from 'react-i18next';
import { Hourglass } from 'lucide-react';
import { EmptyState } from '../components/FormField';

/** The layout's placeholder for a page that is not in this version yet. */
export default function ComingSoonPage() {
  const { t } = useTranslation();
  return (
    <div
      data-testid="coming-soon"
      className="rounded-[var(--radius-card)] border border-border bg-surface shadow-card"
    >
      <EmptyState
        icon={<Hourglass aria-hidden="true" className="size-6" />}
        title={t('common.comingSoon')}
        description={t('common.comingSoonDescription')}
      />
    </div>
  );
}
