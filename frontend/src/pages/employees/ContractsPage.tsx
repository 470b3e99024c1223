import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { FilePlus } from 'lucide-react';
import { usePagedList, type Paging } from '../../hooks/usePagedList';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { useNotifications } from '../../components/NotificationProvider';
import { ListTable, type Column } from '../../components/shared/ListTable';
import { Pagination } from '../../components/shared/Pagination';
import { RowActions } from '../../components/shared/RowActions';
import { StatusBadge, statusAppearance } from '../../components/shared/StatusBadge';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { usePermissions } from '../../hooks/usePermissions';
import { errorMessageKey } from '../../lib/errors';
import { EMPTY_VALUE, formatDateKey } from '../../lib/dateUtils';
import { localeOf } from '../../lib/hrFormatting';
import { ListPageFrame } from '../lists/ListPageFrame';
import { ListSearchField } from '../lists/ListSearchField';
import { ContractModal } from './ContractModal';
import {
  CONTRACT_STATUSES,
  CONTRACT_TYPES,
  contractService,
  contractTypeListLabel,
  type Contract,
} from './contractService';

/** The page counts as filtered unless the search is empty, no type is chosen and the status is "active". */
export function contractsFiltered(search: string, contractType: string, status: string): boolean {
  return search !== '' || contractType !== '' || status !== 'active';
}

/** An amount with at least two decimals followed by " MAD"; "—" when null or 0. */
export function formatContractSalary(value: number | null, locale: string): string {
  if (value === null || value === 0) return EMPTY_VALUE;
  return `${new Intl.NumberFormat(locale, { minimumFractionDigits: 2 }).format(value)} MAD`;
}

/** The archive question: the message, the employee's name and the reference isolated left to right. */
export function archiveMessage(message: string, contract: Contract): string {
  return `${message} · ${contract.employeeName ?? ''} · \u2066${contract.reference}\u2069`;
}

interface ArchiveConfirmation {
  isOpen: boolean;
  contract: Contract | null;
}

const CLOSED: ArchiveConfirmation = { isOpen: false, contract: null };

export default function ContractsPage() {
  const { t, i18n } = useTranslation();
  const notify = useNotifications();
  const { hasPermission, canViewSalary } = usePermissions();
  const locale = localeOf(i18n.language);

  const [search, setSearch] = useState('');
  const [contractType, setContractType] = useState('');
  const [status, setStatus] = useState('active');
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editedContract, setEditedContract] = useState<Contract | null>(null);
  const [archiveConfirmation, setArchiveConfirmation] = useState<ArchiveConfirmation>(CLOSED);

  const fetchPage = useCallback(
    (paging: Paging) =>
      contractService.listContracts({
        search: search.trim() || undefined,
        contractType,
        status,
        ...paging,
      }),
    [search, contractType, status],
  );
  const { items, total, setPage, loading, error: errorKey, load, pagination } = usePagedList(fetchPage);
  const error = errorKey && t(errorKey);

  const filtered = contractsFiltered(search, contractType, status);
  const reset = () => {
    setSearch('');
    setContractType('');
    setStatus('active');
    setPage(1);
  };
  const filterSetter = (set: (value: string) => void) => (value: string) => {
    set(value);
    setPage(1);
  };

  const openDialog = (contract: Contract | null) => {
    setEditedContract(contract);
    setDialogOpen(true);
  };
  const closeDialog = () => {
    setDialogOpen(false);
    setEditedContract(null);
  };

  const archive = async () => {
    const contract = archiveConfirmation.contract;
    if (!contract) return;
    try {
      await contractService.archiveContract(contract.id);
      notify.success({ key: 'contracts.archivedSuccess' });
      setArchiveConfirmation(CLOSED);
      void load();
    } catch (failure) {
      notify.error({ key: errorMessageKey(failure) });
    }
  };

  const canCreate = hasPermission('contracts.create');
  const canEdit = hasPermission('contracts.edit');
  const canArchive = hasPermission('contracts.archive');

  const columns: Column<Contract>[] = [
    {
      key: 'reference',
      label: t('contracts.reference'),
      priority: 1,
      render: (row) => <IdentifierText value={row.reference} className="font-mono" />,
    },
    {
      key: 'employee',
      label: t('contracts.employee'),
      priority: 1,
      render: (row) => (
        <div className="flex flex-col">
          {row.employeeName ? <AutoDirectionText>{row.employeeName}</AutoDirectionText> : EMPTY_VALUE}
          {row.employeeMatricule && <IdentifierText value={row.employeeMatricule} className="text-[12px] text-muted" />}
        </div>
      ),
    },
    { key: 'type', label: t('contracts.type'), priority: 2, render: (row) => contractTypeListLabel(row.contractType, t) },
    {
      key: 'dates',
      label: t('contracts.dates'),
      priority: 1,
      render: (row) => (
        <div className="flex flex-col">
          <span>{formatDateKey(row.startDate, locale)}</span>
          <span className="text-[12px] text-muted">
            {row.endDate ? formatDateKey(row.endDate, locale) : t('contracts.indeterminate')}
          </span>
        </div>
      ),
    },
    ...(canViewSalary
      ? [
          {
            key: 'salary',
            label: t('contracts.salary'),
            priority: 3 as const,
            align: 'end' as const,
            render: (row: Contract) => <bdi dir="ltr">{formatContractSalary(row.baseSalary, locale)}</bdi>,
          },
        ]
      : []),
    { key: 'status', label: t('contracts.status'), priority: 1, render: (row) => <StatusBadge value={row.status} /> },
    {
      key: 'actions',
      label: t('common.actions'),
      align: 'end',
      actions: true,
      render: (row) => (
        <div className="flex items-center justify-end gap-2">
          {canEdit && (
            <Button variant="secondary" compact onClick={() => openDialog(row)}>
              {t('common.edit')}
            </Button>
          )}
          {canArchive && row.status !== 'archived' && (
            <RowActions
              label={t('ux.rowActions', { name: row.reference })}
              items={[
                {
                  label: t('common.archive'),
                  danger: true,
                  action: () => setArchiveConfirmation({ isOpen: true, contract: row }),
                },
              ]}
            />
          )}
        </div>
      ),
    },
  ];

  const createButton = canCreate && (
    <Button onClick={() => openDialog(null)}>
      <FilePlus aria-hidden="true" className="size-4" />
      {t('contracts.newContract')}
    </Button>
  );
  const createFirstButton = canCreate && (
    <Button onClick={() => openDialog(null)}>{t('lists.createFirstContract')}</Button>
  );
  const footer = <Pagination {...pagination} />;

  return (
    <ListPageFrame
      title={t('contracts.pageTitle')}
      description={t('contracts.pageSubtitle')}
      createButton={createButton}
      reset={filtered ? reset : undefined}
      filters={
        <>
          <ListSearchField hint={t('contracts.searchPlaceholder')} value={search} onChange={filterSetter(setSearch)} />
          <FormField label={t('contracts.type')}>
            <select
              className={inputClass}
              name="contractType"
              value={contractType}
              onChange={(event) => filterSetter(setContractType)(event.target.value)}
            >
              <option value="">{t('contracts.allTypes')}</option>
              {CONTRACT_TYPES.map((type) => (
                <option key={type.code} value={type.code}>
                  {contractTypeListLabel(type.code, t)}
                </option>
              ))}
            </select>
          </FormField>
          <FormField label={t('common.status')}>
            <select className={inputClass} name="status" value={status} onChange={(event) => filterSetter(setStatus)(event.target.value)}>
              <option value="">{t('contracts.allStatuses')}</option>
              {CONTRACT_STATUSES.map((value) => (
                <option key={value} value={value}>
                  {t(statusAppearance(value).key)}
                </option>
              ))}
            </select>
          </FormField>
        </>
      }
    >
      <ListTable
        rows={items}
        columns={columns}
        rowKey={(row) => row.id}
        label={t('contracts.pageTitle')}
        total={total}
        loading={loading}
        error={error}
        retry={() => void load()}
        filtered={filtered}
        reset={reset}
        emptyTitle={t('contracts.emptyTitle')}
        emptyDescription={t('lists.emptyBody')}
        emptyAction={createFirstButton || undefined}
        footer={footer}
        minWidth={720}
      />
      {dialogOpen && (
        <ContractModal
          contract={editedContract}
          canViewSalary={canViewSalary}
          onClose={closeDialog}
          onSaved={(created) => {
            notify.success({ key: created ? 'contracts.createdSuccess' : 'contracts.updatedSuccess' });
            void load();
          }}
        />
      )}
      <ConfirmDialog
        isOpen={archiveConfirmation.isOpen}
        title={t('contracts.confirmArchiveTitle')}
        message={
          archiveConfirmation.contract ? archiveMessage(t('contracts.confirmArchiveMessage'), archiveConfirmation.contract) : ''
        }
        variant="warning"
        confirmText={t('common.archive')}
        onConfirm={archive}
        onCancel={() => setArchiveConfirmation(CLOSED)}
      />
    </ListPageFrame>
  );
}
