import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { useUnsavedChanges } from '../../../components/shared/WorkflowGuard';
import { LeaveModalContext, type LeaveModalLink } from './leaveModalContext';

/**
 * The state of a form as a text: for every input, select and text area, its name (or id),
 * its value and, for checkboxes and radio buttons, whether it is checked.
 */
export function formSnapshot(root: HTMLElement | null): string {
  if (!root) return '';
  const fields = root.querySelectorAll<HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement>('input, select, textarea');
  const entries = Array.from(fields, (field) => {
    const key = field.name || field.id;
    const checkable = field instanceof HTMLInputElement && (field.type === 'checkbox' || field.type === 'radio');
    return checkable ? [key, field.value, (field as HTMLInputElement).checked] : [key, field.value];
  });
  return JSON.stringify(entries);
}

export interface LeaveModalProps {
  title: ReactNode;
  children: ReactNode;
  onClose: () => void;
  busy?: boolean;
  protect?: boolean;
}

/**
 * A modal window. With `protect`, closing it, leaving the page or closing the window while
 * its form differs from the saved state asks for confirmation first.
 */
export function LeaveModal({ title, children, onClose, busy = false, protect = false }: LeaveModalProps) {
  const { t, i18n } = useTranslation();
  const titleId = useId();
  const panelRef = useRef<HTMLDivElement>(null);
  const [formBusy, setFormBusy] = useState(false);
  const [snapshot, setSnapshot] = useState<string | null>(null);
  const blocked = busy || formBusy;

  const take = useCallback(() => formSnapshot(panelRef.current), []);
  useLayoutEffect(() => {
    setSnapshot(take());
  }, [take]);

  const guard = useUnsavedChanges(snapshot ?? '', protect && snapshot !== null, blocked);
  const guardRef = useRef(guard);
  guardRef.current = guard;

  const link = useMemo<LeaveModalLink>(
    () => ({
      setBusy: setFormBusy,
      markSaved: () => {
        const saved = take();
        setSnapshot(saved);
        guardRef.current.markSaved(saved);
      },
      formShown: () => {
        const shown = take();
        setSnapshot(shown);
        guardRef.current.markSaved(shown);
      },
    }),
    [take],
  );

  // The element that had the focus gets it back when the modal goes.
  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    panelRef.current?.focus();
    return () => {
      if (previous && document.contains(previous)) previous.focus();
    };
  }, []);

  const requestClose = () => {
    if (blocked) return;
    if (protect) guard.close(onClose);
    else onClose();
  };

  const refresh = () => {
    if (protect) setSnapshot(take());
  };

  return createPortal(
    <div className="fixed inset-0 z-[800] flex items-center justify-center bg-black/40 p-4" dir={i18n.dir()}>
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onInput={refresh}
        onChange={refresh}
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          event.preventDefault();
          event.stopPropagation();
          requestClose();
        }}
        className="max-h-[90vh] w-full max-w-[min(92vw,760px)] overflow-y-auto rounded-[var(--radius-card)] border border-border bg-surface p-5 text-text shadow-card focus:outline-none"
      >
        <div className="mb-4 flex items-start gap-3">
          <h2 id={titleId} className="flex-1 text-[18px] font-semibold">
            {title}
          </h2>
          <button
            type="button"
            aria-label={t('leave.close')}
            title={t('leave.close')}
            data-dialog-close
            disabled={blocked}
            onClick={requestClose}
            className="flex size-8 items-center justify-center rounded-[var(--radius-control)] text-muted hover:bg-hover-tint disabled:opacity-50"
          >
            <X aria-hidden="true" className="size-4" />
          </button>
        </div>
        <LeaveModalContext.Provider value={link}>{children}</LeaveModalContext.Provider>
      </div>
      {guard.dialog}
    </div>,
    document.body,
  );
}
