import { useCallback, useEffect, useRef, type KeyboardEvent } from 'react';

const FIELDS = 'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled])';
const CYCLE = 'button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex="0"]';

function firstField(dialog: HTMLElement): HTMLElement {
  return dialog.querySelector<HTMLElement>(FIELDS) ?? dialog.querySelector<HTMLElement>('button:not([disabled])') ?? dialog;
}

/**
 * Focus handling of a modal form: first field on open, Tab kept inside, Escape closes. While
 * `loading` (fields disabled until their data comes) the dialog itself holds the focus, and its
 * first enabled field takes it when the data is there.
 */
export function useFormDialog(open: boolean, busy: boolean, onClose: () => void, loading = false) {
  const ref = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const busyRef = useRef(busy);
  busyRef.current = busy;

  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement as HTMLElement | null;
    const dialog = ref.current;
    if (dialog) {
      dialog.tabIndex = -1;
      firstField(dialog).focus();
    }
    return () => {
      if (previous && document.contains(previous)) previous.focus();
    };
  }, [open]);

  useEffect(() => {
    if (open && busy) ref.current?.focus();
  }, [open, busy]);

  useEffect(() => {
    const dialog = ref.current;
    if (!open || !dialog) return;
    const active = document.activeElement;
    const inside = active !== null && active !== dialog && dialog.contains(active) && !active.matches(':disabled');
    if (loading) {
      if (!inside) dialog.focus();
    } else if (!inside) {
      firstField(dialog).focus();
    }
  }, [open, loading]);

  const onKeyDown = useCallback((event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      if (!busyRef.current) onCloseRef.current();
      return;
    }
    if (event.key !== 'Tab') return;
    const dialog = ref.current;
    if (!dialog) return;
    const items = Array.from(dialog.querySelectorAll<HTMLElement>(CYCLE));
    event.preventDefault();
    if (items.length === 0) {
      dialog.focus();
      return;
    }
    const index = items.indexOf(document.activeElement as HTMLElement);
    if (event.shiftKey) items[index <= 0 ? items.length - 1 : index - 1].focus();
    else items[index < 0 || index === items.length - 1 ? 0 : index + 1].focus();
  }, []);

  return { ref, onKeyDown };
}
