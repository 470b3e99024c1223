import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { FileText, RefreshCw } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { useQuery } from '../../hooks/queries';
import { errorText, type Language } from './reportText';
import { ReportView } from './ReportView';
import { reportService } from './reportsService';

export { durationLabel, reportDescription, reportError, reportValue } from './reportHelpers';

export default function ReportsPage() {
  const { t, i18n } = useTranslation();
  const language: Language = i18n.language.startsWith('ar') ? 'ar' : 'fr';
  const [params, setParams] = useSearchParams();
  const [refresh, setRefresh] = useState(0);
  const [category, setCategory] = useState('all');
  const catalog = useQuery(`reports-catalog:${refresh}`, () => reportService.getCatalog());
  const code = params.get('report');
  const reports = catalog.data?.reports ?? [];
  const definition = code ? reports.find((report) => report.code === code) : undefined;

  const header = (
    <>
      <p className="mb-1 text-[11px] font-semibold uppercase tracking-[0.12em] text-muted">TAVREL ORVANTA</p>
      <PageHeader
        title={t('reports.title')}
        description={t('reports.subtitle')}
        actions={
          <Button variant="secondary" onClick={() => setRefresh((value) => value + 1)}>
            <RefreshCw aria-hidden="true" className="size-4" />
            {t('reports.refresh')}
          </Button>
        }
      />
    </>
  );

  if (catalog.loading && !catalog.data) {
    return (
      <div>
        {header}
        <p role="status" className="text-muted">
          {t('reports.loading')}
        </p>
      </div>
    );
  }
  if (catalog.error || !catalog.data) {
    return (
      <div>
        {header}
        <p role="alert" className="text-danger">
          {errorText(t, catalog.error)}
        </p>
      </div>
    );
  }

  if (definition) {
    return (
      <div>
        {header}
        <ReportView
          key={`${definition.code}:${language}:${refresh}:${params.toString()}`}
          catalog={catalog.data}
          definition={definition}
          language={language}
          params={params}
          setQuery={(query) => setParams(query)}
        />
      </div>
    );
  }

  const categories = ['all', ...new Set(reports.map((report) => report.category))];
  const shown = category === 'all' ? reports : reports.filter((report) => report.category === category);
  return (
    <div>
      {header}
      {reports.length === 0 ? (
        <p className="text-muted">{t('reports.noReports')}</p>
      ) : (
        <>
          <div role="group" aria-label={t('reports.categories')} className="mb-4 flex flex-wrap gap-2">
            {categories.map((name) => (
              <Button
                key={name}
                variant={category === name ? 'primary' : 'secondary'}
                aria-pressed={category === name}
                onClick={() => setCategory(name)}
              >
                {t(name === 'all' ? 'reports.category.all' : `reports.category.${name}`)}
              </Button>
            ))}
          </div>
          <div className="grid grid-cols-[repeat(auto-fill,minmax(240px,1fr))] gap-3">
            {shown.map((report) => (
              <button
                key={report.code}
                type="button"
                data-report={report.code}
                onClick={() => setParams({ report: report.code })}
                className="flex items-start gap-3 rounded-[var(--radius-card)] border border-border bg-surface p-4 text-start shadow-card hover:bg-hover-tint"
              >
                <FileText aria-hidden="true" className="mt-0.5 size-5 shrink-0 text-primary" />
                <span className="flex flex-col gap-1">
                  <span className="font-medium text-text">{report.title[language]}</span>
                  <span className="text-[12px] text-muted">{t(`reports.category.${report.category}`)}</span>
                </span>
              </button>
            ))}
          </div>
        </>
      )}
      {code && (
        <p role="alert" className="mt-4 text-danger">
          {t('reports.errors.UNKNOWN_REPORT')}
        </p>
      )}
    </div>
  );
}
