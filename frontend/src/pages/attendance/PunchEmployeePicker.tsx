import { useMemo, type Dispatch, type SetStateAction } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { inputClass } from '../../components/FormField';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { PUNCH_PAGE_SIZE, matchingEmployees, type PunchEmployee } from './attendanceModel';

interface PunchEmployeePickerProps {
  employees: PunchEmployee[];
  selected: Set<string>;
  setSelected: Dispatch<SetStateAction<Set<string>>>;
  search: string;
  setSearch: (search: string) => void;
  page: number;
  setPage: (page: number) => void;
  disabled: boolean;
}

/** The employees found by the search, a page at a time, each with its box; select all or none. */
export function PunchEmployeePicker({ employees, selected, setSelected, search, setSearch, page, setPage, disabled }: PunchEmployeePickerProps) {
  const { t } = useTranslation();
  const visible = useMemo(() => matchingEmployees(employees, search), [employees, search]);
  const pages = Math.max(1, Math.ceil(visible.length / PUNCH_PAGE_SIZE));
  const shownPage = Math.min(page, pages);
  const pageRows = visible.slice((shownPage - 1) * PUNCH_PAGE_SIZE, shownPage * PUNCH_PAGE_SIZE);

  const toggleEmployee = (id: string, checked: boolean) => {
    setSelected((previous) => {
      const next = new Set(previous);
      if (checked) next.add(id);
      else next.delete(id);
      return next;
    });
  };

  return (
    <div className="flex flex-col gap-2">
      <p className="text-[12px] text-muted">{t('workflow.selectionScopeHint')}</p>
      <input
        type="search"
        className={inputClass}
        placeholder={t('targeted.punch.search')}
        aria-label={t('targeted.punch.search')}
        value={search}
        disabled={disabled}
        onChange={(event) => {
          setSearch(event.target.value);
          setPage(1);
        }}
      />
      <div className="flex flex-wrap items-center gap-2">
        <Button variant="secondary" compact disabled={disabled} onClick={() => setSelected(new Set(employees.map((employee) => employee.id)))}>
          {t('targeted.punch.selectAll')}
        </Button>
        <Button variant="secondary" compact disabled={disabled} onClick={() => setSelected(new Set())}>
          {t('targeted.punch.deselectAll')}
        </Button>
        <span role="status" className="text-[12px] text-muted">
          {t('targeted.punch.selected', { count: selected.size })}
        </span>
      </div>
      {pageRows.length === 0 ? (
        <p className="text-muted">{t('targeted.punch.noEmployees')}</p>
      ) : (
        <ul className="max-h-48 overflow-y-auto rounded-[var(--radius-control)] border border-border p-2">
          {pageRows.map((employee) => (
            <li key={employee.id}>
              <label className="flex items-center gap-2 py-0.5">
                <input
                  type="checkbox"
                  checked={selected.has(employee.id)}
                  disabled={disabled}
                  onChange={(event) => toggleEmployee(employee.id, event.target.checked)}
                />
                <span>
                  <IdentifierText value={employee.matricule} />
                  {' — '}
                  <AutoDirectionText>{`${employee.firstName} ${employee.lastName}`}</AutoDirectionText>
                </span>
              </label>
            </li>
          ))}
        </ul>
      )}
      {pages > 1 && (
        <div className="flex items-center gap-2 text-[12px]">
          <Button variant="secondary" compact disabled={shownPage <= 1} onClick={() => setPage(shownPage - 1)}>
            {t('pagination.previous')}
          </Button>
          <span>{t('workflow.selectionPage', { page: shownPage, pages })}</span>
          <Button variant="secondary" compact disabled={shownPage >= pages} onClick={() => setPage(shownPage + 1)}>
            {t('pagination.next')}
          </Button>
        </div>
      )}
    </div>
  );
}
