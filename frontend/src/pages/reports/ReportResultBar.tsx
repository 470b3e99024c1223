import { useTranslation } from 'react-i18next';
import { Download } from 'lucide-react';
import { Button } from '../../components/Button';
import { inputClass } from '../../components/FormField';
import { AutoDirectionText } from '../../components/shared/Isolated';
import { formatTimestamp } from '../../lib/dateUtils';
import { durationLabel, reportValue } from './reportHelpers';
import type { Language } from './reportText';
import type { ExportFormat, ReportDefinition, ReportPreview } from './reportsService';

const PAGE_SIZES = [10, 25, 50, 100];

interface ReportResultBarProps {
  definition: ReportDefinition;
  language: Language;
  locale: string;
  data: ReportPreview;
  canExport: boolean;
  /** Exports are offered but held while one runs or the rows reload. */
  exportDisabled: boolean;
  exportAs: (format: ExportFormat) => void;
  sort: string;
  setSort: (sort: string) => void;
  descending: boolean;
  setDescending: (update: (descending: boolean) => boolean) => void;
  pageSize: number;
  setPageSize: (pageSize: number) => void;
  setPage: (page: number) => void;
}

/** Above the rows: their count and date, the export buttons, the totals, and the order and page size. */
export function ReportResultBar({
  definition,
  language,
  locale,
  data,
  canExport,
  exportDisabled,
  exportAs,
  sort,
  setSort,
  descending,
  setDescending,
  pageSize,
  setPageSize,
  setPage,
}: ReportResultBarProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-3">
      <p data-testid="report-row-count" className="text-[13px] text-muted">
        {t('reports.rowCount', { count: data.total })} · {formatTimestamp(data.generatedAt, locale)}
      </p>
      {canExport && (
        <div className="flex flex-wrap gap-2">
          {definition.formats.map((format) => (
            <Button
              key={format}
              variant="secondary"
              disabled={exportDisabled}
              onClick={() => exportAs(format as ExportFormat)}
            >
              <Download size={16} aria-hidden="true" />
              {t(`reports.export.${format}`)}
            </Button>
          ))}
        </div>
      )}
      {data.totals.length > 0 && (
        <div className="flex flex-col gap-1">
          <dl className="flex flex-wrap gap-x-6 gap-y-1 text-[13px]">
            {data.totals.map((total) => {
              const column = definition.columns.find((entry) => entry.key === total.key);
              if (!column) return null;
              return (
                <div key={total.key} data-total={total.key} className="flex gap-2">
                  <dt className="text-muted">{durationLabel(column.label[language], column.kind)}</dt>
                  <dd className="font-medium">
                    <AutoDirectionText>{reportValue(total.value, column.kind, locale)}</AutoDirectionText>
                  </dd>
                </div>
              );
            })}
          </dl>
          <p className="text-[12px] text-muted">{t('reports.fullTotals')}</p>
        </div>
      )}
      <div className="flex flex-wrap items-end gap-3">
        <div className="flex flex-col gap-1">
          <label htmlFor="report-sort" className="text-[13px] font-medium text-text">
            {t('reports.sort')}
          </label>
          <select
            id="report-sort"
            className={inputClass}
            value={sort}
            onChange={(event) => {
              setSort(event.target.value);
              setPage(1);
            }}
          >
            {definition.columns.map((column) => (
              <option key={column.key} value={column.key}>
                {durationLabel(column.label[language], column.kind)}
              </option>
            ))}
          </select>
        </div>
        <Button
          variant="secondary"
          aria-pressed={descending}
          onClick={() => {
            setDescending((value) => !value);
            setPage(1);
          }}
        >
          {t(descending ? 'reports.descending' : 'reports.ascending')}
        </Button>
        <div className="flex flex-col gap-1">
          <label htmlFor="report-page-size" className="text-[13px] font-medium text-text">
            {t('reports.pageSize')}
          </label>
          <select
            id="report-page-size"
            className={inputClass}
            value={pageSize}
            onChange={(event) => {
              setPageSize(Number(event.target.value));
              setPage(1);
            }}
          >
            {PAGE_SIZES.map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        </div>
      </div>
    </div>
  );
}
