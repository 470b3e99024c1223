import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { FilterToolbar } from '../../components/shared/FilterToolbar';
import { ListTable, type Column } from '../../components/shared/ListTable';
import type { RoleSummary } from './useRoleDraft';

interface RoleListProps {
  roles: RoleSummary[];
  search: string;
  setSearch: (search: string) => void;
  loading: boolean;
  /** The message key of a failed load. */
  loadError: string | null;
  retry: () => void;
  /** The role open in the editor; null while none is or a new one is written. */
  activeId: string | null;
  busy: boolean;
  onOpen: (role: RoleSummary) => void;
}

/** The roles found by name, each with its kind, state and users, and a button to open it. */
export function RoleList({ roles, search, setSearch, loading, loadError, retry, activeId, busy, onOpen }: RoleListProps) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const needle = search.toLocaleLowerCase(locale);
  const shownRoles = roles.filter((role) => role.name.toLocaleLowerCase(locale).includes(needle));

  const columns: Column<RoleSummary>[] = [
    {
      key: 'name',
      label: t('rbac.name'),
      render: (role) => (
        <div className="flex flex-col gap-0.5">
          <span className="font-medium" dir="auto">
            {role.name}
          </span>
          <span className="text-[12px] text-muted">
            {t(role.isSystem ? 'rbac.system' : 'rbac.custom')}
            {' · '}
            {t(role.isActive ? 'rbac.active' : 'rbac.inactive')}
          </span>
          <span className="text-[12px] text-muted">{t('rbac.users', { count: role.userCount })}</span>
          {role.description && (
            <span className="text-[12px] text-muted" dir="auto">
              {role.description}
            </span>
          )}
        </div>
      ),
    },
    {
      key: 'actions',
      label: t('common.actions'),
      align: 'end',
      actions: true,
      render: (role) => (
        <Button
          compact
          variant="secondary"
          aria-label={`${t('suite.open')} ${role.name}`}
          aria-pressed={role.id === activeId}
          disabled={busy}
          onClick={() => onOpen(role)}
        >
          {t('suite.open')}
        </Button>
      ),
    },
  ];

  return (
    <div className="min-w-[240px] lg:sticky lg:top-4 lg:self-start">
      <FilterToolbar reset={() => setSearch('')}>
        <FormField label={t('rbac.search')}>
          <input className={inputClass} type="search" value={search} onChange={(event) => setSearch(event.target.value)} />
        </FormField>
      </FilterToolbar>
      <ListTable
        rows={shownRoles}
        columns={columns}
        rowKey={(role) => role.id}
        label={t('rbac.title')}
        loading={loading}
        error={loadError && t(loadError)}
        retry={retry}
        filtered={search !== '' && roles.length > 0}
        reset={() => setSearch('')}
        emptyTitle={t('lists.roleEmpty')}
        minWidth={240}
        selected={(role) => role.id === activeId}
      />
    </div>
  );
}
