import { act } from '@testing-library/react';

// A double click the page cannot answer in between: both clicks land before React draws again,
// as two clicks a few milliseconds apart may in the window.
export async function doubleClick(element: HTMLElement): Promise<void> {
  await act(async () => {
    element.click();
    element.click();
  });
}
