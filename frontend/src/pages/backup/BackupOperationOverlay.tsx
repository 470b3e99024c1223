import { useEffect, useId, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { backupErrorCode } from '../../lib/errors';
import { useBackupOperationStore } from '../../stores/backupOperationStore';
import { restartAfterRestore } from './backupService';

/**
 * Covers the whole window while a backup, inspection or restore runs, and after a restore offers
 * nothing but the restart. Drawn by the root beside every screen, sign-in and setup included.
 */
export function BackupOperationOverlay() {
  const status = useBackupOperationStore((state) => state.status);
  if (status === 'IDLE') return null;
  return <OpenOverlay />;
}

function OpenOverlay() {
  const { t } = useTranslation();
  const status = useBackupOperationStore((state) => state.status);
  const error = useBackupOperationStore((state) => state.error);
  const dialogRef = useRef<HTMLDivElement>(null);
  const headingId = useId();

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const dialog = dialogRef.current;
    dialog?.focus();
    // Its one button when there is one (the restart), otherwise the overlay itself.
    const home = () => dialog?.querySelector<HTMLButtonElement>('button:not([disabled])') ?? dialog;
    const onKeyDown = (event: KeyboardEvent) => {
      // Tab and Shift+Tab alike (a back tab may come with its own key name) stay on the button.
      if (event.key !== 'Tab' && event.keyCode !== 9) return;
      event.preventDefault();
      event.stopPropagation();
      home()?.focus();
    };
    const onFocusIn = (event: FocusEvent) => {
      if (dialog && !dialog.contains(event.target as Node)) home()?.focus();
    };
    document.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      document.removeEventListener('keydown', onKeyDown, true);
      document.removeEventListener('focusin', onFocusIn);
      if (previous && document.contains(previous)) previous.focus();
    };
  }, []);

  const restart = () => {
    restartAfterRestore().catch((failure: unknown) => {
      useBackupOperationStore.getState().set({ error: backupErrorCode(failure) });
    });
  };

  return (
    <div
      ref={dialogRef}
      role="dialog"
      aria-modal="true"
      aria-labelledby={headingId}
      tabIndex={-1}
      data-testid="backup-overlay"
      className="fixed inset-0 z-[2000] flex items-center justify-center bg-white p-6 text-text outline-none dark:bg-slate-950"
    >
      <div className="flex max-w-xl flex-col items-center gap-4 text-center">
        <h2 id={headingId} className="text-xl font-semibold">
          {t(`backup.status.${status}`)}
        </h2>
        <p role="status" className="text-muted">
          {status === 'RESTART_REQUIRED' ? t('backup.restartNote') : t('backup.working')}
        </p>
        {error && (
          <p role="alert" className="text-danger">
            {t(`backup.errors.${error}`)}
          </p>
        )}
        {status === 'RESTART_REQUIRED' && (
          <Button onClick={restart}>{t('backup.restart')}</Button>
        )}
      </div>
    </div>
  );
}
