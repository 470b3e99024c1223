import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { usePagedList, type Paging } from '../../hooks/usePagedList';
import { Button } from '../../components/Button';
import { FormField, inputClass, PairOptions } from '../../components/FormField';
import { useNotifications } from '../../components/NotificationProvider';
import { ListTable } from '../../components/shared/ListTable';
import { Pagination } from '../../components/shared/Pagination';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { usePermissions } from '../../hooks/usePermissions';
import { errorMessageKey } from '../../lib/errors';
import { logWarning } from '../../lib/logWarning';
import { ListPageFrame } from '../lists/ListPageFrame';
import { CatalogueDialog } from './CatalogueDialog';
import { useCatalogueColumns, type CatalogueConfirmation } from './catalogueColumns';
import { catalogueCommands, toRow, type CatalogueKind, type Row } from './catalogueRows';
import { departmentService, type Department, type Position } from './organisationService';

export type { CatalogueKind } from './catalogueRows';

const selectClass = inputClass;

/** The departments or positions list: search, status (and department) filters, edition, archive and restore. */
export function CataloguePage({ kind }: { kind: CatalogueKind }) {
  const { t } = useTranslation();
  const notify = useNotifications();
  const { hasPermission } = usePermissions();
  const service = catalogueCommands(kind);
  const isDepartments = kind === 'departments';

  const [search, setSearch] = useState('');
  const [status, setStatus] = useState<'active' | 'archived'>('active');
  const [departmentId, setDepartmentId] = useState('');
  const [departmentOptions, setDepartmentOptions] = useState<[string, string][]>([]);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editedRecord, setEditedRecord] = useState<Row | null>(null);
  const [confirmation, setConfirmation] = useState<CatalogueConfirmation>({ isOpen: false, type: 'archive', record: null });

  const fetchPage = useCallback(
    async (paging: Paging) => {
      const answer = await catalogueCommands(kind).list({
        search: search.trim() || undefined,
        status,
        departmentId: kind === 'departments' ? undefined : departmentId || undefined,
        ...paging,
      });
      return { items: (answer.items as (Department | Position)[]).map((record) => toRow(kind, record)), total: answer.total };
    },
    [kind, search, status, departmentId],
  );
  const { items, total, setPage, loading, error, load, pagination } = usePagedList(fetchPage);

  const loadDepartmentOptions = useCallback(() => {
    departmentService
      .getDepartmentsDropdown()
      .then((pairs) => setDepartmentOptions(Array.isArray(pairs) ? pairs : []))
      .catch(() => logWarning('DATA_LOAD_FAILED'));
  }, []);

  useEffect(() => {
    if (!isDepartments) loadDepartmentOptions();
  }, [isDepartments, loadDepartmentOptions]);

  const filtered = search !== '' || status === 'archived' || (!isDepartments && departmentId !== '');
  const reset = () => {
    setSearch('');
    setDepartmentId('');
    setStatus('active');
    setPage(1);
  };

  const openDialog = (record: Row | null) => {
    setEditedRecord(record);
    setDialogOpen(true);
    if (!isDepartments) loadDepartmentOptions();
  };
  const closeDialog = () => {
    setDialogOpen(false);
    setEditedRecord(null);
  };

  const runConfirmation = async () => {
    const { type, record } = confirmation;
    if (!record) return;
    try {
      await (type === 'archive' ? service.archive(record.id) : service.restore(record.id));
      notify.success({ key: `${kind}.${type === 'archive' ? 'archivedSuccess' : 'restoredSuccess'}` });
      setConfirmation({ isOpen: false, type, record: null });
      void load();
    } catch (failure) {
      notify.error({ key: errorMessageKey(failure) });
    }
  };

  const copyReference = async (record: Row) => {
    try {
      if (!navigator.clipboard) throw new Error('clipboard');
      await navigator.clipboard.writeText(record.id);
      notify.success({ key: 'lists.referenceCopied' });
    } catch {
      notify.error({ key: 'common.errorOccurred' });
    }
  };

  const canEdit = hasPermission(`${kind}.edit`);
  const canArchive = hasPermission(`${kind}.archive`);
  const canCreate = hasPermission(`${kind}.create`);
  const canImport = isDepartments && hasPermission('departments.import');

  const columns = useCatalogueColumns(kind, { canEdit, canArchive, openDialog, setConfirmation, copyReference });

  const confirmRecord = confirmation.record;
  return (
    <ListPageFrame
      title={t(`${kind}.title`)}
      description={t(`${kind}.subtitle`)}
      createButton={canCreate && <Button onClick={() => openDialog(null)}>{t(`${kind}.createButton`)}</Button>}
      importEntity={canImport ? 'departments' : undefined}
      onImported={() => void load()}
      reset={filtered ? reset : undefined}
      filters={
        <>
          <FormField label={t('suite.search')}>
            <input
              type="search"
              className={inputClass}
              name={t(`${kind}.searchPlaceholder`)}
              placeholder={t(`${kind}.searchPlaceholder`)}
              value={search}
              onChange={(event) => {
                setSearch(event.target.value);
                setPage(1);
              }}
            />
          </FormField>
          {!isDepartments && (
            <FormField label={t('employees.department')}>
              <select
                className={selectClass}
                value={departmentId}
                onChange={(event) => {
                  setDepartmentId(event.target.value);
                  setPage(1);
                }}
              >
                <option value="">{t('positions.allDepartments')}</option>
                <PairOptions pairs={departmentOptions} />
              </select>
            </FormField>
          )}
          <FormField label={t('common.status')}>
            <select
              className={selectClass}
              value={status}
              onChange={(event) => {
                setStatus(event.target.value === 'archived' ? 'archived' : 'active');
                setPage(1);
              }}
            >
              <option value="active">{t('common.active')}</option>
              <option value="archived">{t('common.archived')}</option>
            </select>
          </FormField>
        </>
      }
    >
      <ListTable
        rows={items}
        columns={columns}
        rowKey={(row) => row.id}
        label={t(`${kind}.title`)}
        total={total}
        loading={loading}
        error={error && t(error)}
        retry={() => void load()}
        filtered={filtered}
        reset={reset}
        emptyTitle={t(`${kind}.emptyTitle`)}
        emptyDescription={t(canCreate ? `${kind}.emptyDesc` : `${kind}.emptyReadOnlyDesc`)}
        emptyAction={
          canCreate && (
            <Button onClick={() => openDialog(null)}>
              {t(isDepartments ? 'lists.createFirstDepartment' : 'lists.createFirstPosition')}
            </Button>
          )
        }
        footer={
          <Pagination {...pagination} />
        }
      />
      <CatalogueDialog
        kind={kind}
        open={dialogOpen}
        record={editedRecord}
        departmentOptions={departmentOptions}
        onClose={closeDialog}
        onSubmit={async (label, description, chosenDepartment) => {
          if (editedRecord) await service.update(editedRecord.id, label, description, chosenDepartment);
          else await service.create(label, description, chosenDepartment);
          notify.success({ key: `${kind}.${editedRecord ? 'updatedSuccess' : 'createdSuccess'}` });
          void load();
          closeDialog();
        }}
      />
      <ConfirmDialog
        isOpen={confirmation.isOpen}
        title={t(`${kind}.${confirmation.type === 'archive' ? 'confirmArchiveTitle' : 'confirmRestoreTitle'}`)}
        message={`${t(`${kind}.${confirmation.type === 'archive' ? 'confirmArchiveMessage' : 'confirmRestoreMessage'}`)} · ${
          confirmRecord?.label ?? ''
        }`}
        variant={confirmation.type === 'archive' ? 'warning' : 'primary'}
        confirmText={t(confirmation.type === 'archive' ? 'common.archive' : 'common.restore')}
        onConfirm={runConfirmation}
        onCancel={() => setConfirmation((current) => ({ ...current, isOpen: false, record: null }))}
      />
    </ListPageFrame>
  );
}
