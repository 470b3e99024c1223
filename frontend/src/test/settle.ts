import { act } from '@testing-library/react';

// Lets every answer already given run its course: the promise chains it starts end before the
// next task begins, and React draws what they changed. The fake backend answers without timers,
// so once this returns nothing more is on its way.
export async function settle(): Promise<void> {
  await act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
}
