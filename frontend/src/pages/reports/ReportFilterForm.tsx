import type { FormEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { inputClass } from '../../components/FormField';
import type { ReportDefinition, ReportFilters, ReportOption } from './reportsService';

const SEARCH_MAX_LENGTH = 128;

interface ReportFilterFormProps {
  definition: ReportDefinition;
  /** The choices of each filter given as a list. */
  options: Record<string, ReportOption[] | string[]>;
  codeLabel: (key: string, value: string) => string;
  form: ReportFilters;
  change: (key: string, value: string) => void;
  apply: (event: FormEvent) => void;
  reset: () => void;
  search: string;
  setSearch: (search: string) => void;
  /** The employee search was refused. */
  searchFailed: boolean;
  /** The filters in the address, each with the text it shows. */
  appliedEntries: [string, string | number][];
  appliedText: (key: string, value: string | number) => string;
}

/** The report's filters: the employee search, the filter fields to apply or reset, and the filters applied. */
export function ReportFilterForm({
  definition,
  options,
  codeLabel,
  form,
  change,
  apply,
  reset,
  search,
  setSearch,
  searchFailed,
  appliedEntries,
  appliedText,
}: ReportFilterFormProps) {
  const { t } = useTranslation();

  const control = (key: string): ReactNode => {
    const id = `report-filter-${key}`;
    const label = t(`reports.filters.${key}`);
    const value = form[key] === undefined ? '' : String(form[key]);
    let input: ReactNode;
    if (key === 'dateFrom' || key === 'dateTo') {
      input = <input id={id} type="date" dir="ltr" className={inputClass} value={value} onChange={(e) => change(key, e.target.value)} />;
    } else if (key === 'year') {
      input = (
        <input id={id} type="number" dir="ltr" min={1900} max={9999} className={inputClass} value={value} onChange={(e) => change(key, e.target.value)} />
      );
    } else {
      const list = options[key] ?? [];
      input = (
        <select id={id} className={inputClass} value={value} onChange={(e) => change(key, e.target.value)}>
          <option value="">{t('reports.all')}</option>
          {list.map((entry) =>
            typeof entry === 'string' ? (
              <option key={entry} value={entry}>
                {codeLabel(key, entry)}
              </option>
            ) : (
              <option key={entry.id} value={entry.id}>
                {entry.label}
              </option>
            ),
          )}
        </select>
      );
    }
    return (
      <div key={key} className="flex flex-col gap-1">
        <label htmlFor={id} className="text-[13px] font-medium text-text">
          {label}
        </label>
        {input}
      </div>
    );
  };

  return (
    <>
      {definition.filters.includes('employeeId') && (
        <div className="flex flex-col gap-1">
          <label htmlFor="report-employee-search" className="text-[13px] font-medium text-text">
            {t('reports.searchEmployee')}
          </label>
          <input
            id="report-employee-search"
            type="search"
            className={inputClass}
            maxLength={SEARCH_MAX_LENGTH}
            name={t('reports.searchHint')}
            placeholder={t('reports.searchHint')}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          {searchFailed && (
            <p role="alert" className="text-danger">
              {t('reports.errors.DATABASE')}
            </p>
          )}
        </div>
      )}

      <form onSubmit={apply} className="flex flex-col gap-3">
        <div className="grid grid-cols-[repeat(auto-fill,minmax(200px,1fr))] gap-3">
          {definition.filters.filter((key) => key !== 'periodId').map(control)}
        </div>
        <div className="flex gap-2">
          <Button type="submit">{t('reports.apply')}</Button>
          <Button variant="secondary" onClick={reset}>
            {t('reports.reset')}
          </Button>
        </div>
      </form>

      <section aria-label={t('workflow.appliedFilters')} className="text-[13px]">
        <h3 className="font-medium text-text">{t('workflow.appliedFilters')}</h3>
        {appliedEntries.length === 0 ? (
          <p className="text-muted">{t('workflow.noOptionalFilters')}</p>
        ) : (
          <ul className="flex flex-wrap gap-x-4 gap-y-1 text-muted">
            {appliedEntries.map(([key, value]) => (
              <li key={key} data-filter={key}>
                {t(`reports.filters.${key}`)}: <bdi>{appliedText(key, value)}</bdi>
              </li>
            ))}
          </ul>
        )}
      </section>
    </>
  );
}
