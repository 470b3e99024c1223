import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';

export type ColumnKind = 'text' | 'date' | 'integer' | 'minutes' | 'money';
export type ReportCategory = 'personnel' | 'attendance' | 'leave';

export interface LocalizedText {
  fr: string;
  ar: string;
}

export interface ReportColumn {
  key: string;
  label: LocalizedText;
  kind: ColumnKind;
  total: boolean;
}

export interface ReportDefinition {
  code: string;
  category: ReportCategory;
  titleKey: string;
  descriptionKey: string;
  title: LocalizedText;
  description: LocalizedText;
  permission: string;
  filters: string[];
  formats: string[];
  columns: ReportColumn[];
  defaultSort: string;
  statuses: string[];
}

export interface ReportOption {
  id: string;
  label: string;
}

export interface ReportCatalog {
  reports: ReportDefinition[];
  today: string;
  canExport: boolean;
  employees: ReportOption[];
  departments: ReportOption[];
  positions: ReportOption[];
  leaveTypes: ReportOption[];
  periods: ReportOption[];
}

/** The filter values of a request: texts, and the year as a number. */
export type ReportFilters = Partial<Record<string, string | number>>;

export interface ReportRequest {
  code: string;
  filters: ReportFilters;
  page: number;
  pageSize: number;
  sort: string;
  descending: boolean;
  language: 'fr' | 'ar';
}

export interface ReportRow {
  id: string;
  employeeId: string | null;
  cells: string[];
}

export interface ReportTotal {
  key: string;
  value: string;
}

export interface ReportPreview {
  definition: ReportDefinition;
  filters: Record<string, string | number | null>;
  generatedAt: string;
  total: number;
  totals: ReportTotal[];
  rows: ReportRow[];
  page: number;
  pageSize: number;
}

export type ExportFormat = 'csv' | 'pdf';

export interface ReportExport {
  id: string;
  filename: string;
  format: ExportFormat;
  rowCount: number;
  byteCount: number;
}

export const reportService = {
  getCatalog: () => invokeCommand<ReportCatalog>('get_report_catalog', { userId: currentUserId() }),
  preview: (request: ReportRequest) =>
    invokeCommand<ReportPreview>('preview_report', { userId: currentUserId(), request }),
  searchEmployees: (code: string, search: string) =>
    invokeCommand<ReportOption[]>('search_report_employees', { userId: currentUserId(), code, search }),
  generateExport: (request: ReportRequest, format: ExportFormat) =>
    invokeCommand<ReportExport>('generate_report_export', { userId: currentUserId(), request, format }),
  openExport: (exportId: string) => invokeCommand<null>('open_report_export', { userId: currentUserId(), exportId }),
  saveExport: (exportId: string) => invokeCommand<boolean>('save_report_export', { userId: currentUserId(), exportId }),
};
