import { useId, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';

interface FormDialogFrameProps {
  title: ReactNode;
  subtitle?: ReactNode;
  icon?: ReactNode;
  /** While busy the close button is disabled and the backdrop does nothing. */
  busy: boolean;
  onClose: () => void;
  dialogRef: RefObject<HTMLDivElement | null>;
  onKeyDown: (event: KeyboardEvent) => void;
  /** A press on the dimmed backdrop closes the dialog (unless busy). */
  closeOnBackdrop?: boolean;
  children: ReactNode;
}

/** The modal shell of a form dialog: backdrop, labelled panel, title row with a close button. */
export function FormDialogFrame({
  title,
  subtitle,
  icon,
  busy,
  onClose,
  dialogRef,
  onKeyDown,
  closeOnBackdrop = false,
  children,
}: FormDialogFrameProps) {
  const { t } = useTranslation();
  const titleId = useId();
  return (
    <div
      className="fixed inset-0 z-[800] flex items-center justify-center bg-black/40 p-4"
      onMouseDown={(event) => {
        if (closeOnBackdrop && event.target === event.currentTarget && !busy) onClose();
      }}
    >
      <div
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={onKeyDown}
        className="max-h-full w-full max-w-[520px] overflow-y-auto rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card"
      >
        <div className="mb-4 flex items-start gap-3">
          {icon}
          <div className="flex-1">
            <h2 id={titleId} className="text-[18px] font-semibold text-text">
              {title}
            </h2>
            {subtitle && <p className="text-muted">{subtitle}</p>}
          </div>
          <button
            type="button"
            aria-label={t('common.close')}
            title={t('common.close')}
            disabled={busy}
            onClick={onClose}
            className="flex size-8 items-center justify-center rounded-[var(--radius-control)] text-muted hover:bg-hover-tint disabled:opacity-50"
          >
            <X aria-hidden="true" className="size-4" />
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
