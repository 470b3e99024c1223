import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Copy, KeyRound } from 'lucide-react';
import { Button } from './Button';

interface RecoveryKeyPanelProps {
  value: string;
  onStored: (stored: boolean) => void;
  replacement?: boolean;
}

/** Shows a recovery key once. It keeps no copy of the key; its owner decides when it goes. */
export function RecoveryKeyPanel({ value, onStored, replacement = false }: RecoveryKeyPanelProps) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const headingId = useId();

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(value);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  return (
    <section
      aria-labelledby={headingId}
      className="rounded-[var(--radius-card)] border border-amber-200 bg-amber-50 p-4 text-amber-800 dark:border-amber-800 dark:bg-amber-950 dark:text-amber-200"
    >
      <h2 id={headingId} className="flex items-center gap-2 text-[15px] font-semibold">
        <KeyRound aria-hidden="true" className="size-5" />
        {t('recovery.key')}
      </h2>
      <p className="mt-2 text-[13px]">{t('recovery.keyNote')}</p>
      <code
        dir="ltr"
        data-testid="recovery-key"
        className="mt-3 block select-all break-all rounded-[var(--radius-control)] border border-border bg-surface px-3 py-2 font-mono text-[14px] text-text"
      >
        {value}
      </code>
      <div className="mt-3 flex flex-wrap items-center justify-between gap-3">
        <Button variant="secondary" compact onClick={() => void copy()}>
          <Copy aria-hidden="true" className="size-4" />
          {copied ? t('recovery.copied') : t('recovery.copy')}
        </Button>
        <label className="flex items-center gap-2 text-[13px] font-medium">
          <input
            type="checkbox"
            className="size-4 accent-brand-600"
            defaultChecked={false}
            onChange={(event) => onStored(event.target.checked)}
          />
          {replacement ? t('recovery.newSaved') : t('recovery.saved')}
        </label>
      </div>
    </section>
  );
}
