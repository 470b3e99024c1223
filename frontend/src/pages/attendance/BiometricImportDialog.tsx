import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { FileUp, LogIn, LogOut, Upload } from 'lucide-react';
import { Button } from '../../components/Button';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { IdentifierText } from '../../components/shared/Isolated';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { pickFile } from '../../lib/dialogs';
import { errorMessageKey, fileErrorKey } from '../../lib/errors';
import { parseBiometricText } from './biometricText';
import { attendanceService, type BiometricImportResult, type BiometricImportRow } from './attendanceService';

export const PREVIEW_LIMIT = 100;
export const SHOWN_ERRORS = 5;
const CLOCK_FILE_EXTENSIONS = ['csv', 'txt', 'dat'];

export interface BiometricImportDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onSuccess: () => void;
}

/** The part of a path after its last slash or backslash. */
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

/** A type containing "OUT", or "1", is a departure; anything else an arrival. */
export function isDeparture(eventType: string): boolean {
  return eventType.includes('OUT') || eventType === '1';
}

/**
 * The import of a time clock's export: choose the file, see what was read, send every row in
 * one call and read the outcome. What it shows survives closing; only another file clears it.
 */
export function BiometricImportDialog({ isOpen, onClose, onSuccess }: BiometricImportDialogProps) {
  const { t } = useTranslation();
  const [reading, setReading] = useState(false);
  const [importing, setImporting] = useState(false);
  // Set at the first press, before the button is drawn disabled: a double click sends the rows once.
  const sending = useRef(false);
  const [fileName, setFileName] = useState('');
  const [rows, setRows] = useState<BiometricImportRow[]>([]);
  const [parsed, setParsed] = useState(false);
  const [result, setResult] = useState<BiometricImportResult | null>(null);
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const busy = reading || importing;
  // An outcome means the rows were sent: they are not offered again until another file is read.
  const canImport = !busy && rows.length > 0 && result === null;
  const { ref, onKeyDown } = useFormDialog(isOpen, busy, onClose);

  const chooseFile = async () => {
    if (busy) return;
    setReading(true);
    try {
      const picked = await pickFile({ filters: [{ name: t('attendance.uploadFile'), extensions: CLOCK_FILE_EXTENSIONS }] });
      if (picked.status === 'cancelled') return;
      setErrorKey(null);
      setResult(null);
      setRows([]);
      setParsed(false);
      setFileName('');
      const text = await attendanceService.readBiometricImportFile(picked.path);
      setFileName(fileNameOf(picked.path));
      setRows(parseBiometricText(typeof text === 'string' ? text : ''));
      setParsed(true);
    } catch (failure) {
      setErrorKey(fileErrorKey(failure) ?? errorMessageKey(failure));
    } finally {
      setReading(false);
    }
  };

  const runImport = async () => {
    if (!canImport || sending.current) return;
    sending.current = true;
    setImporting(true);
    setErrorKey(null);
    try {
      const answer = await attendanceService.importBiometricEvents(rows);
      setResult(answer);
      if (answer.imported_count > 0) onSuccess();
    } catch (failure) {
      setErrorKey(errorMessageKey(failure));
    } finally {
      sending.current = false;
      setImporting(false);
    }
  };

  if (!isOpen) return null;

  const errors = result?.errors ?? [];
  const hiddenErrors = errors.length - SHOWN_ERRORS;

  return (
    <FormDialogFrame
      title={t('attendance.importBiometricTitle')}
      icon={<FileUp aria-hidden="true" className="size-6 text-primary" />}
      busy={busy}
      onClose={onClose}
      dialogRef={ref}
      onKeyDown={onKeyDown}
    >
      <div className="flex flex-col gap-4" aria-busy={busy || undefined}>
        <div className="flex flex-col items-center gap-2 rounded-[var(--radius-card)] border border-dashed border-control-border bg-inset p-4 text-center">
          <Upload aria-hidden="true" className="size-6 text-muted" />
          <p className="font-medium">{t('attendance.uploadFile')}</p>
          <p className="text-[12px] text-muted">{t('attendance.clickToSelectCsv')}</p>
          <p className="text-[12px] text-muted">
            {t('polish.expectedFormat')} <bdi dir="ltr">{t('polish.csvFormat')}</bdi>
          </p>
          <Button variant="secondary" disabled={busy} onClick={() => void chooseFile()}>
            {reading ? t('common.loading') : t('attendance.uploadFile')}
          </Button>
          {fileName && <IdentifierText value={fileName} className="text-[12px]" />}
        </div>

        {errorKey && (
          <p role="alert" className="text-danger">
            {t(errorKey)}
          </p>
        )}
        {parsed && rows.length === 0 && (
          <p role="alert" className="text-danger">
            {t('attendance.noValidRows')}
          </p>
        )}

        {rows.length > 0 && (
          <div className="flex flex-col gap-2">
            <h3 id="clock-preview-title" className="text-[14px] font-semibold">
              {`${t('attendance.previewRows')} (${rows.length} ${t('attendance.records')})`}
            </h3>
            <div role="region" aria-labelledby="clock-preview-title" tabIndex={0} className="max-h-56 overflow-auto rounded-[var(--radius-control)] border border-border">
              <table className="w-full border-collapse text-[12px]">
                <thead>
                  <tr>
                    {['#', t('polish.matricule'), t('polish.date'), t('polish.time'), t('polish.type')].map((label) => (
                      <th key={label} scope="col" className="sticky top-0 bg-inset px-2 py-1 text-start font-semibold text-muted">
                        {label}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {rows.slice(0, PREVIEW_LIMIT).map((row, index) => {
                    const departure = isDeparture(row.event_type);
                    return (
                      <tr key={index} className="border-t border-border">
                        <td className="px-2 py-1 tabular-nums">{index + 1}</td>
                        <td className="px-2 py-1">
                          <IdentifierText value={row.matricule} />
                        </td>
                        <td className="px-2 py-1">
                          <IdentifierText value={row.date} />
                        </td>
                        <td className="px-2 py-1">
                          <IdentifierText value={row.time} />
                        </td>
                        <td className="px-2 py-1">
                          <span
                            data-direction={departure ? 'out' : 'in'}
                            className={`inline-flex items-center gap-1 ${departure ? 'text-danger' : 'text-success'}`}
                          >
                            {departure ? <LogOut aria-hidden="true" className="size-3" /> : <LogIn aria-hidden="true" className="size-3" />}
                            <IdentifierText value={row.event_type} />
                          </span>
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
          </div>
        )}

        {result && (
          <div role="status" className="flex flex-col gap-1 rounded-[var(--radius-control)] bg-inset p-3 text-[13px]">
            <p className="font-medium text-success">{`${result.imported_count} ${t('attendance.importedSuccess')}`}</p>
            {result.skipped_count > 0 && <p className="text-warning">{`⚠️ ${result.skipped_count} ${t('attendance.skippedRows')}`}</p>}
            {errors.length > 0 && (
              <ul className="text-[12px]">
                {errors.slice(0, SHOWN_ERRORS).map((error, index) => (
                  <li key={index}>
                    <bdi dir="auto">{`• ${error}`}</bdi>
                  </li>
                ))}
                {hiddenErrors > 0 && <li>{`... et ${hiddenErrors} ${t('polish.otherErrors')}`}</li>}
              </ul>
            )}
          </div>
        )}

        <div className="flex justify-end gap-2">
          <Button variant="secondary" disabled={busy} onClick={onClose}>
            {t('common.close')}
          </Button>
          <Button disabled={!canImport} onClick={() => void runImport()}>
            {importing ? t('attendance.importing') : `${t('attendance.importAction')} (${rows.length})`}
          </Button>
        </div>
      </div>
    </FormDialogFrame>
  );
}
