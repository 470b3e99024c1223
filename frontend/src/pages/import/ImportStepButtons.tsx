import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';

interface ImportStepButtonsProps {
  step: number;
  busy: boolean;
  /** The checked rows hold no error: the import may go on to its confirmation. */
  canCommit: boolean;
  back: (to: number) => void;
  close: () => void;
  configure: () => void;
  validate: () => void;
  toConfirm: () => void;
  commit: () => void;
}

/** The wizard's buttons for the step shown: back, cancel, and the step's own action. */
export function ImportStepButtons({ step, busy, canCommit, back, close, configure, validate, toConfirm, commit }: ImportStepButtonsProps) {
  const { t } = useTranslation();
  return (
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
        <Button busy={busy} onClick={configure}>
          {t('dataImport.next')}
        </Button>
      )}
      {step === 2 && (
        <Button busy={busy} onClick={validate}>
          {t('dataImport.validate')}
        </Button>
      )}
      {step === 3 && (
        <Button disabled={busy || !canCommit} onClick={toConfirm}>
          {t('dataImport.next')}
        </Button>
      )}
      {step === 4 && (
        <Button busy={busy} onClick={commit}>
          {t('dataImport.start')}
        </Button>
      )}
      {step === 5 && <Button onClick={close}>{t('common.close')}</Button>}
    </div>
  );
}
