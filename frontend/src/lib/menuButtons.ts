/** A menu's buttons that can take the focus, in order. */
export function menuButtons(menu: HTMLElement | null): HTMLButtonElement[] {
  return Array.from(menu?.querySelectorAll<HTMLButtonElement>('button:not([disabled])') ?? []);
}

/** Focuses the menu's button at `index`, wrapping around at both ends (-1 is the last). */
export function focusMenuButton(menu: HTMLElement | null, index: number): void {
  const buttons = menuButtons(menu);
  if (buttons.length > 0) buttons[((index % buttons.length) + buttons.length) % buttons.length].focus();
}
