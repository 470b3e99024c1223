import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router';
import { UserPlus, Users } from 'lucide-react';
import { usePagedList, type Paging } from '../../hooks/usePagedList';
import { Button } from '../../components/Button';
import { EmptyState, FormField, inputClass, PairOptions } from '../../components/FormField';
import { useNotifications } from '../../components/NotificationProvider';
import { DataSurface, NoResults } from '../../components/shared/DataSurface';
import { ListTable, type Column } from '../../components/shared/ListTable';
import { Pagination } from '../../components/shared/Pagination';
import { RowActions, type RowAction } from '../../components/shared/RowActions';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { usePermissions } from '../../hooks/usePermissions';
import { errorMessageKey } from '../../lib/errors';
import { formatDateKey } from '../../lib/dateUtils';
import { logWarning } from '../../lib/logWarning';
import { departmentService, positionService } from '../organisation/organisationService';
import { EMPLOYEE_STATUSES, employeeService, type EmployeeListItem } from './employeeService';
import { ListPageFrame } from '../lists/ListPageFrame';
import { ListSearchField } from '../lists/ListSearchField';

interface Confirmation {
  isOpen: boolean;
  type: 'archive' | 'restore';
  employee: EmployeeListItem | null;
}

const CLOSED: Confirmation = { isOpen: false, type: 'archive', employee: null };

/** The list counts as filtered unless only the status is "active" or "all". */
export function isFiltered(search: string, departmentId: string, positionId: string, status: string): boolean {
  return search !== '' || departmentId !== '' || positionId !== '' || (status !== 'active' && status !== '');
}

const fullName = (employee: { firstName: string; lastName: string }) => `${employee.firstName} ${employee.lastName}`;

export default function EmployeesPage() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const notify = useNotifications();
  const { hasPermission } = usePermissions();

  const [search, setSearch] = useState('');
  const [departmentId, setDepartmentId] = useState('');
  const [positionId, setPositionId] = useState('');
  const [status, setStatus] = useState('active');
  const [departments, setDepartments] = useState<[string, string][]>([]);
  const [positions, setPositions] = useState<[string, string][]>([]);
  const [confirmation, setConfirmation] = useState<Confirmation>(CLOSED);

  const fetchPage = useCallback(
    (paging: Paging) =>
      employeeService.listEmployees({
        search: search.trim() || undefined,
        departmentId,
        positionId,
        status,
        ...paging,
      }),
    [search, departmentId, positionId, status],
  );
  const { items, total, setPage, loading, error: errorKey, load, pagination } = usePagedList(fetchPage);
  const error = errorKey && t(errorKey);

  useEffect(() => {
    departmentService
      .getDepartmentsDropdown()
      .then((pairs) => setDepartments(Array.isArray(pairs) ? pairs : []))
      .catch(() => logWarning('DATA_LOAD_FAILED'));
    positionService
      .getPositionsDropdown()
      .then((pairs) => setPositions(Array.isArray(pairs) ? pairs : []))
      .catch(() => logWarning('DATA_LOAD_FAILED'));
  }, []);

  const filtered = isFiltered(search, departmentId, positionId, status);
  const reset = () => {
    setSearch('');
    setDepartmentId('');
    setPositionId('');
    setStatus('active');
    setPage(1);
  };
  const filterSetter = (set: (value: string) => void) => (value: string) => {
    set(value);
    setPage(1);
  };

  const runConfirmation = async () => {
    const { type, employee } = confirmation;
    if (!employee) return;
    try {
      if (type === 'archive') await employeeService.archiveEmployee(employee.id);
      else await employeeService.restoreEmployee(employee.id);
      notify.success({ key: type === 'archive' ? 'employees.archivedSuccess' : 'employees.restoredSuccess' });
      setConfirmation(CLOSED);
      void load();
    } catch (failure) {
      notify.error({ key: errorMessageKey(failure) });
    }
  };

  const canCreate = hasPermission('employees.create');
  const canEdit = hasPermission('employees.edit');
  const canArchive = hasPermission('employees.archive');
  const locale = i18n.language.startsWith('ar') ? 'ar-MA' : 'fr-MA';

  const columns: Column<EmployeeListItem>[] = [
    {
      key: 'employee',
      label: t('employees.employee'),
      priority: 1,
      render: (row) => (
        <div className="flex flex-col">
          <Link to={`/employees/${row.id}`} className="font-medium text-primary hover:underline">
            <AutoDirectionText>{fullName(row)}</AutoDirectionText>
          </Link>
          {row.firstNameAr && row.lastNameAr && (
            <AutoDirectionText className="font-arabic text-muted">{`${row.firstNameAr} ${row.lastNameAr}`}</AutoDirectionText>
          )}
          <IdentifierText value={row.matricule} className="text-[12px] text-muted" />
        </div>
      ),
    },
    {
      key: 'department',
      label: t('employees.department'),
      priority: 1,
      render: (row) => (row.departmentName ? <AutoDirectionText>{row.departmentName}</AutoDirectionText> : '—'),
    },
    {
      key: 'position',
      label: t('employees.position'),
      priority: 1,
      render: (row) => (row.positionTitle ? <AutoDirectionText>{row.positionTitle}</AutoDirectionText> : '—'),
    },
    {
      key: 'phone',
      label: t('employees.phone'),
      priority: 2,
      render: (row) => (row.phone ? <IdentifierText value={row.phone} /> : '—'),
    },
    {
      key: 'hireDate',
      label: t('employees.hireDate'),
      priority: 3,
      render: (row) => (row.hireDate ? formatDateKey(row.hireDate, locale) : '—'),
    },
    { key: 'status', label: t('employees.status'), priority: 1, render: (row) => <StatusBadge value={row.status} /> },
    {
      key: 'actions',
      label: t('common.actions'),
      align: 'end',
      actions: true,
      render: (row) => {
        const entries: RowAction[] = [];
        if (canEdit) entries.push({ label: t('common.edit'), action: () => navigate(`/employees/${row.id}/edit`) });
        if (canArchive) {
          entries.push(
            row.status === 'archived'
              ? {
                  label: t('common.restore'),
                  action: () => setConfirmation({ isOpen: true, type: 'restore', employee: row }),
                }
              : {
                  label: t('common.archive'),
                  danger: true,
                  action: () => setConfirmation({ isOpen: true, type: 'archive', employee: row }),
                },
          );
        }
        return (
          <div className="flex items-center justify-end gap-2">
            <Button variant="secondary" compact onClick={() => navigate(`/employees/${row.id}`)}>
              {t('suite.open')}
            </Button>
            {entries.length > 0 && <RowActions label={t('ux.rowActions', { name: fullName(row) })} items={entries} />}
          </div>
        );
      },
    },
  ];

  const createButton = canCreate && (
    <Button onClick={() => navigate('/employees/new')}>
      <UserPlus aria-hidden="true" className="size-4" />
      {t('employees.createButton')}
    </Button>
  );
  const footer = <Pagination {...pagination} />;

  return (
    <ListPageFrame
      title={t('employees.title')}
      description={t('employees.subtitle')}
      createButton={createButton}
      importEntity={hasPermission('employees.import') ? 'employees' : undefined}
      onImported={() => void load()}
      reset={filtered ? reset : undefined}
      filters={
        <>
          <ListSearchField hint={t('employees.searchPlaceholder')} value={search} onChange={filterSetter(setSearch)} />
          <FormField label={t('employees.department')}>
            <select className={inputClass} name="departmentId" value={departmentId} onChange={(event) => filterSetter(setDepartmentId)(event.target.value)}>
              <option value="">{t('employees.allDepartments')}</option>
              <PairOptions pairs={departments} />
            </select>
          </FormField>
          <FormField label={t('employees.position')}>
            <select className={inputClass} name="positionId" value={positionId} onChange={(event) => filterSetter(setPositionId)(event.target.value)}>
              <option value="">{t('employees.allPositions')}</option>
              <PairOptions pairs={positions} />
            </select>
          </FormField>
          <FormField label={t('employees.status')}>
            <select className={inputClass} name="status" value={status} onChange={(event) => filterSetter(setStatus)(event.target.value)}>
              <option value="">{t('employees.allStatuses')}</option>
              {EMPLOYEE_STATUSES.map((value) => (
                <option key={value} value={value}>
                  {t(`status.${value}`)}
                </option>
              ))}
            </select>
          </FormField>
        </>
      }
    >
      {items.length === 0 ? (
        <DataSurface label={t('employees.title')} total={total} loading={loading} error={error} retry={() => void load()}>
          {filtered ? (
            <NoResults description={t('suite.noResultsBody')} reset={reset} />
          ) : (
            <EmptyState
              icon={<Users aria-hidden="true" className="size-6" />}
              title={t('suite.employeesEmptyTitle')}
              description={t('suite.employeesEmptyBody')}
              action={createButton}
            />
          )}
        </DataSurface>
      ) : (
        <ListTable
          rows={items}
          columns={columns}
          rowKey={(row) => row.id}
          label={t('employees.title')}
          total={total}
          loading={loading}
          error={error}
          retry={() => void load()}
          emptyTitle={t('suite.employeesEmptyTitle')}
          footer={footer}
          minWidth={720}
        />
      )}
      <ConfirmDialog
        isOpen={confirmation.isOpen}
        title={t(confirmation.type === 'archive' ? 'employees.confirmArchiveTitle' : 'employees.confirmRestoreTitle')}
        message={t(confirmation.type === 'archive' ? 'employees.confirmArchiveMessage' : 'employees.confirmRestoreMessage')}
        variant={confirmation.type === 'archive' ? 'warning' : 'primary'}
        confirmText={t(confirmation.type === 'archive' ? 'common.archive' : 'common.restore')}
        onConfirm={runConfirmation}
        onCancel={() => setConfirmation(CLOSED)}
      />
    </ListPageFrame>
  );
}
