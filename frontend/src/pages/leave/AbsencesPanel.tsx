import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus, RefreshCw } from 'lucide-react';
import { Button } from '../../components/Button';
import { FilterToolbar } from '../../components/shared/FilterToolbar';
import { ListTable, type Column } from '../../components/shared/ListTable';
import { Pagination } from '../../components/shared/Pagination';
import { AutoDirectionText } from '../../components/shared/Isolated';
import { useCachedQuery } from '../../hooks/queries';
import { usePermissions } from '../../hooks/usePermissions';
import { EMPTY_VALUE, formatDateKey } from '../../lib/dateUtils';
import { DurationText } from '../../components/shared/DurationText';
import { localeOf } from '../../lib/hrFormatting';
import { PageHeader } from '../../layout/PageHeader';
import {
  ABSENCE_STATUSES,
  EmployeeSelect,
  LeaveField,
  LeavePermissionGate,
  LeaveStatusBadge,
  leaveErrorKind,
  listAbsences,
  type AbsenceRecord,
  type Paginated,
} from './components';
import { AbsenceCreateDialog } from './AbsenceCreateDialog';
import { AbsenceDetailDialog } from './AbsenceDetailDialog';
import {
  absenceFiltersChanged,
  absenceListArgs,
  initialAbsenceListFilters,
  justificationChoice,
  justificationFromChoice,
  type AbsenceListFilters,
} from './absenceSchema';

const controlClass =
  'block h-[38px] w-full rounded-[var(--radius-control)] border border-control-border bg-surface px-3 text-[14px] text-text';

/** The absences, filtered, for every employee or the given one. */
export function AbsencesPanel({ employeeId }: { employeeId?: string }) {
  return (
    <LeavePermissionGate permission="absence.read">
      <AbsencesList key={employeeId ?? ''} employeeId={employeeId} />
    </LeavePermissionGate>
  );
}

function AbsencesList({ employeeId }: { employeeId?: string }) {
  const { t, i18n } = useTranslation();
  const locale = localeOf(i18n.language);
  const { hasPermission } = usePermissions();
  const canCreate = hasPermission('absence.create');
  const [filters, setFilters] = useState<AbsenceListFilters>(() => initialAbsenceListFilters(employeeId));
  const [creating, setCreating] = useState(false);
  const [openId, setOpenId] = useState<string | null>(null);

  const args = absenceListArgs(filters);
  const query = useCachedQuery<Paginated<AbsenceRecord>>(`absences:${JSON.stringify(args)}`, () => listAbsences(args));
  const answer = query.data;
  const rows = Array.isArray(answer?.items) ? answer.items : [];

  // Every filter change returns to page 1; an emptied value is unset.
  const setFilter = <K extends keyof AbsenceListFilters>(key: K, value: AbsenceListFilters[K]) =>
    setFilters((current) => ({ ...current, [key]: value === '' ? undefined : value, page: 1 }));
  const filtered = absenceFiltersChanged(filters, employeeId);
  const reset = () => setFilters((current) => initialAbsenceListFilters(employeeId, current.pageSize));

  const actions = (
    <>
      <Button variant="secondary" onClick={query.reload}>
        <RefreshCw aria-hidden="true" className="size-4" />
        {t('leave.refresh')}
      </Button>
      {canCreate && (
        <Button onClick={() => setCreating(true)}>
          <Plus aria-hidden="true" className="size-4" />
          {t('leave.newAbsence')}
        </Button>
      )}
    </>
  );

  const columns: Column<AbsenceRecord>[] = [
    { key: 'employee', label: t('leave.employee'), render: (row) => <AutoDirectionText>{row.employeeName}</AutoDirectionText> },
    { key: 'type', label: t('leave.fields.absenceType'), render: (row) => <AutoDirectionText>{row.absenceType}</AutoDirectionText> },
    { key: 'date', label: t('leave.fields.absenceDate'), render: (row) => formatDateKey(row.absenceDate, locale) },
    {
      key: 'duration',
      label: t('leave.duration'),
      align: 'end',
      priority: 2,
      render: (row) => <DurationText minutes={row.durationMinutes} />,
    },
    { key: 'status', label: t('leave.statusLabel'), render: (row) => <LeaveStatusBadge value={row.status} /> },
    {
      key: 'reason',
      label: t('leave.fields.reason'),
      priority: 3,
      render: (row) => (row.reason ? <AutoDirectionText>{row.reason}</AutoDirectionText> : EMPTY_VALUE),
    },
    {
      key: 'actions',
      label: t('common.actions'),
      align: 'end',
      actions: true,
      render: (row) => (
        <Button variant="secondary" compact aria-label={`${t('suite.open')} · ${row.employeeName}`} onClick={() => setOpenId(row.id)}>
          {t('suite.open')}
        </Button>
      ),
    },
  ];

  return (
    <div className="flex flex-col gap-4" dir={i18n.dir()}>
      {employeeId ? (
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div>
            <h2 className="text-[17px] font-semibold">{t('leave.absences')}</h2>
            <p className="mt-1 text-muted">{t('leave.absenceHint')}</p>
          </div>
          <div className="flex flex-wrap items-center gap-2">{actions}</div>
        </div>
      ) : (
        <PageHeader title={t('leave.absences')} description={t('leave.absenceHint')} actions={actions} />
      )}

      <FilterToolbar reset={filtered ? reset : undefined}>
        {!employeeId && (
          <EmployeeSelect value={filters.employeeId ?? ''} onChange={(value: string) => setFilter('employeeId', value)} />
        )}
        <LeaveField label={t('leave.statusLabel')}>
          <select className={controlClass} value={filters.status ?? ''} onChange={(event) => setFilter('status', event.target.value)}>
            <option value="">{t('leave.allStatuses')}</option>
            {ABSENCE_STATUSES.map((status) => (
              <option key={status} value={status}>
                {t(`leave.status.${status}`)}
              </option>
            ))}
          </select>
        </LeaveField>
        <LeaveField label={t('leave.from')}>
          <input
            type="date"
            dir="ltr"
            className={controlClass}
            value={filters.dateFrom ?? ''}
            onChange={(event) => setFilter('dateFrom', event.target.value)}
          />
        </LeaveField>
        <LeaveField label={t('leave.to')}>
          <input
            type="date"
            dir="ltr"
            className={controlClass}
            min={filters.dateFrom}
            value={filters.dateTo ?? ''}
            onChange={(event) => setFilter('dateTo', event.target.value)}
          />
        </LeaveField>
        <LeaveField label={t('leave.fields.justificationRequired')}>
          <select
            className={controlClass}
            value={justificationChoice(filters.justificationRequired)}
            onChange={(event) => setFilter('justificationRequired', justificationFromChoice(event.target.value))}
          >
            <option value="">{t('leave.all')}</option>
            <option value="true">{t('leave.yes')}</option>
            <option value="false">{t('leave.no')}</option>
          </select>
        </LeaveField>
      </FilterToolbar>

      <ListTable
        rows={rows}
        columns={columns}
        rowKey={(row) => row.id}
        label={t('leave.absences')}
        total={typeof answer?.total === 'number' ? answer.total : rows.length}
        loading={query.loading && !answer}
        error={query.error !== undefined ? t(`leave.errors.${leaveErrorKind(query.error)}`) : null}
        retry={query.reload}
        filtered={filtered}
        reset={reset}
        emptyTitle={t('leave.empty.absences')}
        emptyDescription={t('leave.empty.hint')}
        emptyAction={
          canCreate ? (
            <Button onClick={() => setCreating(true)}>{t('lists.createFirstAbsence')}</Button>
          ) : undefined
        }
        footer={
          <Pagination
            currentPage={answer?.page ?? filters.page}
            totalItems={typeof answer?.total === 'number' ? answer.total : 0}
            pageSize={answer?.pageSize ?? filters.pageSize}
            onPageChange={(page) => setFilters((current) => ({ ...current, page }))}
            onPageSizeChange={(pageSize) => setFilters((current) => ({ ...current, pageSize, page: 1 }))}
          />
        }
      />

      {creating && <AbsenceCreateDialog employeeId={employeeId} onClose={() => setCreating(false)} />}
      {openId !== null && <AbsenceDetailDialog id={openId} onClose={() => setOpenId(null)} />}
    </div>
  );
}
