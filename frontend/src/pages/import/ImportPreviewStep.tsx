import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { DataSurface } from '../../components/shared/DataSurface';
import { Pagination } from '../../components/shared/Pagination';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import type { ImportFileInfo, ImportValidation } from './importService';

export const PREVIEW_PAGE_SIZE = 20;
// Codes and dates read left to right on Arabic screens too.
const LEFT_TO_RIGHT_FIELDS = new Set(['matricule', 'cin', 'phone', 'email', 'department_id', 'hire_date', 'birth_date']);

/** A row's values in the entity's field order (any other key after them, as received). */
export function orderedValues(values: Record<string, string>, fields: string[]): Array<[string, string]> {
  const known = fields.filter((key) => key in values).map((key): [string, string] => [key, values[key]]);
  const others = Object.entries(values).filter(([key]) => !fields.includes(key));
  return [...known, ...others];
}

interface ImportPreviewStepProps {
  file: ImportFileInfo | null;
  validation: ImportValidation;
  busy: boolean;
  page: number;
  setPage: (page: number) => void;
  fieldLabel: (key: string) => string;
  number: (value: number) => string;
  exportErrors: () => void;
}

/** The checked rows a page at a time: each row's values, what the import will do with it, and its issues. */
export function ImportPreviewStep({ file, validation, busy, page, setPage, fieldLabel, number, exportErrors }: ImportPreviewStepProps) {
  const { t } = useTranslation();
  const shown = validation.rows.slice((page - 1) * PREVIEW_PAGE_SIZE, page * PREVIEW_PAGE_SIZE);
  return (
    <div className="flex flex-col gap-3">
      <p role="status" className="text-[13px] font-medium text-text">
        {t('dataImport.counts', {
          total: number(validation.total),
          valid: number(validation.valid),
          warnings: number(validation.warnings),
          errors: number(validation.errors),
        })}
      </p>
      <DataSurface label={t('dataImport.steps.preview')} total={validation.total}>
        <div className="overflow-x-auto">
          <table className="w-full text-start text-[13px]">
            <caption className="sr-only">{t('dataImport.steps.preview')}</caption>
            <thead>
              <tr className="border-b border-border text-muted">
                <th scope="col" className="px-3 py-2 text-start">{t('dataImport.row')}</th>
                <th scope="col" className="px-3 py-2 text-start">{t('dataImport.values')}</th>
                <th scope="col" className="px-3 py-2 text-start">{t('dataImport.state')}</th>
                <th scope="col" className="px-3 py-2 text-start">{t('dataImport.issues')}</th>
              </tr>
            </thead>
            <tbody>
              {shown.map((row) => (
                <tr key={row.row} className="border-b border-border align-top">
                  <th scope="row" className="px-3 py-2 text-start font-medium">
                    <IdentifierText value={row.row} />
                  </th>
                  <td className="px-3 py-2">
                    {orderedValues(row.values, file?.fields ?? []).map(([key, value]) => (
                      <div key={key}>
                        {fieldLabel(key)}:{' '}
                        {LEFT_TO_RIGHT_FIELDS.has(key) ? (
                          <IdentifierText value={value} />
                        ) : (
                          <AutoDirectionText>{value}</AutoDirectionText>
                        )}
                      </div>
                    ))}
                  </td>
                  <td className="px-3 py-2">{t(`dataImport.actions.${row.action}`)}</td>
                  <td className="px-3 py-2">
                    {row.issues.map((issue, index) => (
                      <div key={index} className="text-danger">
                        {t('dataImport.row')} {issue.row} · {fieldLabel(issue.field)}: {t(`dataImport.validation.${issue.code}`)}
                      </div>
                    ))}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <Pagination
          currentPage={page}
          totalItems={validation.rows.length}
          pageSize={PREVIEW_PAGE_SIZE}
          onPageChange={setPage}
        />
      </DataSurface>
      {validation.errors > 0 && (
        <div>
          <Button variant="secondary" onClick={exportErrors} disabled={busy}>
            {t('dataImport.exportErrors')}
          </Button>
        </div>
      )}
    </div>
  );
}
