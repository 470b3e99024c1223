import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Upload, X } from 'lucide-react';
import { Button } from '../../components/Button';
import { EmptyState, FormField, inputClass } from '../../components/FormField';
import { DataSurface } from '../../components/shared/DataSurface';
import { Pagination } from '../../components/shared/Pagination';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { formatNumber } from '../../lib/hrFormatting';
import { importErrorKey } from './importErrors';
import {
  importService,
  type ImportEntity,
  type ImportFileInfo,
  type ImportMapping,
  type ImportPreview,
  type ImportResult,
  type ImportValidation,
} from './importService';

export const STEP_KEYS = ['file', 'configuration', 'mapping', 'preview', 'commit', 'result'] as const;
export const PREVIEW_PAGE_SIZE = 20;
// Codes and dates read left to right on Arabic screens too.
const LEFT_TO_RIGHT_FIELDS = new Set(['matricule', 'cin', 'phone', 'email', 'department_id', 'hire_date', 'birth_date']);
const DELIMITERS: Array<[string, string]> = [
  [';', 'dataImport.semicolon'],
  [',', 'dataImport.comma'],
  ['tab', 'dataImport.tab'],
];

interface ImportWizardProps {
  entity: ImportEntity;
  onClose: () => void;
  onComplete: (result: ImportResult) => void;
}

/** The mapping once a sheet is read: the suggestion per header, the policy kept. */
export function mappingFromPreview(mapping: ImportMapping, preview: ImportPreview): ImportMapping {
  return { columns: [...preview.suggested], policy: mapping.policy };
}

/** A row's values in the entity's field order (any other key after them, as received). */
export function orderedValues(values: Record<string, string>, fields: string[]): Array<[string, string]> {
  const known = fields.filter((key) => key in values).map((key): [string, string] => [key, values[key]]);
  const others = Object.entries(values).filter(([key]) => !fields.includes(key));
  return [...known, ...others];
}

/** The import wizard: file, configuration, columns, preview, commit and result, over a staged import. */
export function ImportWizard({ entity, onClose, onComplete }: ImportWizardProps) {
  const { t, i18n } = useTranslation();
  const titleId = useId();
  const [step, setStep] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [file, setFile] = useState<ImportFileInfo | null>(null);
  const [sheet, setSheet] = useState('');
  const [delimiter, setDelimiter] = useState(';');
  const [preview, setPreview] = useState<ImportPreview | null>(null);
  const [mapping, setMapping] = useState<ImportMapping>({ columns: [], policy: 'skip' });
  const [validation, setValidation] = useState<ImportValidation | null>(null);
  const [result, setResult] = useState<ImportResult | null>(null);
  const [page, setPage] = useState(1);
  const heldToken = useRef<string | null>(null);
  const open = useRef(true);
  const titleRef = useRef<HTMLHeadingElement>(null);

  // When the wizard goes away still holding a staged file, the stage is cancelled.
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
      const token = heldToken.current;
      heldToken.current = null;
      if (token) importService.cancel(token).catch(() => undefined);
    };
  }, []);

  const close = useCallback(() => {
    if (busy) return;
    if (result) onComplete(result);
    onClose();
  }, [busy, result, onComplete, onClose]);

  const dialog = useFormDialog(true, busy, close);

  useEffect(() => {
    if (!busy) titleRef.current?.focus();
  }, [step, busy]);

  const run = async (work: () => Promise<void>) => {
    setError(null);
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      if (open.current) setError(t(importErrorKey(failure)));
    } finally {
      if (open.current) setBusy(false);
    }
  };

  const selectFile = () =>
    run(async () => {
      const info = await importService.selectFile(entity);
      if (!open.current) {
        if (info) importService.cancel(info.token).catch(() => undefined);
        return;
      }
      heldToken.current = info ? info.token : null;
      setFile(info);
      setPreview(null);
      setValidation(null);
      if (info) {
        setSheet(info.sheets[0] ?? '');
        setStep(1);
      }
    });

  const downloadTemplate = () =>
    run(async () => {
      await importService.exportCsv(entity, null);
    });

  const configure = () =>
    run(async () => {
      if (!file) return;
      const answer = await importService.configure(file.token, sheet, delimiter);
      if (!open.current) return;
      setPreview(answer);
      setMapping((current) => mappingFromPreview(current, answer));
      setStep(2);
    });

  const validate = () =>
    run(async () => {
      if (!file) return;
      const answer = await importService.validate(file.token, mapping);
      if (!open.current) return;
      setValidation(answer);
      setPage(1);
      setStep(3);
    });

  const exportErrors = () =>
    run(async () => {
      if (!file) return;
      await importService.exportCsv(entity, file.token);
    });

  const commit = () =>
    run(async () => {
      if (!file) return;
      const answer = await importService.commit(file.token);
      heldToken.current = null;
      if (!open.current) return;
      setResult(answer);
      setStep(5);
    });

  const back = (to: number) => {
    setError(null);
    setStep(to);
  };

  const fieldLabel = (key: string) => t(`dataImport.fields.${key}`);
  const number = (value: number) => formatNumber(value, i18n.language);
  const progressKey =
    step === 4 ? 'dataImport.progress.commit' : step === 2 ? 'dataImport.progress.validation' : 'dataImport.progress.reading';

  let content: ReactNode = null;
  if (step === 0) {
    content = (
      <EmptyState
        icon={<Upload aria-hidden="true" className="size-6" />}
        title={t('dataImport.select')}
        description={t('dataImport.limits')}
        action={
          <div className="flex flex-wrap justify-center gap-2">
            <Button onClick={() => void selectFile()} disabled={busy}>
              {t('dataImport.select')}
            </Button>
            <Button variant="secondary" onClick={() => void downloadTemplate()} disabled={busy}>
              {t('dataImport.template')}
            </Button>
          </div>
        }
      />
    );
  } else if (step === 1 && file) {
    content = (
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
  } else if (step === 2 && file && preview) {
    const required = new Set(file.required);
    content = (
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
  } else if (step === 3 && validation) {
    const shown = validation.rows.slice((page - 1) * PREVIEW_PAGE_SIZE, page * PREVIEW_PAGE_SIZE);
    content = (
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
            <Button variant="secondary" onClick={() => void exportErrors()} disabled={busy}>
              {t('dataImport.exportErrors')}
            </Button>
          </div>
        )}
      </div>
    );
  } else if (step === 4) {
    content = (
      <p className="rounded-[var(--radius-control)] border border-amber-500/40 bg-amber-500/10 p-3 text-[13px] text-text">
        {t('dataImport.confirm')}
      </p>
    );
  } else if (step === 5 && result) {
    content = (
      <div role="status" className="rounded-[var(--radius-control)] border border-border bg-inset p-4">
        <p className="font-semibold text-text">{t('dataImport.done')}</p>
        <p className="text-text">
          {t('dataImport.summary', {
            total: number(result.total),
            created: number(result.created),
            updated: number(result.updated),
            skipped: number(result.skipped),
            failed: number(result.failed),
          })}
        </p>
      </div>
    );
  }

  return (
    <div className="fixed inset-0 z-[800] flex items-center justify-center bg-black/40 p-4">
      <div
        ref={dialog.ref}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        dir={i18n.dir(i18n.language)}
        onKeyDown={dialog.onKeyDown}
        className="flex max-h-full w-full max-w-[760px] flex-col gap-4 overflow-y-auto rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card"
      >
        <div className="flex items-start gap-3">
          <div className="flex-1">
            <h2 id={titleId} ref={titleRef} tabIndex={-1} className="text-[18px] font-semibold text-text outline-none">
              {t(`dataImport.title.${entity}`)}
            </h2>
            <p className="text-[13px] text-muted">{t('dataImport.strict')}</p>
          </div>
          <button
            type="button"
            aria-label={t('common.close')}
            title={t('common.close')}
            disabled={busy}
            onClick={close}
            className="flex size-8 items-center justify-center rounded-[var(--radius-control)] text-muted hover:bg-hover-tint disabled:opacity-50"
          >
            <X aria-hidden="true" className="size-4" />
          </button>
        </div>
        <ol aria-label={t('dataImport.stepsLabel')} className="flex flex-wrap gap-x-4 gap-y-1 text-[13px]">
          {STEP_KEYS.map((key, index) => (
            <li
              key={key}
              aria-current={index === step ? 'step' : undefined}
              className={index === step ? 'font-semibold text-text' : 'text-muted'}
            >
              {`${index + 1}. ${t(`dataImport.steps.${key}`)}`}
            </li>
          ))}
        </ol>
        {error && (
          <p role="alert" className="rounded-[var(--radius-control)] border border-danger/40 bg-danger/10 p-3 text-danger">
            {error}
          </p>
        )}
        {busy && (
          <p role="status" className="text-[13px] text-muted">
            {t(progressKey)}
          </p>
        )}
        {step >= 1 && step <= 4 && file && (
          <p className="text-[13px] text-muted">
            <bdi dir="ltr">{file.name}</bdi>
            {' · '}
            {t('dataImport.bytes', { count: file.size })}
            {' · '}
            {file.format.toUpperCase()}
          </p>
        )}
        {content}
        <div className="flex flex-wrap justify-end gap-2">
          {step >= 1 && step <= 3 && (
            <Button variant="secondary" disabled={busy} onClick={() => back(step - 1)}>
              {t('dataImport.back')}
            </Button>
          )}
          {step === 4 && (
            <Button variant="secondary" disabled={busy} onClick={() => back(2)}>
              {t('dataImport.back')}
            </Button>
          )}
          {step <= 4 && (
            <Button variant="secondary" disabled={busy} onClick={close}>
              {t('common.cancel')}
            </Button>
          )}
          {step === 1 && (
            <Button busy={busy} onClick={() => void configure()}>
              {t('dataImport.next')}
            </Button>
          )}
          {step === 2 && (
            <Button busy={busy} onClick={() => void validate()}>
              {t('dataImport.validate')}
            </Button>
          )}
          {step === 3 && (
            <Button disabled={busy || !validation || validation.errors > 0} onClick={() => setStep(4)}>
              {t('dataImport.next')}
            </Button>
          )}
          {step === 4 && (
            <Button busy={busy} onClick={() => void commit()}>
              {t('dataImport.start')}
            </Button>
          )}
          {step === 5 && <Button onClick={close}>{t('common.close')}</Button>}
        </div>
      </div>
    </div>
  );
}
