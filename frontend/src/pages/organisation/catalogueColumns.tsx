import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { type Column } from '../../components/shared/ListTable';
import { RowActions, type RowAction } from '../../components/shared/RowActions';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { formatNumber } from '../../lib/hrFormatting';
import type { CatalogueKind, Row } from './catalogueRows';

export interface CatalogueConfirmation {
  isOpen: boolean;
  type: 'archive' | 'restore';
  record: Row | null;
}

interface CatalogueColumnsOptions {
  canEdit: boolean;
  canArchive: boolean;
  openDialog: (record: Row) => void;
  setConfirmation: (confirmation: CatalogueConfirmation) => void;
  copyReference: (record: Row) => Promise<void>;
}

/** The catalogue's columns: name, (department), description, employees, status, and each row's actions. */
export function useCatalogueColumns(
  kind: CatalogueKind,
  { canEdit, canArchive, openDialog, setConfirmation, copyReference }: CatalogueColumnsOptions,
): Column<Row>[] {
  const { t, i18n } = useTranslation();
  const isDepartments = kind === 'departments';
  return [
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
}
