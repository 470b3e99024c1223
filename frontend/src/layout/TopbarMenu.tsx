import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { focusMenuButton, menuButtons } from '../lib/menuButtons';

interface TopbarMenuProps {
  /** The menu's name, and the trigger's title. */
  label: string;
  /** The trigger's name when it shows text of its own (that text must be part of it); else the label. */
  triggerName?: string;
  trigger: ReactNode;
  children: (close: () => void) => ReactNode;
}

/**
 * A top bar menu: the trigger is named by the menu's label; opening focuses the first
 * button; an outside press, focus leaving, Escape or a click on any item closes it.
 */
export function TopbarMenu({ label, triggerName, trigger, children }: TopbarMenuProps) {
  const [open, setOpen] = useState(false);
  const menuId = useId();
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const focusLast = useRef(false);

  const closeToTrigger = () => {
    setOpen(false);
    triggerRef.current?.focus();
  };

  // Arrow Down and Up open the menu from its trigger, then move among the items (wrapping
  // around); Home and End go to the first and the last.
  const moveWithArrows = (event: KeyboardEvent<HTMLDivElement>) => {
    const onTrigger = event.target === triggerRef.current;
    if (onTrigger && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
      event.preventDefault();
      focusLast.current = event.key === 'ArrowUp';
      if (open) focusMenuButton(menuRef.current, focusLast.current ? -1 : 0);
      else setOpen(true);
      return;
    }
    if (!open || onTrigger) return;
    const list = menuButtons(menuRef.current);
    const index = list.indexOf(document.activeElement as HTMLButtonElement);
    const target =
      event.key === 'ArrowDown' ? index + 1 : event.key === 'ArrowUp' ? index - 1 : event.key === 'Home' ? 0 : event.key === 'End' ? -1 : null;
    if (target === null) return;
    event.preventDefault();
    focusMenuButton(menuRef.current, target);
  };

  useEffect(() => {
    if (!open) return;
    focusMenuButton(menuRef.current, focusLast.current ? -1 : 0);
    focusLast.current = false;
    const onPointer = (event: PointerEvent | MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPointer);
    return () => document.removeEventListener('mousedown', onPointer);
  }, [open]);

  return (
    <div
      ref={rootRef}
      className="relative"
      onBlur={(event) => {
        const next = event.relatedTarget as Node | null;
        if (open && next && !rootRef.current?.contains(next)) setOpen(false);
      }}
      onKeyDown={(event) => {
        if (open && event.key === 'Escape') {
          event.stopPropagation();
          event.preventDefault();
          closeToTrigger();
          return;
        }
        moveWithArrows(event);
      }}
    >
      <button
        ref={triggerRef}
        type="button"
        aria-label={triggerName ?? label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={menuId}
        onClick={() => setOpen((value) => !value)}
        className="flex h-10 items-center gap-2 rounded-[var(--radius-control)] px-2 text-[13px] text-text hover:bg-hover-tint"
      >
        {trigger}
      </button>
      <div
        ref={menuRef}
        id={menuId}
        role="menu"
        aria-label={label}
        hidden={!open}
        className="absolute end-0 top-full z-50 mt-1 min-w-[190px] rounded-[var(--radius-card)] border border-border bg-surface p-1 shadow-card"
        onClick={(event) => {
          if ((event.target as HTMLElement).closest('button')) closeToTrigger();
        }}
      >
        {open && children(closeToTrigger)}
      </div>
    </div>
  );
}

export function MenuItem({
  onSelect,
  checked,
  danger,
  icon,
  children,
}: {
  onSelect: () => void;
  checked?: boolean;
  danger?: boolean;
  icon?: ReactNode;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role={checked === undefined ? 'menuitem' : 'menuitemradio'}
      aria-checked={checked}
      onClick={onSelect}
      className={`flex w-full items-center gap-2 rounded-[var(--radius-control)] px-3 py-2 text-start text-[13px] hover:bg-hover-tint ${
        danger ? 'text-danger' : 'text-text'
      }`}
    >
      {icon}
      <span className="flex-1">{children}</span>
      {checked && <span aria-hidden="true">✓</span>}
    </button>
  );
}
