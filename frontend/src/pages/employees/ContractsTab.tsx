import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { FileText } from 'lucide-react';
import { Button } from '../../components/Button';
import { EmptyState, FormField, inputClass } from '../../components/FormField';
import { useNotifications } from '../../components/NotificationProvider';
import { Spinner } from '../../components/Spinner';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { IdentifierText } from '../../components/shared/Isolated';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { FormSection, useUnsavedChanges } from '../../components/shared/WorkflowGuard';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { usePermissions } from '../../hooks/usePermissions';
import { EMPTY_VALUE, formatDateKey } from '../../lib/dateUtils';
import { errorMessageKey } from '../../lib/errors';
import { localeOf } from '../../lib/hrFormatting';
import { amountOf } from './ContractModal';
import { CONTRACT_TYPES, contractService, type Contract } from './contractService';

/** The number of an employee's contracts the tab shows, newest first. */
export const CONTRACTS_TAB_PAGE_SIZE = 50;

interface TabContractValues {
  contractType: string;
  startDate: string;
  endDate: string;
  baseSalary: string;
  notes: string;
}

const EMPTY_VALUES: TabContractValues = { contractType: 'CDI', startDate: '', endDate: '', baseSalary: '', notes: '' };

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
  const [values, setValues] = useState<TabContractValues>(EMPTY_VALUES);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const pending = useRef(false);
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

  const guard = useUnsavedChanges(values, dialogOpen && !saving, saving);
  const closeDialog = () => {
    if (!saving) guard.close(() => setDialogOpen(false));
  };
  const { ref, onKeyDown } = useFormDialog(dialogOpen, saving, closeDialog);

  const set = <K extends keyof TabContractValues>(key: K, value: TabContractValues[K]) =>
    setValues((current) => ({ ...current, [key]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (values.contractType === '' || values.startDate === '') {
      setError('contracts.fillRequired');
      notify.error({ key: 'contracts.fillRequired' });
      return;
    }
    if (pending.current) return;
    pending.current = true;
    setError(null);
    setSaving(true);
    try {
      await contractService.createContract({
        employeeId,
        contractType: values.contractType,
        startDate: values.startDate,
        endDate: values.endDate || null,
        baseSalary: canViewSalary ? amountOf(values.baseSalary) : null,
        notes: values.notes.trim() || null,
        status: 'active',
      });
      notify.success({ key: 'contracts.createdSuccess' });
      guard.markSaved();
      setDialogOpen(false);
      setValues(EMPTY_VALUES);
      void load();
    } catch (failure) {
      const key = errorMessageKey(failure);
      setError(key);
      notify.error({ key });
    } finally {
      pending.current = false;
      setSaving(false);
    }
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
          <Button
            onClick={() => {
              setError(null);
              setDialogOpen(true);
            }}
          >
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
        <FormDialogFrame
          title={t('contracts.createTitle')}
          busy={saving}
          onClose={closeDialog}
          dialogRef={ref}
          onKeyDown={onKeyDown}
        >
          <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-4">
            {error && (
              <p id="employee-contract-error" role="alert" className="text-[13px] text-danger">
                {t(error)}
              </p>
            )}
            <fieldset disabled={saving} className="flex flex-col gap-4">
              <FormSection title={t('workflow.contractContext')}>
                <div className="form-wide">
                  <FormField label={t('contracts.type')} required>
                    <select
                      className={inputClass}
                      name="contractType"
                      required
                      value={values.contractType}
                      onChange={(event) => set('contractType', event.target.value)}
                    >
                      {CONTRACT_TYPES.map((type) => (
                        <option key={type.code} value={type.code}>
                          {t(type.dialogKey)}
                        </option>
                      ))}
                    </select>
                  </FormField>
                </div>
                <FormField label={t('contracts.startDate')} required>
                  <input
                    type="date"
                    dir="ltr"
                    className={inputClass}
                    name="startDate"
                    required
                    value={values.startDate}
                    onChange={(event) => set('startDate', event.target.value)}
                  />
                </FormField>
                <FormField label={t('contracts.endDate')}>
                  <input
                    type="date"
                    dir="ltr"
                    className={inputClass}
                    name="endDate"
                    value={values.endDate}
                    onChange={(event) => set('endDate', event.target.value)}
                  />
                </FormField>
                {canViewSalary && (
                  <div className="form-wide">
                    <FormField label={t('contracts.salary')}>
                      <input
                        type="number"
                        step="0.01"
                        dir="ltr"
                        className={`${inputClass} font-mono`}
                        name="baseSalary"
                        placeholder={t('polish.salaryExampleOther')}
                        value={values.baseSalary}
                        onChange={(event) => set('baseSalary', event.target.value)}
                      />
                    </FormField>
                  </div>
                )}
                <div className="form-wide">
                  <FormField label={t('contracts.notes')}>
                    <textarea
                      className={`${inputClass} h-auto py-2`}
                      name="notes"
                      rows={2}
                      value={values.notes}
                      onChange={(event) => set('notes', event.target.value)}
                    />
                  </FormField>
                </div>
              </FormSection>
            </fieldset>
            <div className="flex justify-end gap-2">
              <Button variant="secondary" disabled={saving} onClick={closeDialog}>
                {t('common.cancel')}
              </Button>
              <Button type="submit" busy={saving} disabled={saving}>
                {saving ? t('common.saving') : t('common.create')}
              </Button>
            </div>
          </form>
        </FormDialogFrame>
      )}
      {guard.dialog}
    </section>
  );
}
