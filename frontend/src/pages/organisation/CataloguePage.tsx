import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Briefcase, Building2 } from 'lucide-react';
import { useLatestCall } from '../../hooks/useLatestCall';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { useNotifications } from '../../components/NotificationProvider';
import { ListTable, type Column } from '../../components/shared/ListTable';
import { Pagination } from '../../components/shared/Pagination';
import { RowActions, type RowAction } from '../../components/shared/RowActions';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { FormAlert } from '../../components/shared/Notice';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { usePermissions } from '../../hooks/usePermissions';
import { errorMessageKey } from '../../lib/errors';
import { formatNumber } from '../../lib/hrFormatting';
import { logWarning } from '../../lib/logWarning';
import { ListPageFrame } from '../lists/ListPageFrame';
import { departmentService, positionService, type Department, type Position } from './organisationService';

export type CatalogueKind = 'departments' | 'positions';

/** One row of either catalogue, with the position's own fields when present. */
interface Row {
  id: string;
  label: string;
  description: string | null;
  departmentId: string | null;
  departmentName: string | null;
  status: string;
  employeeCount: number;
}

function toRow(kind: CatalogueKind, record: Department | Position): Row {
  if (kind === 'departments') {
    const d = record as Department;
    return { ...d, label: d.name, departmentId: null, departmentName: null };
  }
  const p = record as Position;
  return { ...p, label: p.title };
}

interface Confirmation {
  isOpen: boolean;
  type: 'archive' | 'restore';
  record: Row | null;
}

function catalogueCommands(kind: CatalogueKind) {
  return kind === 'departments'
    ? {
        list: departmentService.listDepartments,
        create: (label: string, description: string | null) =>
          departmentService.createDepartment({ name: label, description }),
        update: (id: string, label: string, description: string | null) =>
          departmentService.updateDepartment({ id, name: label, description }),
        archive: departmentService.archiveDepartment,
        restore: departmentService.restoreDepartment,
      }
    : {
        list: positionService.listPositions,
        create: (label: string, description: string | null, departmentId: string | null) =>
          positionService.createPosition({ title: label, description, departmentId }),
        update: (id: string, label: string, description: string | null, departmentId: string | null) =>
          positionService.updatePosition({ id, title: label, description, departmentId }),
        archive: positionService.archivePosition,
        restore: positionService.restorePosition,
      };
}

const selectClass = inputClass;

export function CataloguePage({ kind }: { kind: CatalogueKind }) {
  const { t, i18n } = useTranslation();
  const notify = useNotifications();
  const { hasPermission } = usePermissions();
  const service = catalogueCommands(kind);
  const isDepartments = kind === 'departments';

  const [items, setItems] = useState<Row[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(20);
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState<'active' | 'archived'>('active');
  const [departmentId, setDepartmentId] = useState('');
  const [departmentOptions, setDepartmentOptions] = useState<[string, string][]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const begin = useLatestCall();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editedRecord, setEditedRecord] = useState<Row | null>(null);
  const [confirmation, setConfirmation] = useState<Confirmation>({ isOpen: false, type: 'archive', record: null });

  const load = useCallback(async () => {
    const isLatest = begin();
    setError(null);
    setLoading(true);
    try {
      const answer = await service.list({
        search: search.trim() || undefined,
        status,
        departmentId: isDepartments ? undefined : departmentId || undefined,
        page,
        pageSize,
      });
      if (!isLatest()) return;
      setItems((answer.items as (Department | Position)[]).map((record) => toRow(kind, record)));
      setTotal(answer.total);
    } catch (failure) {
      if (isLatest()) setError(errorMessageKey(failure));
    } finally {
      if (isLatest()) setLoading(false);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind, search, status, departmentId, page, pageSize, t]);

  // Leaving the page or changing an input drops the pending answer.
  useEffect(() => {
    void load();
  }, [load]);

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

  const columns: Column<Row>[] = [
    {
      key: 'name',
      label: t(isDepartments ? 'departments.name' : 'positions.titleField'),
      render: (row) => <AutoDirectionText>{row.label}</AutoDirectionText>,
      priority: 1,
    },
    ...(isDepartments
      ? []
      : [
          {
            key: 'department',
            label: t('employees.department'),
            render: (row: Row) => (row.departmentName ? <AutoDirectionText>{row.departmentName}</AutoDirectionText> : '—'),
            priority: 1 as const,
          },
        ]),
    {
      key: 'description',
      label: t(`${kind}.description`),
      render: (row) => (row.description ? <AutoDirectionText>{row.description}</AutoDirectionText> : '—'),
      priority: 3,
    },
    {
      key: 'count',
      label: t(`${kind}.employees`),
      render: (row) =>
        typeof row.employeeCount === 'number' && Number.isFinite(row.employeeCount) ? (
          <IdentifierText value={formatNumber(row.employeeCount, i18n.language)} />
        ) : (
          '—'
        ),
      priority: 2,
      align: 'end',
    },
    {
      key: 'status',
      label: t(isDepartments ? 'departments.status' : 'common.status'),
      render: (row) => <StatusBadge value={row.status} />,
      priority: 1,
    },
    {
      key: 'actions',
      label: t('common.actions'),
      align: 'end',
      actions: true,
      render: (row) => {
        const entries: RowAction[] = [];
        if (canArchive) {
          entries.push(
            row.status === 'archived'
              ? { label: t('common.restore'), action: () => setConfirmation({ isOpen: true, type: 'restore', record: row }) }
              : {
                  label: t('common.archive'),
                  danger: true,
                  action: () => setConfirmation({ isOpen: true, type: 'archive', record: row }),
                },
          );
        }
        if (isDepartments) entries.push({ label: t('lists.copyImportReference'), action: () => void copyReference(row) });
        return (
          <div className="flex items-center justify-end gap-2">
            {canEdit && row.status === 'active' && (
              <Button variant="secondary" compact onClick={() => openDialog(row)}>
                {t('common.edit')}
              </Button>
            )}
            {entries.length > 0 && <RowActions label={t('ux.rowActions', { name: row.label })} items={entries} />}
          </div>
        );
      },
    },
  ];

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
                {departmentOptions.map(([id, name]) => (
                  <option key={id} value={id}>
                    {name}
                  </option>
                ))}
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
          <Pagination
            currentPage={page}
            totalItems={total}
            pageSize={pageSize}
            onPageChange={setPage}
            onPageSizeChange={(size) => {
              setPageSize(size);
              setPage(1);
            }}
          />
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
        onConfirm={() => void runConfirmation()}
        onCancel={() => setConfirmation((current) => ({ ...current, isOpen: false, record: null }))}
      />
    </ListPageFrame>
  );
}

interface DialogProps {
  kind: CatalogueKind;
  open: boolean;
  record: Row | null;
  departmentOptions: [string, string][];
  onClose: () => void;
  onSubmit: (label: string, description: string | null, departmentId: string | null) => Promise<void>;
}

function CatalogueDialog({ kind, open, record, departmentOptions, onClose, onSubmit }: DialogProps) {
  const { t } = useTranslation();
  const isDepartments = kind === 'departments';
  const [label, setLabel] = useState('');
  const [description, setDescription] = useState('');
  const [departmentId, setDepartmentId] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const { ref, onKeyDown } = useFormDialog(open, saving, onClose);

  useEffect(() => {
    if (!open) return;
    setLabel(record?.label ?? '');
    setDescription(record?.description ?? '');
    setDepartmentId(record?.departmentId ?? '');
    setError(null);
  }, [open, record]);

  if (!open) return null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (label.trim() === '') {
      setError(isDepartments ? 'departments.nameRequired' : 'positions.titleRequired');
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await onSubmit(label.trim(), description.trim() || null, isDepartments ? null : departmentId || null);
    } catch (failure) {
      setError(errorMessageKey(failure));
    } finally {
      setSaving(false);
    }
  };

  const Icon = isDepartments ? Building2 : Briefcase;
  // A position linked to an archived department keeps that link: the option stays listed.
  const options =
    !isDepartments && departmentId && !departmentOptions.some(([id]) => id === departmentId)
      ? [...departmentOptions, [departmentId, record?.departmentName ?? departmentId] as [string, string]]
      : departmentOptions;
  return (
    <FormDialogFrame
      title={t(`${kind}.${record ? 'editTitle' : 'createTitle'}`)}
      subtitle={t(`${kind}.modalSubtitle`)}
      icon={<Icon aria-hidden="true" className="size-6 text-primary" />}
      busy={saving}
      onClose={onClose}
      dialogRef={ref}
      onKeyDown={onKeyDown}
    >
      <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-3">
        {error && <FormAlert messageKey={error} />}
        <FormField label={t(isDepartments ? 'departments.name' : 'positions.titleField')} required>
          <input
            className={inputClass}
            required
            value={label}
            placeholder={t(isDepartments ? 'departments.namePlaceholder' : 'positions.titlePlaceholder')}
            onChange={(event) => setLabel(event.target.value)}
          />
        </FormField>
        {!isDepartments && (
          <FormField label={t('positions.department')}>
            <select className={inputClass} value={departmentId} onChange={(event) => setDepartmentId(event.target.value)}>
              <option value="">{t('positions.noDepartment')}</option>
              {options.map(([id, name]) => (
                <option key={id} value={id}>
                  {name}
                </option>
              ))}
            </select>
          </FormField>
        )}
        <FormField label={t(`${kind}.description`)}>
          <textarea
            className={`${inputClass} h-auto py-2`}
            rows={3}
            value={description}
            placeholder={t(`${kind}.descriptionPlaceholder`)}
            onChange={(event) => setDescription(event.target.value)}
          />
        </FormField>
        <div className="mt-2 flex justify-end gap-2">
          <Button variant="secondary" disabled={saving} onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" busy={saving}>
            {saving ? t('common.saving') : t(record ? 'common.save' : 'common.create')}
          </Button>
        </div>
      </form>
    </FormDialogFrame>
  );
}
