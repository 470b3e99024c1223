import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { formatNumber } from '../../lib/hrFormatting';
import { importErrorKey } from './importErrors';
import { ImportConfigurationStep, ImportFileStep, ImportMappingStep } from './ImportSetupSteps';
import { ImportPreviewStep } from './ImportPreviewStep';
import { ImportStepButtons } from './ImportStepButtons';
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
export { PREVIEW_PAGE_SIZE, orderedValues } from './ImportPreviewStep';

interface ImportWizardProps {
  entity: ImportEntity;
  onClose: () => void;
  onComplete: (result: ImportResult) => void;
}

/** The mapping once a sheet is read: the suggestion per header, the policy kept. */
export function mappingFromPreview(mapping: ImportMapping, preview: ImportPreview): ImportMapping {
  return { columns: [...preview.suggested], policy: mapping.policy };
}

/** The import wizard: file, configuration, columns, preview, commit and result, over a staged import. */
export function ImportWizard({ entity, onClose, onComplete }: ImportWizardProps) {
  const { t, i18n } = useTranslation();
  const titleId = useId();
  const [step, setStep] = useState(0);
  const [busy, setBusy] = useState(false);
  // The failure's dictionary key, translated when drawn.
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
      if (open.current) setError(importErrorKey(failure));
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
    content = <ImportFileStep busy={busy} selectFile={() => void selectFile()} downloadTemplate={() => void downloadTemplate()} />;
  } else if (step === 1 && file) {
    content = (
      <ImportConfigurationStep file={file} busy={busy} sheet={sheet} setSheet={setSheet} delimiter={delimiter} setDelimiter={setDelimiter} />
    );
  } else if (step === 2 && file && preview) {
    content = (
      <ImportMappingStep file={file} preview={preview} busy={busy} mapping={mapping} setMapping={setMapping} fieldLabel={fieldLabel} />
    );
  } else if (step === 3 && validation) {
    content = (
      <ImportPreviewStep
        file={file}
        validation={validation}
        busy={busy}
        page={page}
        setPage={setPage}
        fieldLabel={fieldLabel}
        number={number}
        exportErrors={() => void exportErrors()}
      />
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
            {t(error)}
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
        <ImportStepButtons
          step={step}
          busy={busy}
          canCommit={validation !== null && validation.errors === 0}
          back={back}
          close={close}
          configure={() => void configure()}
          validate={() => void validate()}
          toConfirm={() => setStep(4)}
          commit={() => void commit()}
        />
      </div>
    </div>
  );
}
