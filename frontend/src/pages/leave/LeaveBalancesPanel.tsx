import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus } from 'lucide-react';
import { Button } from '../../components/Button';
import { AutoDirectionText } from '../../components/shared/Isolated';
import { useCachedQuery } from '../../hooks/queries';
import { usePermissions } from '../../hooks/usePermissions';
import { EMPTY_VALUE, formatTimestamp, todayKey } from '../../lib/dateUtils';
import { DurationText } from '../../components/shared/DurationText';
import { localeOf } from '../../lib/hrFormatting';
import {
  EmployeeSelect,
  LeaveEmptyState,
  LeaveErrorNotice,
  LeaveField,
  LeaveLoading,
  LeavePermissionGate,
  getEmployeeEntitlements,
  getEmployeeLeaveBalances,
  type LeaveBalance,
  type LeaveEntitlement,
} from './components';
import { LeaveEntitlementDialog } from './LeaveEntitlementDialog';

export const MAX_PERIOD_YEAR = 9999;

const controlClass =
  'block h-[38px] w-full rounded-[var(--radius-control)] border border-control-border bg-surface px-3 text-[14px] text-text';

/** Whether balances can be read and entitlements set for this year. */
export function periodYearValid(year: number): boolean {
  return Number.isInteger(year) && year >= 1 && year <= MAX_PERIOD_YEAR;
}

/** The year typed in the year field; an empty or unreadable entry is 0 (shown empty). */
export function periodYearOf(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) ? Math.trunc(value) : 0;
}

interface BalancesData {
  balances: LeaveBalance[];
  entitlements: LeaveEntitlement[];
}

type Editing = null | 'new' | LeaveEntitlement;

/** Balances and yearly entitlements, for a chosen employee or the given one. */
export function LeaveBalancesPanel({ employeeId }: { employeeId?: string }) {
  return (
    <LeavePermissionGate permission="leave.read">
      <Balances key={employeeId ?? ''} employeeId={employeeId} />
    </LeavePermissionGate>
  );
}

function Balances({ employeeId }: { employeeId?: string }) {
  const { t, i18n } = useTranslation();
  const { hasPermission } = usePermissions();
  const [employee, setEmployee] = useState(employeeId ?? '');
  const [year, setYear] = useState(() => Number(todayKey().slice(0, 4)));
  const [editing, setEditing] = useState<Editing>(null);
  const canManage = hasPermission('leave.manage_entitlements');
  const yearValid = periodYearValid(year);

  return (
    <div className="flex flex-col gap-4" dir={i18n.dir()}>
      <section className="grid grid-cols-[repeat(auto-fill,minmax(200px,1fr))] items-end gap-3 rounded-[var(--radius-card)] border border-border bg-surface p-3 shadow-card">
        <EmployeeSelect value={employee} onChange={(value: string) => setEmployee(value)} fixedId={employeeId} required />
        <LeaveField label={t('leave.fields.periodYear')}>
          <input
            type="number"
            dir="ltr"
            min={1}
            max={MAX_PERIOD_YEAR}
            step={1}
            className={controlClass}
            value={year === 0 ? '' : String(year)}
            onChange={(event) => setYear(periodYearOf(event.target.value))}
          />
        </LeaveField>
        {employee !== '' && yearValid && canManage && (
          <div>
            <Button onClick={() => setEditing('new')}>
              <Plus aria-hidden="true" className="size-4" />
              {t('leave.setEntitlement')}
            </Button>
          </div>
        )}
      </section>

      {employee === '' ? (
        <p className="text-muted">{t('leave.selectEmployee')}</p>
      ) : (
        <BalancesOfYear employeeId={employee} year={year} enabled={yearValid} canManage={canManage} edit={setEditing} />
      )}

      {editing !== null && employee !== '' && (
        <LeaveEntitlementDialog
          employeeId={employee}
          year={year}
          entitlement={editing === 'new' ? undefined : editing}
          onClose={() => setEditing(null)}
        />
      )}
    </div>
  );
}

interface OfYearProps {
  employeeId: string;
  year: number;
  enabled: boolean;
  canManage: boolean;
  edit: (entitlement: LeaveEntitlement) => void;
}

function BalancesOfYear({ employeeId, year, enabled, canManage, edit }: OfYearProps) {
  const { t, i18n } = useTranslation();
  const locale = localeOf(i18n.language);
  const query = useCachedQuery<BalancesData>(
    `balances:${employeeId}:${year}`,
    async () => {
      const [balances, entitlements] = await Promise.all([
        getEmployeeLeaveBalances(employeeId, year),
        getEmployeeEntitlements(employeeId, year),
      ]);
      return { balances: Array.isArray(balances) ? balances : [], entitlements: Array.isArray(entitlements) ? entitlements : [] };
    },
    enabled,
  );
  if (!enabled) return null;
  if (!query.data) {
    return query.error !== undefined ? <LeaveErrorNotice error={query.error} retry={query.reload} /> : <LeaveLoading />;
  }
  const { balances, entitlements } = query.data;
  const duration = (minutes: number) => <DurationText minutes={minutes} />;
  return (
    <>
      {balances.length === 0 ? (
        <LeaveEmptyState kind="balances" />
      ) : (
        <ul className="grid grid-cols-[repeat(auto-fill,minmax(240px,1fr))] gap-3">
          {balances.map((balance) => (
            <li
              key={balance.leaveTypeId}
              className="rounded-[var(--radius-card)] border border-border bg-surface p-4 shadow-card"
            >
              <h3 className="font-semibold">
                <AutoDirectionText>{balance.leaveTypeName}</AutoDirectionText> · <bdi dir="ltr">{balance.periodYear}</bdi>
              </h3>
              <p className="mt-2 text-[26px] font-semibold tabular-nums">{duration(balance.availableMinutes)}</p>
              <p className="text-[12px] text-muted">{t('leave.fields.availableMinutes')}</p>
              <dl className="mt-3 grid grid-cols-2 gap-x-4 gap-y-1 text-[13px]">
                {(['entitledMinutes', 'carriedOverMinutes', 'adjustmentMinutes', 'consumedMinutes'] as const).map((field) => (
                  <div key={field} className="contents">
                    <dt className="text-muted">{t(`leave.balanceLabels.${field}`)}</dt>
                    <dd className="text-end tabular-nums">{duration(balance[field])}</dd>
                  </div>
                ))}
              </dl>
            </li>
          ))}
        </ul>
      )}

      <section aria-labelledby="leave-entitlements-title" className="flex flex-col gap-2">
        <h2 id="leave-entitlements-title" className="text-[17px] font-semibold">
          {t('leave.entitlements')}
        </h2>
        {entitlements.length === 0 ? (
          <LeaveEmptyState kind="entitlements" />
        ) : (
          <div
            role="region"
            aria-labelledby="leave-entitlements-title"
            tabIndex={0}
            className="overflow-x-auto rounded-[var(--radius-card)] border border-border bg-surface shadow-card"
          >
            <table className="w-full min-w-[640px] border-collapse text-[13px]">
              <thead>
                <tr>
                  {[
                    t('leave.type'),
                    t('leave.balanceLabels.entitledMinutes'),
                    t('leave.balanceLabels.carriedOverMinutes'),
                    t('leave.balanceLabels.adjustmentMinutes'),
                    t('leave.fields.notes'),
                    t('leave.updatedAt'),
                    t('leave.details'),
                  ].map((label) => (
                    <th key={label} scope="col" className="bg-inset px-3 py-2 text-start text-[12px] font-semibold text-muted">
                      {label}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {entitlements.map((entitlement) => (
                  <tr key={entitlement.id} className="border-t border-border">
                    <td className="px-3 py-2">
                      <AutoDirectionText>{entitlement.leaveTypeName}</AutoDirectionText>
                    </td>
                    <td className="px-3 py-2 tabular-nums">{duration(entitlement.entitledMinutes)}</td>
                    <td className="px-3 py-2 tabular-nums">{duration(entitlement.carriedOverMinutes)}</td>
                    <td className="px-3 py-2 tabular-nums">{duration(entitlement.adjustmentMinutes)}</td>
                    <td className="px-3 py-2">
                      {entitlement.notes ? <AutoDirectionText>{entitlement.notes}</AutoDirectionText> : EMPTY_VALUE}
                    </td>
                    <td className="px-3 py-2">{formatTimestamp(entitlement.updatedAt, locale)}</td>
                    <td className="px-3 py-2">
                      {canManage && (
                        <Button
                          variant="secondary"
                          compact
                          aria-label={`${t('leave.edit')} · ${entitlement.leaveTypeName}`}
                          onClick={() => edit(entitlement)}
                        >
                          {t('leave.edit')}
                        </Button>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>
    </>
  );
}
