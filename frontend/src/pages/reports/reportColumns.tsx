import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { type Column } from '../../components/shared/ListTable';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { DurationText } from '../../components/shared/DurationText';
import { usePermissions } from '../../hooks/usePermissions';
import { durationLabel, reportValue } from './reportHelpers';
import { stateLabel, type Language } from './reportText';
import type { ReportColumn, ReportDefinition, ReportRow } from './reportsService';

const NUMERIC_KINDS = new Set(['money', 'integer', 'minutes']);
const IDENTIFIER_PARTS = ['matricule', 'reference', 'phone', 'email', 'check_in', 'check_out', 'code'];

/** The result table's columns: the employee linked to the profile, states as badges, numbers and codes left to right. */
export function useReportColumns(definition: ReportDefinition, language: Language, locale: string): Column<ReportRow>[] {
  const { t } = useTranslation();
  const { hasPermission } = usePermissions();

  function renderCell(column: ReportColumn, value: string, row: ReportRow): ReactNode {
    if (column.key === 'employee' && row.employeeId && hasPermission('employees.view')) {
      return (
        <Link to={`/employees/${encodeURIComponent(row.employeeId)}`} className="text-primary hover:underline">
          <AutoDirectionText>{reportValue(value, column.kind, locale)}</AutoDirectionText>
        </Link>
      );
    }
    if (column.key === 'state') {
      return (
        <span className="inline-flex whitespace-nowrap rounded-full border border-border bg-inset px-2.5 py-1 text-[12px] font-medium text-text">
          {stateLabel(t, language, value) ?? t('suite.unknownStatus')}
        </span>
      );
    }
    if (column.kind === 'minutes' && value !== '') return <DurationText minutes={value} />;
    if (column.kind !== 'text' || IDENTIFIER_PARTS.some((part) => column.key.includes(part))) {
      return <IdentifierText value={reportValue(value, column.kind, locale)} />;
    }
    return <AutoDirectionText>{reportValue(value, column.kind, locale)}</AutoDirectionText>;
  }

  return definition.columns.map((column, index) => ({
    key: column.key,
    label: durationLabel(column.label[language], column.kind),
    align: NUMERIC_KINDS.has(column.kind) ? 'end' : 'start',
    render: (row: ReportRow) => renderCell(column, row.cells[index] ?? '', row),
  }));
}
