import { useEffect } from 'react';

/**
 * Keeps the keyboard focus where the user works. When the focused control of the page (or of a
 * dialog) is taken away under the user (a list reloading, a button disabled while it works or
 * replaced by another) the browser drops the focus to the body, and the next Tab starts again at
 * the top of the window. The keeper puts it back: on the same control once it is there and
 * enabled again, otherwise on its nearest survivor, the control that took its place (same id,
 * name, label or text, in the same row of a list when several share them; in a list row that has
 * gone, the same control of the row that took its place) or the nearest one in the same part of
 * the screen. A dialog that opened meanwhile keeps the focus it took; a focus the user moved
 * elsewhere is never taken back, nor one the user is working with where the keeper put it while
 * waiting (a key pressed or a click there ends the wait).
 */

const FOCUSABLE =
  'a[href], button, input:not([type="hidden"]), select, textarea, summary, [tabindex]:not([tabindex="-1"])';
const IDENTITY = ['id', 'name', 'aria-label', 'data-testid', 'title', 'label'] as const;
type Identity = (typeof IDENTITY)[number];
/** How long a control that went away may take to come back and get the focus again. */
const RETURN_WINDOW_MS = 4000;

interface Memory {
  element: HTMLElement;
  /** The dialog or main content the control lives in. */
  scope: HTMLElement;
  /** Its ancestors up to the scope, nearest first. */
  ancestors: HTMLElement[];
  /** The focusable controls just before and after it when it had the focus. */
  before: HTMLElement | null;
  after: HTMLElement | null;
  tag: string;
  keys: [Identity, string][];
  text: string;
  /** Where it stood in a list, when it was in a table row. */
  place: Place | null;
}

/** A control's place in a table: its row, its column, and its rank among the cell's controls of its kind. */
interface Place {
  row: number;
  column: number;
  rank: number;
}

interface Pending {
  memory: Memory;
  until: number;
  /** Where the keeper put the focus while waiting for the control itself. */
  placed: HTMLElement | null;
}

function scopeOf(element: Element): HTMLElement | null {
  return element.closest<HTMLElement>('[role="dialog"], [role="alertdialog"], #main-content');
}

function isVisible(element: HTMLElement): boolean {
  if (element.closest('[hidden], [inert]')) return false;
  const check = (element as HTMLElement & { checkVisibility?: () => boolean }).checkVisibility;
  return typeof check === 'function' ? check.call(element) : true;
}

/** Connected, enabled, shown: a control the focus can rest on. */
export function canHoldFocus(element: Element | null | undefined): element is HTMLElement {
  if (!(element instanceof HTMLElement) || !element.isConnected) return false;
  if (element.matches(':disabled')) return false;
  return isVisible(element);
}

function focusablesIn(root: ParentNode): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(canHoldFocus);
}

function shortText(element: HTMLElement): string {
  const text = (element.textContent ?? '').trim();
  return text.length > 0 && text.length <= 80 ? text : '';
}

/** A field's identities include the text of its label (a select of a list footer has no other). */
function identityOf(element: HTMLElement, name: Identity): string | null {
  if (name !== 'label') return element.getAttribute(name);
  if (!element.matches('input, select, textarea')) return null;
  const labels = (element as HTMLInputElement).labels;
  const text = labels && labels.length > 0 ? (labels[0].textContent ?? '').trim() : '';
  return text || null;
}

function placeOf(element: HTMLElement): Place | null {
  const cell = element.closest<HTMLTableCellElement>('td, th');
  const row = cell?.parentElement;
  if (!cell || !(row instanceof HTMLTableRowElement)) return null;
  const kind = Array.from(cell.querySelectorAll<HTMLElement>(element.tagName));
  return { row: row.sectionRowIndex, column: cell.cellIndex, rank: kind.indexOf(element) };
}

const samePlace = (a: Place | null, b: Place) => a !== null && a.column === b.column && a.rank === b.rank;

/**
 * Of several controls that share the remembered identity, the one of the same row, else of the
 * nearest row after it (the row that took its place), else of the last row before it.
 */
function nearestToPlace(candidates: HTMLElement[], place: Place | null): HTMLElement {
  if (!place) return candidates[0];
  const placed = candidates
    .map((candidate) => ({ candidate, at: placeOf(candidate) }))
    .filter((entry): entry is { candidate: HTMLElement; at: Place } => samePlace(entry.at, place));
  const after = placed.filter((entry) => entry.at.row >= place.row).sort((a, b) => a.at.row - b.at.row);
  if (after.length > 0) return after[0].candidate;
  const before = placed.sort((a, b) => b.at.row - a.at.row);
  return before.length > 0 ? before[0].candidate : candidates[0];
}

/**
 * A list row that went away with its control (archived, filtered out): the same control of the
 * row now in its place (the next one), or of the last row, when it is of the same kind.
 */
function inRowInstead(root: HTMLElement, memory: Memory): HTMLElement | null {
  const place = memory.place;
  if (!place) return null;
  for (const body of Array.from(root.querySelectorAll<HTMLTableSectionElement>('tbody'))) {
    const rows = body.rows;
    if (rows.length === 0) continue;
    const cell = rows[Math.min(place.row, rows.length - 1)].cells[place.column];
    const candidate = cell ? Array.from(cell.querySelectorAll<HTMLElement>(memory.tag))[place.rank] : undefined;
    if (!candidate || candidate === memory.element || !canHoldFocus(candidate)) continue;
    const sameKind =
      memory.keys.every(([name]) => identityOf(candidate, name) !== null) && (memory.text === '' || shortText(candidate) === memory.text);
    if (sameKind) return candidate;
  }
  return null;
}

function remember(element: HTMLElement, scope: HTMLElement): Memory {
  const ancestors: HTMLElement[] = [];
  for (let node = element.parentElement; node; node = node.parentElement) {
    ancestors.push(node);
    if (node === scope) break;
  }
  const list = focusablesIn(scope);
  const index = list.indexOf(element);
  return {
    element,
    scope,
    ancestors,
    before: index > 0 ? list[index - 1] : null,
    after: index >= 0 && index + 1 < list.length ? list[index + 1] : null,
    tag: element.tagName,
    keys: IDENTITY.flatMap((name) => {
      const value = identityOf(element, name);
      return value ? [[name, value] as [Identity, string]] : [];
    }),
    text: element.matches('button, a') ? shortText(element) : '',
    place: placeOf(element),
  };
}

/**
 * An element that took the place of the remembered one: same kind and same id, name, label or
 * text (in the same row of a list when several match), or the same control of the row that took
 * the place of its own.
 */
function survivorIn(root: HTMLElement, memory: Memory): HTMLElement | null {
  const candidates = Array.from(root.querySelectorAll<HTMLElement>(memory.tag)).filter(
    (candidate) => candidate !== memory.element && canHoldFocus(candidate),
  );
  for (const [name, value] of memory.keys) {
    const matches = candidates.filter((candidate) => identityOf(candidate, name) === value);
    if (matches.length > 0) return nearestToPlace(matches, memory.place);
  }
  if (memory.text) {
    const matches = candidates.filter((candidate) => shortText(candidate) === memory.text);
    if (matches.length > 0) return nearestToPlace(matches, memory.place);
  }
  // Only in the list the control was in: the whole content (another page) is not that list.
  return root === memory.scope ? null : inRowInstead(root, memory);
}

/**
 * The control came back disabled (a "Suivant" on the last page): the nearest enabled control
 * around it, the one before it first, in the smallest part of the screen that has one.
 */
function besideDisabledSurvivor(memory: Memory): HTMLElement | null {
  const region = nearestRegion(memory);
  if (!region) return null;
  const same = Array.from(region.querySelectorAll<HTMLElement>(memory.tag)).find(
    (candidate) =>
      candidate !== memory.element &&
      candidate.matches(':disabled') &&
      (memory.keys.some(([name, value]) => identityOf(candidate, name) === value) ||
        (memory.text !== '' && shortText(candidate) === memory.text)),
  );
  if (!same) return null;
  for (let area = same.parentElement; area && memory.scope.contains(area); area = area.parentElement) {
    const list = focusablesIn(area);
    if (list.length === 0) continue;
    const before = list.filter((element) => same.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_PRECEDING);
    return before.length > 0 ? before[before.length - 1] : list[0];
  }
  return null;
}

/** The nearest ancestor of the remembered control still on screen (the scope at most). */
function nearestRegion(memory: Memory): HTMLElement | null {
  if (memory.element.isConnected && memory.element.parentElement) return memory.element.parentElement;
  return memory.ancestors.find((ancestor) => ancestor.isConnected) ?? null;
}

/** The control itself or what took its place; null while neither is there. */
function exactTarget(memory: Memory): HTMLElement | null {
  if (canHoldFocus(memory.element)) return memory.element;
  const region = nearestRegion(memory);
  if (!region) return null;
  // The part of the screen the control was in, widened up to the scope: a list that reloads
  // replaces its footer whole.
  const index = memory.ancestors.indexOf(region);
  for (const ancestor of memory.ancestors.slice(Math.max(0, index))) {
    if (!ancestor.isConnected) continue;
    const found = survivorIn(ancestor, memory);
    if (found) return found;
  }
  return null;
}

/** Where the focus waits meanwhile: a neighbour, the first control of its region, or the scope. */
function nearbyTarget(memory: Memory): HTMLElement | null {
  const region = nearestRegion(memory);
  if (!region) return null;
  for (const neighbour of [memory.after, memory.before]) {
    if (neighbour && canHoldFocus(neighbour) && region.contains(neighbour) && region !== memory.scope) return neighbour;
  }
  if (region !== memory.scope) {
    const first = focusablesIn(region)[0];
    if (first) return first;
  }
  return memory.scope.isConnected ? memory.scope : null;
}

function dialogOver(memory: Memory): boolean {
  return Array.from(document.querySelectorAll('[aria-modal="true"]')).some((dialog) => !dialog.contains(memory.scope));
}

function focusFellToBody(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active === document.documentElement;
}

function place(element: HTMLElement, preventScroll: boolean) {
  if (element.tabIndex < 0 && !element.hasAttribute('tabindex')) element.tabIndex = -1;
  element.focus({ preventScroll });
}

/** Installs the keeper on the document; answers its removal. */
export function installFocusKeeper(): () => void {
  let inPage: Memory | null = null;
  let inDialog: Memory | null = null;
  let pending: Pending | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const onFocusIn = (event: FocusEvent) => {
    const target = event.target;
    if (!(target instanceof HTMLElement)) return;
    if (pending && target !== pending.placed) pending = null;
    const scope = scopeOf(target);
    if (!scope || target === scope) return;
    const memory = remember(target, scope);
    if (scope.id === 'main-content') {
      inPage = memory;
      inDialog = null;
    } else {
      inDialog = memory;
    }
  };

  const restore = () => {
    if (!pending) return;
    const { memory } = pending;
    if (dialogOver(memory)) {
      pending = null;
      return;
    }
    const exact = exactTarget(memory);
    if (exact) {
      pending = null;
      exact.focus();
      return;
    }
    // First time, or the neighbour that held the focus went away too (the list reloading whole).
    if (pending.placed === null || document.activeElement !== pending.placed) {
      const nearby = nearbyTarget(memory);
      if (!nearby) {
        pending = null;
        return;
      }
      pending.placed = nearby;
      place(nearby, true);
    }
  };

  const check = () => {
    timer = null;
    const now = Date.now();
    if (pending && now > pending.until) pending = null;
    if (pending && pending.placed && document.activeElement !== pending.placed && !focusFellToBody()) pending = null;
    if (!pending) {
      const active = document.activeElement;
      // The most recent control: in a dialog, then, once the dialog is gone, on the page.
      let memory = inDialog && inDialog.scope.isConnected ? inDialog : null;
      if (!memory && inDialog && !inDialog.scope.isConnected) inDialog = null;
      memory ??= inPage;
      if (!memory) return;
      const dropped = focusFellToBody() || (active === memory.element && !canHoldFocus(memory.element));
      if (!dropped) return;
      // On the body beside a control that is still fine: a click on an empty spot. Left alone.
      if (canHoldFocus(memory.element) || !memory.scope.isConnected) return;
      pending = { memory, until: now + RETURN_WINDOW_MS, placed: null };
    } else if (pending.placed && document.activeElement === pending.placed) {
      // Waiting on a neighbour: move on only when the control itself (or its survivor) is back.
      const exact = exactTarget(pending.memory) ?? besideDisabledSurvivor(pending.memory);
      if (exact && exact !== pending.placed && !dialogOver(pending.memory)) {
        pending = null;
        exact.focus();
      }
      return;
    }
    restore();
  };

  const schedule = () => {
    if (timer === null) timer = setTimeout(check, 0);
  };

  // A key pressed or a click where the keeper put the focus while waiting: the user works there
  // now (typing, choosing), and the control that comes back must not take the focus from them.
  const onUserAction = (event: Event) => {
    const placed = pending?.placed;
    if (placed && event.target instanceof Node && placed.contains(event.target)) pending = null;
  };

  const observer = new MutationObserver(schedule);
  observer.observe(document.body, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['disabled', 'hidden', 'inert', 'class', 'style'],
  });
  document.addEventListener('focusin', onFocusIn);
  document.addEventListener('focusout', schedule);
  document.addEventListener('keydown', onUserAction, true);
  document.addEventListener('pointerdown', onUserAction, true);
  return () => {
    observer.disconnect();
    document.removeEventListener('focusin', onFocusIn);
    document.removeEventListener('focusout', schedule);
    document.removeEventListener('keydown', onUserAction, true);
    document.removeEventListener('pointerdown', onUserAction, true);
    if (timer !== null) clearTimeout(timer);
  };
}

/** Installed once, at the root of the interface. */
export function useFocusKeeper() {
  useEffect(() => installFocusKeeper(), []);
}
