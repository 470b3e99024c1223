import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Info } from 'lucide-react';
import { getAppInfo, type AppInfo } from '../../lib/commands';
import { PageHeader } from '../../layout/PageHeader';
import { useLatestCall } from '../../hooks/useLatestCall';
import { Button } from '../../components/Button';

type State = { kind: 'loading' } | { kind: 'failed' } | { kind: 'loaded'; info: AppInfo };

export default function AboutPage() {
  const { t } = useTranslation();
  const [state, setState] = useState<State>({ kind: 'loading' });
  const begin = useLatestCall();

  const load = useCallback(() => {
    const isLatest = begin();
    setState({ kind: 'loading' });
    getAppInfo().then(
      (info) => {
        if (isLatest()) setState({ kind: 'loaded', info });
      },
      () => {
        if (isLatest()) setState({ kind: 'failed' });
      },
    );
  }, [begin]);

  // An answer that arrives after the page was left is dropped.
  useEffect(() => {
    load();
  }, [load]);

  return (
    <section className="rounded-[var(--radius-card)] border border-border bg-surface p-6 shadow-card">
      <div className="flex items-start gap-3">
        <Info aria-hidden="true" className="mt-1 size-6 text-info" />
        <PageHeader title={t('common.about')} />
      </div>
      {state.kind === 'loading' && (
        <p role="status" className="text-muted">
          {t('common.loading')}
        </p>
      )}
      {state.kind === 'failed' && (
        <div className="flex flex-col items-start gap-3">
          <p role="alert" className="text-danger">
            {t('common.errorOccurred')}
          </p>
          <Button variant="secondary" onClick={load}>
            {t('common.retry')}
          </Button>
        </div>
      )}
      {state.kind === 'loaded' && (
        <dl data-testid="app-info" className="grid grid-cols-[max-content_1fr] gap-x-6 gap-y-2">
          <dt className="text-muted">{t('settings.application')}</dt>
          <dd data-testid="app-name">{state.info.name}</dd>
          <dt className="text-muted">{t('common.version')}</dt>
          <dd>
            <bdi dir="ltr" data-testid="app-version">
              {state.info.version}
            </bdi>
          </dd>
          <dt className="text-muted">{t('common.environment')}</dt>
          <dd>{state.info.environment}</dd>
        </dl>
      )}
    </section>
  );
}
