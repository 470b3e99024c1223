import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { inputClass } from '../../components/FormField';
import { ListTable } from '../../components/shared/ListTable';
import { Pagination } from '../../components/shared/Pagination';
import { focusShown } from '../../lib/focusFirstError';
import { useQuery } from '../../hooks/queries';
import { formatDateKey } from '../../lib/dateUtils';
import { reportDescription } from './reportHelpers';
import { useReportColumns } from './reportColumns';
import { ReportExportPanel } from './ReportExportPanel';
import { ReportFilterForm } from './ReportFilterForm';
import { ReportResultBar } from './ReportResultBar';
import { errorText, stateLabel, type Language } from './reportText';
import {
  reportService,
  type ExportFormat,
  type ReportCatalog,
  type ReportExport,
  type ReportDefinition,
  type ReportFilters,
  type ReportOption,
  type ReportRequest,
  type ReportRow,
} from './reportsService';

const CONTRACT_TYPES = ['CDI', 'CDD', 'ANAPEC', 'STAGE', 'INTERIM', 'AUTRE'];
const EMPLOYEE_STATUSES = ['active', 'inactive', 'suspended', 'terminated', 'archived'];
const DEFAULT_PAGE_SIZE = 25;
const MIN_TABLE_WIDTH = 480;
const COLUMN_WIDTH = 110;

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

interface ReportViewProps {
  catalog: ReportCatalog;
  definition: ReportDefinition;
  language: Language;
  params: URLSearchParams;
  setQuery: (query: Record<string, string>) => void;
}

/** One report: its filters, its rows a page at a time, and its exports. */
export function ReportView({ catalog, definition, language, params, setQuery }: ReportViewProps) {
  const { t } = useTranslation();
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
  // The dictionary key of the last outcome, translated when drawn.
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
  const appliedEntries = Object.entries(applied).filter(
    (entry): entry is [string, string | number] => entry[1] !== undefined && entry[1] !== '',
  );
  const currentYear = Number(catalog.today.slice(0, 4));
  const filtered = appliedEntries.some(([key, value]) => (key === 'year' ? value !== currentYear : true));

  const columns = useReportColumns(definition, language, locale);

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
      if (alive.current) setStatus(saved ? 'reports.saved' : 'reports.cancelled');
    });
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

      <ReportFilterForm
        definition={definition}
        options={options}
        codeLabel={codeLabel}
        form={form}
        change={change}
        apply={apply}
        reset={reset}
        search={search}
        setSearch={setSearch}
        searchFailed={found.error !== undefined}
        appliedEntries={appliedEntries}
        appliedText={appliedText}
      />

      {actionError !== undefined && (
        <p ref={actionErrorRef} role="alert" tabIndex={-1} data-testid="report-action-error" className="text-danger">
          {errorText(t, actionError)}
        </p>
      )}

      {data && (
        <ReportResultBar
          definition={definition}
          language={language}
          locale={locale}
          data={data}
          canExport={catalog.canExport}
          exportDisabled={busy || preview.loading}
          exportAs={(format) => void exportAs(format)}
          sort={sort}
          setSort={setSort}
          descending={descending}
          setDescending={setDescending}
          pageSize={pageSize}
          setPageSize={setPageSize}
          setPage={setPage}
        />
      )}

      {busy && (
        <p role="status" data-testid="report-busy" className="text-[13px] text-muted">
          {t('reports.exporting')}
        </p>
      )}
      {status !== '' && (
        <p role="status" data-testid="report-status" className="text-[13px] text-text">
          {t(status)}
        </p>
      )}
      {lastExport && (
        <ReportExportPanel
          lastExport={lastExport}
          panelRef={exportPanel}
          busy={busy}
          openLast={(exported) => void openLast(exported)}
          saveLast={(exported) => void saveLast(exported)}
        />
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
