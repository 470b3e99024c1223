/**
 * After a refused save: brings the first field marked invalid in `container` (or, when no field
 * is marked, its error message) into view and gives it the focus, so the user sees what to mend
 * and types straight into it. Answers the element focused, or null when there is none.
 */
export function focusFirstError(container: HTMLElement | null | undefined): HTMLElement | null {
  if (!container) return null;
  const field = Array.from(container.querySelectorAll<HTMLElement>('[aria-invalid="true"]')).find(
    (element) => !element.matches(':disabled'),
  );
  const target = field ?? container.querySelector<HTMLElement>('[role="alert"]');
  if (!target) return null;
  if (!field && !target.hasAttribute('tabindex')) target.tabIndex = -1;
  target.scrollIntoView?.({ block: 'center', inline: 'nearest' });
  target.focus({ preventScroll: true });
  return target;
}

/** Brings a panel that just appeared into view and gives it the focus. */
export function focusShown(element: HTMLElement | null | undefined): void {
  if (!element) return;
  if (!element.hasAttribute('tabindex')) element.tabIndex = -1;
  element.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  element.focus({ preventScroll: true });
}
