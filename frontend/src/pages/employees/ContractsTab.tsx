import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { FileText } from 'lucide-react';
import { Button } from '../../components/Button';
import { EmptyState } from '../../components/FormField';
import { useNotifications } from '../../components/NotificationProvider';
import { Spinner } from '../../components/Spinner';
import { IdentifierText } from '../../components/shared/Isolated';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { usePermissions } from '../../hooks/usePermissions';
import { EMPTY_VALUE, formatDateKey } from '../../lib/dateUtils';
import { errorMessageKey } from '../../lib/errors';
import { localeOf } from '../../lib/hrFormatting';
import { ContractForm, amountOf, type ContractFormValues } from './ContractForm';
import { contractService, type Contract } from './contractService';

/** The number of an employee's contracts the tab shows, newest first. */
export const CONTRACTS_TAB_PAGE_SIZE = 50;

// The tab creates active contracts of its own employee: neither is chosen in the form.
const EMPTY_VALUES: ContractFormValues = {
  employeeId: '',
  contractType: 'CDI',
  startDate: '',
  endDate: '',
  baseSalary: '',
  status: 'active',
  notes: '',
};

/** An amount in the French number format with at least two decimals, then " MAD"; "—" when null or 0. */
export function formatTabSalary(value: number | null): string {
  if (value === null || value === 0) return EMPTY_VALUE;
  return `${new Intl.NumberFormat('fr-FR', { minimumFractionDigits: 2 }).format(value)} MAD`;
}

/** The employee's contracts (every status, newest first) and the creation of a new one. */
export function ContractsTab({ employeeId }: { employeeId: string }) {
  const { t, i18n } = useTranslation();
  const notify = useNotifications();
  const { hasPermission, canViewSalary } = usePermissions();
  const locale = localeOf(i18n.language);

  const [contracts, setContracts] = useState<Contract[]>([]);
  const [loading, setLoading] = useState(true);
  const [dialogOpen, setDialogOpen] = useState(false);
  // Kept while the tab is open: closing the dialog without saving keeps what was typed.
  const [values, setValues] = useState<ContractFormValues>(EMPTY_VALUES);
  const live = useRef(true);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const answer = await contractService.listContracts({ employeeId, pageSize: CONTRACTS_TAB_PAGE_SIZE });
      if (live.current) setContracts(Array.isArray(answer?.items) ? answer.items : []);
    } catch (failure) {
      if (live.current) notify.error({ key: errorMessageKey(failure) });
    } finally {
      if (live.current) setLoading(false);
    }
  }, [employeeId, notify]);

  useEffect(() => {
    live.current = true;
    void load();
    return () => {
      live.current = false;
    };
  }, [load]);

  const save = async (saved: ContractFormValues) => {
    await contractService.createContract({
      employeeId,
      contractType: saved.contractType,
      startDate: saved.startDate,
      endDate: saved.endDate || null,
      baseSalary: canViewSalary ? amountOf(saved.baseSalary) : null,
      notes: saved.notes.trim() || null,
      status: 'active',
    });
  };

  return (
    <section className="rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card">
      <div className="mb-4 flex flex-wrap items-start justify-between gap-3">
        <div className="flex items-start gap-3">
          <FileText aria-hidden="true" className="mt-0.5 size-5 text-primary" />
          <div>
            <h2 className="text-[17px] font-semibold">{t('contracts.title')}</h2>
            <p className="text-muted">{t('contracts.historySubtitle')}</p>
          </div>
        </div>
        {hasPermission('contracts.create') && (
          <Button onClick={() => setDialogOpen(true)}>
            {t('contracts.newContract')}
          </Button>
        )}
      </div>
      {loading ? (
        <p role="status" className="flex items-center gap-2 text-muted">
          <Spinner />
          {t('common.loading')}
        </p>
      ) : contracts.length === 0 ? (
        <EmptyState
          icon={<FileText aria-hidden="true" className="size-6" />}
          title={t('contracts.emptyTitle')}
          description={t('contracts.emptyDesc')}
        />
      ) : (
        <div role="region" aria-label={t('contracts.title')} tabIndex={0} className="overflow-x-auto">
          <table className="w-full border-collapse text-[13px]">
            <caption className="sr-only">{t('contracts.title')}</caption>
            <thead>
              <tr>
                {[
                  t('contracts.reference'),
                  t('contracts.type'),
                  t('contracts.dates'),
                  ...(canViewSalary ? [t('contracts.salary')] : []),
                  t('contracts.status'),
                  t('contracts.notes'),
                ].map((label) => (
                  <th key={label} scope="col" className="whitespace-nowrap bg-inset px-3 py-2 text-start text-[12px] font-semibold text-muted">
                    {label}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {contracts.map((contract) => (
                <tr key={contract.id} className="border-t border-border">
                  <td className="px-3 py-2">
                    <IdentifierText value={contract.reference} className="font-mono" />
                  </td>
                  <td className="px-3 py-2">
                    <span dir="ltr" className="rounded bg-inset px-1.5 py-0.5 font-mono text-[12px]">
                      {contract.contractType}
                    </span>
                  </td>
                  <td className="whitespace-nowrap px-3 py-2">
                    <bdi>{formatDateKey(contract.startDate, locale)}</bdi> →{' '}
                    <bdi>{contract.endDate ? formatDateKey(contract.endDate, locale) : t('contracts.indeterminate')}</bdi>
                  </td>
                  {canViewSalary && (
                    <td className="whitespace-nowrap px-3 py-2">
                      <bdi dir="ltr">{formatTabSalary(contract.baseSalary)}</bdi>
                    </td>
                  )}
                  <td className="px-3 py-2">
                    <StatusBadge value={contract.status} size="sm" />
                  </td>
                  <td className="whitespace-pre-line px-3 py-2">{contract.notes || EMPTY_VALUE}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {dialogOpen && (
        <ContractForm
          creating
          values={values}
          setValues={setValues}
          chooseEmployee={false}
          chooseStatus={false}
          canViewSalary={canViewSalary}
          salaryPlaceholder={t('polish.salaryExampleOther')}
          inlineErrorId="employee-contract-error"
          guardThroughSave={false}
          save={save}
          onSaved={() => {
            notify.success({ key: 'contracts.createdSuccess' });
            setDialogOpen(false);
            setValues(EMPTY_VALUES);
            void load();
          }}
          onError={(key) => notify.error({ key })}
          onClose={() => setDialogOpen(false)}
        />
      )}
    </section>
  );
}
