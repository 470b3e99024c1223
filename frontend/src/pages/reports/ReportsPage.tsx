import { useEffect, useMemo, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useSearchParams } from 'react-router';
import { Download, FileText, FolderOpen, RefreshCw, Save } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { inputClass } from '../../components/FormField';
import { ListTable, type Column } from '../../components/shared/ListTable';
import { Pagination } from '../../components/shared/Pagination';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { focusShown } from '../../lib/focusFirstError';
import { usePermissions } from '../../hooks/usePermissions';
import { useQuery } from '../../hooks/queries';
import { dictionaries } from '../../i18n';
import { formatDateKey, formatTimestamp } from '../../lib/dateUtils';
import { DurationText } from '../../components/shared/DurationText';
import { durationLabel, reportDescription, reportError, reportValue } from './reportHelpers';
import {
  reportService,
  type ExportFormat,
  type ReportCatalog,
  type ReportExport,
  type ReportColumn,
  type ReportDefinition,
  type ReportFilters,
  type ReportOption,
  type ReportRequest,
  type ReportRow,
} from './reportsService';

export { durationLabel, reportDescription, reportError, reportValue } from './reportHelpers';

const CONTRACT_TYPES = ['CDI', 'CDD', 'ANAPEC', 'STAGE', 'INTERIM', 'AUTRE'];
const EMPLOYEE_STATUSES = ['active', 'inactive', 'suspended', 'terminated', 'archived'];
const PAGE_SIZES = [10, 25, 50, 100];
const DEFAULT_PAGE_SIZE = 25;
const SEARCH_MAX_LENGTH = 128;
const MIN_TABLE_WIDTH = 480;
const COLUMN_WIDTH = 110;
const NUMERIC_KINDS = new Set(['money', 'integer', 'minutes']);
const IDENTIFIER_PARTS = ['matricule', 'reference', 'phone', 'email', 'check_in', 'check_out', 'code'];

type Language = 'fr' | 'ar';

function errorText(t: (key: string) => string, error: unknown): string {
  const code = reportError(error);
  const key = `reports.errors.${code}`;
  const text = t(key);
  return text === key ? t('reports.errors.DATABASE') : text;
}

/** Whether the dictionary of `language` labels this state code (own keys only). */
function stateLabel(t: (key: string) => string, language: Language, code: string): string | null {
  const states = dictionaries[language].reports.states as Record<string, string>;
  return Object.hasOwn(states, code) ? t(`reports.states.${code}`) : null;
}

/** The applied filters of the address: each filter of the report given a non-empty value. */
function filtersFromAddress(definition: ReportDefinition, params: URLSearchParams, today: string): ReportFilters {
  const filters: ReportFilters = {};
  for (const key of definition.filters) {
    const value = params.get(key);
    if (!value) continue;
    filters[key] = key === 'year' ? Number(value) : value;
  }
  if (definition.filters.includes('year') && filters.year === undefined) filters.year = Number(today.slice(0, 4));
  return filters;
}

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

interface ReportViewProps {
  catalog: ReportCatalog;
  definition: ReportDefinition;
  language: Language;
  params: URLSearchParams;
  setQuery: (query: Record<string, string>) => void;
}

function ReportView({ catalog, definition, language, params, setQuery }: ReportViewProps) {
  const { t } = useTranslation();
  const { hasPermission } = usePermissions();
  const locale = language === 'ar' ? 'ar-MA' : 'fr-MA';
  const applied = useMemo(() => filtersFromAddress(definition, params, catalog.today), [definition, params, catalog.today]);
  const [form, setForm] = useState<ReportFilters>(applied);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(DEFAULT_PAGE_SIZE);
  const [sort, setSort] = useState(definition.defaultSort);
  const [descending, setDescending] = useState(false);
  const [search, setSearch] = useState('');
  const [retry, setRetry] = useState(0);
  const [busy, setBusy] = useState(false);
  const [lastExport, setLastExport] = useState<ReportExport | null>(null);
  const [actionError, setActionError] = useState<unknown>(undefined);
  const [status, setStatus] = useState('');
  // Held outside the display state, so that two quick presses cannot both start an action.
  const running = useRef(false);
  const alive = useRef(true);
  const exportPanel = useRef<HTMLElement>(null);
  const actionErrorRef = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const request: ReportRequest = { code: definition.code, filters: applied, page, pageSize, sort, descending, language };
  const requestText = JSON.stringify(request);
  const preview = useQuery(`report:${requestText}:${retry}`, () => reportService.preview(request));
  const found = useQuery(
    `report-employees:${definition.code}:${search}`,
    () => reportService.searchEmployees(definition.code, search),
    search !== '',
  );

  const options: Record<string, ReportOption[] | string[]> = {
    contractType: CONTRACT_TYPES,
    employeeId: search !== '' ? (found.data ?? []) : catalog.employees,
    departmentId: catalog.departments,
    positionId: catalog.positions,
    employeeStatus: EMPLOYEE_STATUSES,
    status: definition.statuses,
    leaveTypeId: catalog.leaveTypes,
    periodId: catalog.periods,
  };
  const codeLabel = (key: string, value: string) =>
    key === 'status' || key === 'employeeStatus' ? (stateLabel(t, language, value) ?? value) : value;

  const apply = (event: FormEvent) => {
    event.preventDefault();
    const query: Record<string, string> = { report: definition.code };
    for (const [key, value] of Object.entries(form)) {
      if (value !== undefined && value !== '') query[key] = String(value);
    }
    setQuery(query);
  };
  const reset = () => setQuery({ report: definition.code });
  const change = (key: string, value: string) =>
    setForm((previous) => {
      const next = { ...previous };
      if (value === '') delete next[key];
      else next[key] = key === 'year' ? Number(value) : value;
      return next;
    });

  const appliedText = (key: string, value: string | number): string => {
    const list = options[key];
    const text = String(value);
    if (list) {
      for (const entry of list) {
        if (typeof entry === 'string' ? entry === text : entry.id === text) {
          return typeof entry === 'string' ? codeLabel(key, entry) : entry.label;
        }
      }
    }
    if (key === 'dateFrom' || key === 'dateTo') return formatDateKey(text, locale);
    if (key.endsWith('Id')) return t('workflow.selectedValue');
    return text;
  };
  const appliedEntries = Object.entries(applied).filter(([, value]) => value !== undefined && value !== '');
  const currentYear = Number(catalog.today.slice(0, 4));
  const filtered = appliedEntries.some(([key, value]) => (key === 'year' ? value !== currentYear : true));

  const columns: Column<ReportRow>[] = definition.columns.map((column, index) => ({
    key: column.key,
    label: durationLabel(column.label[language], column.kind),
    align: NUMERIC_KINDS.has(column.kind) ? 'end' : 'start',
    render: (row: ReportRow) => renderCell(column, row.cells[index] ?? '', row),
  }));

  function renderCell(column: ReportColumn, value: string, row: ReportRow): ReactNode {
    if (column.key === 'employee' && row.employeeId && hasPermission('employees.view')) {
      return (
        <Link to={`/employees/${encodeURIComponent(row.employeeId)}`} className="text-primary hover:underline">
          <AutoDirectionText>{reportValue(value, column.kind, locale)}</AutoDirectionText>
        </Link>
      );
    }
    if (column.key === 'state') {
      return (
        <span className="inline-flex whitespace-nowrap rounded-full border border-border bg-inset px-2.5 py-1 text-[12px] font-medium text-text">
          {stateLabel(t, language, value) ?? t('suite.unknownStatus')}
        </span>
      );
    }
    if (column.kind === 'minutes' && value !== '') return <DurationText minutes={value} />;
    if (column.kind !== 'text' || IDENTIFIER_PARTS.some((part) => column.key.includes(part))) {
      return <IdentifierText value={reportValue(value, column.kind, locale)} />;
    }
    return <AutoDirectionText>{reportValue(value, column.kind, locale)}</AutoDirectionText>;
  }

  const data = preview.loading ? undefined : preview.data;

  // A new export shows its panel below the results: it is brought into view with the focus on it.
  const lastExportId = lastExport?.id;
  useEffect(() => {
    if (lastExportId !== undefined) focusShown(exportPanel.current);
  }, [lastExportId]);
  // A refused export, opening or saving shows its error above the results, in view and focused.
  const refused = actionError !== undefined && !busy;
  useEffect(() => {
    if (refused) focusShown(actionErrorRef.current);
  }, [refused, actionError]);

  /** Runs one export, open or save at a time; its failure stays above the results. */
  const runAction = async (action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setActionError(undefined);
    setStatus('');
    try {
      await action();
    } catch (error) {
      if (alive.current) setActionError(error ?? 'DATABASE');
    } finally {
      running.current = false;
      if (alive.current) setBusy(false);
    }
  };
  const exportAs = (format: ExportFormat) =>
    runAction(async () => {
      const result = await reportService.generateExport(request, format);
      if (alive.current) setLastExport(result);
    });
  const openLast = (exported: ReportExport) =>
    runAction(async () => {
      await reportService.openExport(exported.id);
    });
  const saveLast = (exported: ReportExport) =>
    runAction(async () => {
      const saved = await reportService.saveExport(exported.id);
      if (alive.current) setStatus(t(saved ? 'reports.saved' : 'reports.cancelled'));
    });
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
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-end gap-3">
        <Button variant="secondary" onClick={() => setQuery({})}>
          {t('reports.back')}
        </Button>
        <div className="flex flex-col gap-1">
          <label htmlFor="report-choice" className="text-[13px] font-medium text-text">
            {t('reports.choose')}
          </label>
          <select
            id="report-choice"
            className={inputClass}
            value={definition.code}
            onChange={(event) => setQuery({ report: event.target.value })}
          >
            {catalog.reports.map((report) => (
              <option key={report.code} value={report.code}>
                {report.title[language]}
              </option>
            ))}
          </select>
        </div>
      </div>

      <section aria-label={definition.title[language]} className="rounded-[var(--radius-card)] border border-border bg-surface p-4">
        <h2 className="text-[18px] font-semibold text-text">{definition.title[language]}</h2>
        <p className="mt-1 text-[13px] text-muted">{reportDescription(definition.description[language])}</p>
      </section>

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
          {found.error !== undefined && (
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
                {t(`reports.filters.${key}`)}: <bdi>{appliedText(key, value as string | number)}</bdi>
              </li>
            ))}
          </ul>
        )}
      </section>

      {actionError !== undefined && (
        <p ref={actionErrorRef} role="alert" tabIndex={-1} data-testid="report-action-error" className="text-danger">
          {errorText(t, actionError)}
        </p>
      )}

      {data && (
        <div className="flex flex-col gap-3">
          <p data-testid="report-row-count" className="text-[13px] text-muted">
            {t('reports.rowCount', { count: data.total })} · {formatTimestamp(data.generatedAt, locale)}
          </p>
          {catalog.canExport && (
            <div className="flex flex-wrap gap-2">
              {definition.formats.map((format) => (
                <Button
                  key={format}
                  variant="secondary"
                  disabled={busy || preview.loading}
                  onClick={() => void exportAs(format as ExportFormat)}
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
      )}

      {busy && (
        <p role="status" data-testid="report-busy" className="text-[13px] text-muted">
          {t('reports.exporting')}
        </p>
      )}
      {status !== '' && (
        <p role="status" data-testid="report-status" className="text-[13px] text-text">
          {status}
        </p>
      )}
      {lastExport && (
        <section
          ref={exportPanel}
          tabIndex={-1}
          aria-label={lastExport.filename}
          data-testid="report-export-panel"
          className="flex flex-col gap-2 rounded-[var(--radius-card)] border border-border bg-surface p-4 text-[13px]"
        >
          <IdentifierText value={lastExport.filename} />
          <p className="text-text">{t('reports.exported', { count: lastExport.rowCount })}</p>
          <div className="flex flex-wrap gap-2">
            <Button variant="secondary" disabled={busy} onClick={() => void openLast(lastExport)}>
              <FolderOpen size={16} aria-hidden="true" />
              {t(lastExport.format === 'pdf' ? 'reports.openPrint' : 'reports.open')}
            </Button>
            <Button variant="secondary" disabled={busy} onClick={() => void saveLast(lastExport)}>
              <Save size={16} aria-hidden="true" />
              {t('reports.save')}
            </Button>
          </div>
          {lastExport.format === 'pdf' && <p className="text-muted">{t('reports.printHelp')}</p>}
        </section>
      )}

      <ListTable<ReportRow>
        rows={data?.rows ?? []}
        columns={columns}
        rowKey={(row) => row.id}
        label={definition.title[language]}
        total={data?.total}
        loading={preview.loading}
        error={preview.error !== undefined ? errorText(t, preview.error) : null}
        retry={() => setRetry((value) => value + 1)}
        filtered={filtered}
        reset={reset}
        emptyTitle={t('reports.empty')}
        emptyDescription={t('lists.reportEmpty')}
        minWidth={Math.max(MIN_TABLE_WIDTH, COLUMN_WIDTH * definition.columns.length)}
        footer={
          data ? <Pagination currentPage={page} totalItems={data.total} pageSize={pageSize} onPageChange={setPage} /> : undefined
        }
      />
    </div>
  );
}
