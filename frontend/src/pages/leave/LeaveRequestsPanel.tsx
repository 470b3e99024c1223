import { useId, useState } from 'react';
import { useSearchParams } from 'react-router';
import { useTranslation } from 'react-i18next';
import { Plus, RefreshCw } from 'lucide-react';
import { Button } from '../../components/Button';
import { inputClass } from '../../components/FormField';
import { FilterToolbar } from '../../components/shared/FilterToolbar';
import { Pagination } from '../../components/shared/Pagination';
import { useCachedQuery } from '../../hooks/queries';
import { usePermissions } from '../../hooks/usePermissions';
import { formatDateKey, formatTimestamp } from '../../lib/dateUtils';
import { DurationText } from '../../components/shared/DurationText';
import { localeOf } from '../../lib/hrFormatting';
import {
  EmployeeSelect,
  LEAVE_REQUEST_STATUSES,
  LeaveEmptyState,
  LeaveErrorNotice,
  LeaveField,
  LeaveLoading,
  LeavePermissionGate,
  LeaveStatusBadge,
  LeaveTypeSelect,
  listLeaveRequests,
  type LeaveRequestFilters,
} from './components';
import { LeaveRequestDetailDialog } from './LeaveRequestDetailDialog';
import { LeaveRequestDialog } from './LeaveRequestDialog';

const FIRST_PAGE_SIZE = 20;

/** The filters a panel starts from: only status=PENDING of the address is honoured. */
export function initialRequestFilters(search: URLSearchParams, employeeId?: string): LeaveRequestFilters {
  return {
    employeeId: employeeId || undefined,
    status: search.get('status') === 'PENDING' ? 'PENDING' : undefined,
    page: 1,
    pageSize: FIRST_PAGE_SIZE,
  };
}

const unset = (value: string) => (value === '' ? undefined : value);

export function LeaveRequestsPanel({ employeeId }: { employeeId?: string }) {
  return (
    <LeavePermissionGate permission="leave.read">
      <RequestsContent employeeId={employeeId} />
    </LeavePermissionGate>
  );
}

function RequestsContent({ employeeId }: { employeeId?: string }) {
  const { t, i18n } = useTranslation();
  const locale = localeOf(i18n.language);
  const [search] = useSearchParams();
  const { hasPermission } = usePermissions();
  const [filters, setFilters] = useState<LeaveRequestFilters>(() => initialRequestFilters(search, employeeId));
  const [creating, setCreating] = useState(false);
  const [detailId, setDetailId] = useState<string | null>(() => search.get('requestId') || null);
  const requests = useCachedQuery(`requests:${JSON.stringify(filters)}`, () => listLeaveRequests(filters));

  const filter = (change: Partial<LeaveRequestFilters>) => setFilters((current) => ({ ...current, ...change, page: 1 }));
  const page = requests.data;
  const titleId = useId();

  return (
    <section aria-labelledby={titleId} className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 id={titleId} className="text-[18px] font-semibold">
          {t('leave.requests')}
        </h2>
        <div className="flex flex-wrap gap-2">
          <Button variant="secondary" onClick={requests.reload}>
            <RefreshCw aria-hidden="true" className="size-4" />
            {t('leave.refresh')}
          </Button>
          {hasPermission('leave.create') && (
            <Button onClick={() => setCreating(true)}>
              <Plus aria-hidden="true" className="size-4" />
              {t('leave.newRequest')}
            </Button>
          )}
        </div>
      </div>
      <FilterToolbar>
        {!employeeId && (
          <EmployeeSelect value={filters.employeeId ?? ''} onChange={(value) => filter({ employeeId: unset(value) })} />
        )}
        <LeaveTypeSelect
          includeInactive
          value={filters.leaveTypeId ?? ''}
          onChange={(value) => filter({ leaveTypeId: unset(value) })}
        />
        <LeaveField label={t('leave.statusLabel')}>
          <select
            className={inputClass}
            value={filters.status ?? ''}
            onChange={(event) => filter({ status: unset(event.target.value) })}
          >
            <option value="">{t('leave.allStatuses')}</option>
            {LEAVE_REQUEST_STATUSES.map((status) => (
              <option key={status} value={status}>
                {t(`leave.status.${status}`)}
              </option>
            ))}
          </select>
        </LeaveField>
        <LeaveField label={t('leave.startFrom')}>
          <input
            type="date"
            className={inputClass}
            value={filters.startDateFrom ?? ''}
            onChange={(event) => filter({ startDateFrom: unset(event.target.value) })}
          />
        </LeaveField>
        <LeaveField label={t('leave.startTo')}>
          <input
            type="date"
            className={inputClass}
            min={filters.startDateFrom}
            value={filters.startDateTo ?? ''}
            onChange={(event) => filter({ startDateTo: unset(event.target.value) })}
          />
        </LeaveField>
      </FilterToolbar>
      <div className="rounded-[var(--radius-card)] border border-border bg-surface shadow-card">
        {requests.loading && !page ? (
          <div className="px-4">
            <LeaveLoading />
          </div>
        ) : requests.error !== undefined ? (
          <div className="p-4">
            <LeaveErrorNotice error={requests.error} retry={requests.reload} />
          </div>
        ) : !page || page.items.length === 0 ? (
          <LeaveEmptyState kind="requests" />
        ) : (
          <>
            <div className="overflow-x-auto">
              <table className="w-full text-[13px]">
                <thead className="bg-inset text-start text-[12px] text-muted">
                  <tr>
                    {(
                      [
                        'leave.employee',
                        'leave.type',
                        'leave.fields.startDate',
                        'leave.fields.endDate',
                        'leave.duration',
                        'leave.statusLabel',
                        'leave.createdAt',
                        'leave.details',
                      ] as const
                    ).map((key) => (
                      <th key={key} scope="col" className="px-3 py-2 text-start font-medium">
                        {t(key)}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {page.items.map((request) => (
                    <tr key={request.id} className="border-t border-border">
                      <td className="px-3 py-2">
                        <bdi>{request.employeeName}</bdi>
                      </td>
                      <td className="px-3 py-2">{request.typeName}</td>
                      <td className="px-3 py-2 whitespace-nowrap">{formatDateKey(request.startDate, locale)}</td>
                      <td className="px-3 py-2 whitespace-nowrap">{formatDateKey(request.endDate, locale)}</td>
                      <td className="px-3 py-2 whitespace-nowrap tabular-nums">
                        <DurationText minutes={request.requestedMinutes} />
                      </td>
                      <td className="px-3 py-2">
                        <LeaveStatusBadge value={request.status} size="sm" />
                      </td>
                      <td className="px-3 py-2 whitespace-nowrap">{formatTimestamp(request.createdAt, locale)}</td>
                      <td className="px-3 py-2">
                        <Button
                          variant="secondary"
                          compact
                          aria-label={`${t('leave.details')} · ${request.employeeName}`}
                          onClick={() => setDetailId(request.id)}
                        >
                          {t('leave.details')}
                        </Button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <Pagination
              currentPage={page.page}
              totalItems={page.total}
              pageSize={page.pageSize}
              onPageChange={(next) => setFilters((current) => ({ ...current, page: next }))}
              onPageSizeChange={(size) => setFilters((current) => ({ ...current, pageSize: size, page: 1 }))}
            />
          </>
        )}
      </div>
      {creating && <LeaveRequestDialog employeeId={employeeId} onClose={() => setCreating(false)} />}
      {detailId && <LeaveRequestDetailDialog id={detailId} onClose={() => setDetailId(null)} />}
    </section>
  );
}
