import type { Dispatch, SetStateAction } from 'react';
import { useTranslation } from 'react-i18next';
import { Upload } from 'lucide-react';
import { Button } from '../../components/Button';
import { EmptyState, FormField, inputClass } from '../../components/FormField';
import type { ImportFileInfo, ImportMapping, ImportPreview } from './importService';

const DELIMITERS: Array<[string, string]> = [
  [';', 'dataImport.semicolon'],
  [',', 'dataImport.comma'],
  ['tab', 'dataImport.tab'],
];

/** The first step: choose a file, or get the template. */
export function ImportFileStep({ busy, selectFile, downloadTemplate }: { busy: boolean; selectFile: () => void; downloadTemplate: () => void }) {
  const { t } = useTranslation();
  return (
    <EmptyState
      icon={<Upload aria-hidden="true" className="size-6" />}
      title={t('dataImport.select')}
      description={t('dataImport.limits')}
      action={
        <div className="flex flex-wrap justify-center gap-2">
          <Button onClick={selectFile} disabled={busy}>
            {t('dataImport.select')}
          </Button>
          <Button variant="secondary" onClick={downloadTemplate} disabled={busy}>
            {t('dataImport.template')}
          </Button>
        </div>
      }
    />
  );
}

interface ImportConfigurationStepProps {
  file: ImportFileInfo;
  busy: boolean;
  sheet: string;
  setSheet: (sheet: string) => void;
  delimiter: string;
  setDelimiter: (delimiter: string) => void;
}

/** How the file is read: its sheet, and for a CSV file its delimiter. */
export function ImportConfigurationStep({ file, busy, sheet, setSheet, delimiter, setDelimiter }: ImportConfigurationStepProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-3">
      <FormField label={t('dataImport.sheet')} disabled={busy}>
        <select className={inputClass} value={sheet} onChange={(event) => setSheet(event.target.value)}>
          {file.sheets.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </FormField>
      {file.format === 'csv' && (
        <FormField label={t('dataImport.delimiter')} disabled={busy}>
          <select className={inputClass} value={delimiter} onChange={(event) => setDelimiter(event.target.value)}>
            {DELIMITERS.map(([value, key]) => (
              <option key={value} value={value}>
                {t(key)}
              </option>
            ))}
          </select>
        </FormField>
      )}
      <p className="text-[13px] text-muted">{t('dataImport.identifiers')}</p>
    </div>
  );
}

interface ImportMappingStepProps {
  file: ImportFileInfo;
  preview: ImportPreview;
  busy: boolean;
  mapping: ImportMapping;
  setMapping: Dispatch<SetStateAction<ImportMapping>>;
  fieldLabel: (key: string) => string;
}

/** Which field each column of the file fills, and what a row already known does. */
export function ImportMappingStep({ file, preview, busy, mapping, setMapping, fieldLabel }: ImportMappingStepProps) {
  const { t } = useTranslation();
  const required = new Set(file.required);
  return (
    <div className="flex flex-col gap-3">
      <p className="text-[13px] text-muted">
        {t('dataImport.required', { fields: file.required.map(fieldLabel).join(' · ') })}
      </p>
      {preview.headers.map((header, index) => (
        <FormField key={`${index}-${header}`} label={t('dataImport.mapColumn', { column: header })} disabled={busy}>
          <select
            className={inputClass}
            name={t('dataImport.mapColumn', { column: header })}
            value={mapping.columns[index] ?? ''}
            onChange={(event) => {
              const value = event.target.value;
              setMapping((current) => {
                const columns = [...current.columns];
                columns[index] = value === '' ? null : value;
                return { ...current, columns };
              });
            }}
          >
            <option value="">{t('dataImport.ignoreColumn')}</option>
            {file.fields.map((key) => (
              <option key={key} value={key}>
                {fieldLabel(key) + (required.has(key) ? ' *' : '')}
              </option>
            ))}
          </select>
        </FormField>
      ))}
      <FormField label={t('dataImport.duplicates')} disabled={busy}>
        <select
          className={inputClass}
          value={mapping.policy}
          onChange={(event) => {
            const policy = event.target.value === 'update' ? 'update' : 'skip';
            setMapping((current) => ({ ...current, policy }));
          }}
        >
          <option value="skip">{t('dataImport.skip')}</option>
          <option value="update">{t('dataImport.update')}</option>
        </select>
      </FormField>
      <p className="text-[13px] text-muted">{t('dataImport.updateHelp')}</p>
    </div>
  );
}
