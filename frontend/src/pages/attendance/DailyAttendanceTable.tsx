import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Clock } from 'lucide-react';
import { Button } from '../../components/Button';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { DurationText } from '../../components/shared/DurationText';
import { EMPTY_VALUE } from '../../lib/dateUtils';
import { timeCell } from './attendanceModel';
import type { AttendanceSummaryRow } from './attendanceService';

interface DailyAttendanceTableProps {
  rows: AttendanceSummaryRow[];
  /** Names link to the employee profile (the user holds "employees.view"). */
  linkToProfile: boolean;
  /** The quick-punch button shows (the user holds "attendance.record"). */
  canPunch: boolean;
  onPunch: (employeeId: string) => void;
}

const headCell = 'whitespace-nowrap bg-inset px-3 py-2 text-start text-[12px] font-semibold text-muted';
const cell = 'border-t border-border px-3 py-2 align-top';

/** The day board: one row per employee with the day's punches, durations and status. */
export function DailyAttendanceTable({ rows, linkToProfile, canPunch, onPunch }: DailyAttendanceTableProps) {
  const { t } = useTranslation();
  const title = t('attendance.title');
  return (
    <div role="region" aria-label={title} tabIndex={0} className="overflow-x-auto">
      <table className="w-full min-w-[720px] border-collapse text-[13px]">
        <caption className="sr-only">{title}</caption>
        <thead>
          <tr>
            <th scope="col" className={headCell}>
              {t('attendance.colEmployee')}
            </th>
            <th scope="col" className={headCell}>
              {t('workflow.times')}
            </th>
            <th scope="col" className={headCell}>
              {t('targeted.time.duration')}
            </th>
            <th scope="col" className={headCell}>
              {t('common.status')}
            </th>
            <th scope="col" className={`${headCell} w-px text-end`}>
              {t('common.actions')}
            </th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => {
            const name = `${row.first_name} ${row.last_name}`;
            return (
              <tr key={row.employee_id} data-employee={row.employee_id}>
                <td className={cell}>
                  <div className="flex flex-col">
                    {linkToProfile ? (
                      <Link to={`/employees/${row.employee_id}`} className="font-medium text-primary hover:underline">
                        <AutoDirectionText>{name}</AutoDirectionText>
                      </Link>
                    ) : (
                      <AutoDirectionText className="font-medium">{name}</AutoDirectionText>
                    )}
                    <IdentifierText value={row.matricule} className="text-[12px] text-muted" />
                    <span className="text-[12px] text-muted">
                      <AutoDirectionText>{row.department_name || EMPTY_VALUE}</AutoDirectionText>
                      {' · '}
                      <AutoDirectionText>{row.position_title || EMPTY_VALUE}</AutoDirectionText>
                    </span>
                  </div>
                </td>
                <td className={cell}>
                  <dl className="grid grid-cols-[auto_auto] gap-x-2 text-[12px]">
                    <dt className="text-muted">{t('attendance.colIn')}</dt>
                    <dd>
                      <IdentifierText value={timeCell(row.first_check_in)} />
                    </dd>
                    <dt className="text-muted">{t('attendance.colOut')}</dt>
                    <dd>
                      <IdentifierText value={timeCell(row.last_check_out)} />
                    </dd>
                  </dl>
                </td>
                <td className={cell}>
                  <dl className="grid grid-cols-[auto_auto] gap-x-2 text-[12px]">
                    <dt className="text-muted">{t('attendance.colWorked')}</dt>
                    <dd>
                      <DurationText minutes={row.worked_minutes} />
                    </dd>
                    <dt className="text-muted">{t('attendance.colLate')}</dt>
                    <dd>
                      <DurationText minutes={row.late_minutes} />
                    </dd>
                    <dt className="text-muted">{t('attendance.colOvertime')}</dt>
                    <dd>
                      <DurationText minutes={row.overtime_minutes} />
                    </dd>
                  </dl>
                </td>
                <td className={cell}>
                  <StatusBadge value={(row.status ?? '').toLowerCase()} size="sm" />
                </td>
                <td className={`${cell} text-end`}>
                  {canPunch && (
                    // An icon button: its accessible name (also its tooltip) names the employee, and
                    // no visible text may contradict that name.
                    <Button
                      variant="icon"
                      aria-label={`${t('attendance.quickPunch')} · ${name}`}
                      title={`${t('attendance.quickPunch')} · ${name}`}
                      onClick={() => onPunch(row.employee_id)}
                    >
                      <Clock aria-hidden="true" className="size-4" />
                    </Button>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
