import { expect } from 'vitest';
import { within } from '@testing-library/react';
import { usePreferencesStore } from '../stores/preferencesStore';

// An Arabic duration as drawn: "7 س 40 د", or with a sign kept on its hours, "⁦+0⁩ س 10 د".
const ARABIC_DURATION = /^(?:\d+|\u2066[+\u2212]\d+\u2069) س \d{2} د$/;

/** Switches the interface to Arabic before the application is drawn. */
export async function inArabic() {
  const { i18n } = await import('../app/i18n');
  usePreferencesStore.setState({ language: 'ar' });
  await i18n.changeLanguage('ar');
}

/**
 * The Arabic durations drawn in `container`, each checked to be drawn right to left (the nearest
 * element that sets a direction around it sets "rtl"), so that its hours stand at the right.
 */
export function arabicDurations(container: HTMLElement): string[] {
  const drawn = within(container).queryAllByText(ARABIC_DURATION, { normalizer: (text) => text });
  for (const element of drawn) {
    expect(element.closest('[dir]'), element.textContent ?? '').toHaveAttribute('dir', 'rtl');
  }
  return drawn.map((element) => element.textContent ?? '');
}

// An Arabic count of days as drawn: "13 يوم".
const ARABIC_DAY_COUNT = /^\d+ يوم$/;

/** The Arabic day counts drawn in `container`, each checked to be drawn right to left, so that the number stands at the right of its unit. */
export function arabicDayCounts(container: HTMLElement): string[] {
  const drawn = within(container).queryAllByText(ARABIC_DAY_COUNT, { normalizer: (text) => text });
  for (const element of drawn) {
    expect(element.closest('[dir]'), element.textContent ?? '').toHaveAttribute('dir', 'rtl');
  }
  return drawn.map((element) => element.textContent ?? '');
}
