import { useEffect, useId, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { CircleAlert, Info, TriangleAlert, X } from 'lucide-react';

export interface ConfirmDialogProps {
  portalTarget?: HTMLElement | null;
  isOpen: boolean;
  title: string;
  message: string;
  confirmText?: string;
  cancelText?: string;
  variant?: 'danger' | 'warning' | string;
  isLoading?: boolean;
  /**
   * The confirmed action. When it answers a promise (its command), the dialog is loading until
   * that settles, and a second press meanwhile (a double click) is ignored.
   */
  onConfirm: () => void | Promise<unknown>;
  onCancel: () => void;
}

function enabledButtons(root: HTMLElement | null): HTMLButtonElement[] {
  return Array.from(root?.querySelectorAll<HTMLButtonElement>('button:not([disabled])') ?? []);
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  if (!props.isOpen) return null;
  return <OpenDialog {...props} />;
}

function OpenDialog({
  portalTarget,
  title,
  message,
  confirmText,
  cancelText,
  variant = 'danger',
  isLoading = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const { t } = useTranslation();
  const dialogRef = useRef<HTMLDivElement>(null);
  const safeRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const messageId = useId();
  // The confirmed action still running: set at the first press, before the page is drawn again,
  // so that a second press of the same double click finds it.
  const running = useRef(false);
  const [confirming, setConfirming] = useState(false);
  const loading = isLoading || confirming;
  const loadingRef = useRef(loading);
  loadingRef.current = loading;
  const cancelRef = useRef(onCancel);
  cancelRef.current = onCancel;

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const previousOverflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    const dialog = dialogRef.current;
    // The safe action (cancel) takes the focus, so Enter or Space never confirms by surprise.
    const home = () => (safeRef.current && !safeRef.current.disabled ? safeRef.current : (enabledButtons(dialog)[0] ?? dialog));
    home()?.focus();
    const onFocusIn = (event: FocusEvent) => {
      if (dialog && !dialog.contains(event.target as Node)) home()?.focus();
    };
    document.addEventListener('focusin', onFocusIn);
    return () => {
      document.removeEventListener('focusin', onFocusIn);
      document.body.style.overflow = previousOverflow;
      if (previous && document.contains(previous)) previous.focus();
    };
  }, []);

  useEffect(() => {
    if (loading) dialogRef.current?.focus();
  }, [loading]);

  const confirm = () => {
    if (running.current || loadingRef.current) return;
    const outcome = onConfirm();
    if (!(outcome instanceof Promise)) return;
    running.current = true;
    setConfirming(true);
    const release = () => {
      running.current = false;
      setConfirming(false);
    };
    void outcome.then(release, (failure: unknown) => {
      release();
      throw failure;
    });
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      if (!loadingRef.current) cancelRef.current();
      return;
    }
    if (event.key !== 'Tab') return;
    const buttons = enabledButtons(dialogRef.current);
    event.preventDefault();
    if (buttons.length === 0) return;
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (event.shiftKey) buttons[index <= 0 ? buttons.length - 1 : index - 1].focus();
    else buttons[index < 0 || index === buttons.length - 1 ? 0 : index + 1].focus();
  };

  const Icon = variant === 'danger' ? TriangleAlert : variant === 'warning' ? CircleAlert : Info;
  const iconTone = variant === 'danger' ? 'text-rose-700' : variant === 'warning' ? 'text-amber-500' : 'text-brand-600';
  const confirmTone =
    variant === 'danger'
      ? 'bg-rose-700 hover:bg-rose-500'
      : variant === 'warning'
        ? 'bg-amber-700 hover:bg-amber-500'
        : 'bg-action hover:bg-action-hover';

  return createPortal(
    <div className="fixed inset-0 z-[950] flex items-center justify-center bg-slate-800/50 p-4">
      <div
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={messageId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        className="max-h-full w-full max-w-[448px] overflow-y-auto rounded-[var(--radius-card)] border border-border bg-surface p-6 text-text shadow-card"
      >
        <div className="flex items-start gap-3">
          <Icon aria-hidden="true" className={`size-6 shrink-0 ${iconTone}`} />
          <h2 id={titleId} className="flex-1 text-[17px] font-semibold">
            {title}
          </h2>
          <button
            type="button"
            aria-label={t('common.close')}
            title={t('common.close')}
            disabled={loading}
            onClick={onCancel}
            className="rounded p-1 text-muted hover:bg-hover-tint disabled:opacity-50"
          >
            <X aria-hidden="true" className="size-4" />
          </button>
        </div>
        <p id={messageId} className="mt-3 text-muted">
          {message}
        </p>
        <div className="mt-6 flex justify-end gap-2">
          <button
            ref={safeRef}
            type="button"
            disabled={loading}
            onClick={onCancel}
            className="h-[38px] rounded-[var(--radius-control)] border border-control-border bg-surface px-3 text-[13px] hover:bg-hover-tint disabled:opacity-50"
          >
            {cancelText ?? t('common.cancel')}
          </button>
          <button
            type="button"
            disabled={loading}
            onClick={confirm}
            className={`h-[38px] rounded-[var(--radius-control)] px-3 text-[13px] font-medium text-white disabled:opacity-60 ${confirmTone}`}
          >
            {loading ? t('common.loading') : (confirmText ?? t('common.confirm'))}
          </button>
        </div>
      </div>
    </div>,
    portalTarget ?? document.body,
  );
}
