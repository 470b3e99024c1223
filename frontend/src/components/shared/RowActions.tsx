import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { MoreHorizontal } from 'lucide-react';
import { menuButtons } from '../../lib/menuButtons';

export interface RowAction {
  label: string;
  action: () => void;
  danger?: boolean;
  disabled?: boolean;
}

export const MENU_WIDTH = 208;
const EDGE = 8;
const GAP = 4;
const ROOM = 12;
const PREFERRED_HEIGHT = 180;
const MIN_HEIGHT = 40;

export interface MenuPlacement {
  top: number;
  left: number;
  width: number;
  maxHeight: number;
  below: boolean;
}

/** Where the menu goes for a trigger box, a menu height, a window size and a direction. */
export function placeMenu(
  trigger: { top: number; bottom: number; left: number; right: number },
  menuHeight: number,
  view: { width: number; height: number },
  rtl: boolean,
): MenuPlacement {
  const spaceBelow = view.height - trigger.bottom - ROOM;
  const spaceAbove = trigger.top - ROOM;
  const below = spaceBelow >= Math.min(menuHeight, PREFERRED_HEIGHT) || spaceBelow >= spaceAbove;
  const maxHeight = Math.max(MIN_HEIGHT, below ? spaceBelow : spaceAbove);
  const top = below ? trigger.bottom + GAP : Math.max(EDGE, trigger.top - Math.min(menuHeight, maxHeight) - GAP);
  const width = Math.min(MENU_WIDTH, view.width - 2 * EDGE);
  const start = rtl ? trigger.left : trigger.right - width;
  const left = Math.min(Math.max(start, EDGE), view.width - width - EDGE);
  return { top, left, width, maxHeight, below };
}

export function RowActions({ label, items }: { label: string; items: RowAction[] }) {
  const [open, setOpen] = useState(false);
  const [focusTarget, setFocusTarget] = useState<'first' | 'last'>('first');
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const menuId = useId();

  const close = useCallback(() => {
    setOpen(false);
    triggerRef.current?.focus();
  }, []);

  const place = useCallback(() => {
    const trigger = triggerRef.current?.getBoundingClientRect();
    if (!trigger) return;
    const height = menuRef.current?.scrollHeight ?? 0;
    setPlacement(
      placeMenu(trigger, height, { width: window.innerWidth, height: window.innerHeight }, document.documentElement.dir === 'rtl'),
    );
  }, []);

  useLayoutEffect(() => {
    if (open) place();
    else setPlacement(null);
  }, [open, place]);

  // The items take the focus once the menu is placed: a hidden menu cannot hold it.
  const placed = placement !== null;
  useEffect(() => {
    if (!open || !placed) return;
    const buttons = menuButtons(menuRef.current);
    (focusTarget === 'first' ? buttons[0] : buttons[buttons.length - 1])?.focus();
  }, [open, placed, focusTarget]);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      const target = event.target as Node;
      if (menuRef.current?.contains(target) || triggerRef.current?.contains(target)) return;
      close();
    };
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    document.addEventListener('mousedown', onPointer);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
      document.removeEventListener('mousedown', onPointer);
    };
  }, [open, place, close]);

  if (items.length === 0) return null;

  const onMenuKey = (event: React.KeyboardEvent) => {
    const buttons = menuButtons(menuRef.current);
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const move = (next: number) => {
      event.preventDefault();
      buttons[(next + buttons.length) % buttons.length]?.focus();
    };
    switch (event.key) {
      case 'Escape':
      case 'Tab':
        event.preventDefault();
        close();
        break;
      case 'ArrowDown':
        move(index + 1);
        break;
      case 'ArrowUp':
        move(index < 0 ? buttons.length - 1 : index - 1);
        break;
      case 'Home':
        move(0);
        break;
      case 'End':
        move(buttons.length - 1);
        break;
    }
  };

  // One separating line, above the first danger item that follows an ordinary one.
  const firstSeparated = items.findIndex((item, index) => item.danger && index > 0 && !items[index - 1].danger);

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        className="flex size-8 items-center justify-center rounded-[var(--radius-control)] text-muted hover:bg-hover-tint hover:text-text"
        onClick={() => {
          setFocusTarget('first');
          setOpen((value) => !value);
        }}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            setFocusTarget(event.key === 'ArrowDown' ? 'first' : 'last');
            setOpen(true);
          }
        }}
      >
        <MoreHorizontal aria-hidden="true" className="size-5" />
      </button>
      {open &&
        createPortal(
          <div
            ref={menuRef}
            id={menuId}
            role="menu"
            aria-label={label}
            onKeyDown={onMenuKey}
            className="fixed z-[900] overflow-y-auto rounded-[var(--radius-card)] border border-border bg-surface p-1 shadow-card"
            style={
              placement
                ? { top: placement.top, left: placement.left, width: placement.width, maxHeight: placement.maxHeight }
                : { visibility: 'hidden', width: MENU_WIDTH }
            }
          >
            {items.map((item, index) => {
              const separated = index === firstSeparated;
              return (
                <div key={`${item.label}-${index}`}>
                  {separated && <hr className="my-1 border-border" />}
                  <button
                    type="button"
                    role="menuitem"
                    disabled={item.disabled}
                    className={`flex w-full items-center rounded-[var(--radius-control)] px-3 py-2 text-start text-[13px] hover:bg-hover-tint disabled:opacity-50 ${
                      item.danger ? 'text-danger' : 'text-text'
                    }`}
                    onClick={() => {
                      close();
                      item.action();
                    }}
                  >
                    {item.label}
                  </button>
                </div>
              );
            })}
          </div>,
          document.body,
        )}
    </>
  );
}
