import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { MenuItem, TopbarMenu } from './TopbarMenu';

function themeMenu() {
  render(
    <TopbarMenu label="Thème" trigger="T">
      {() => (
        <>
          <MenuItem checked onSelect={vi.fn()}>Clair</MenuItem>
          <MenuItem checked={false} onSelect={vi.fn()}>Sombre</MenuItem>
          <MenuItem checked={false} onSelect={vi.fn()}>Système</MenuItem>
        </>
      )}
    </TopbarMenu>,
  );
  return screen.getByRole('button', { name: 'Thème' });
}

describe('TopbarMenu keys', () => {
  it('Arrow Down opens on the first item, Arrow Up on the last', () => {
    const trigger = themeMenu();
    fireEvent.keyDown(trigger, { key: 'ArrowDown' });
    expect(screen.getByRole('menuitemradio', { name: 'Clair' })).toHaveFocus();
    fireEvent.keyDown(screen.getByRole('menuitemradio', { name: 'Clair' }), { key: 'Escape' });
    expect(trigger).toHaveFocus();
    fireEvent.keyDown(trigger, { key: 'ArrowUp' });
    expect(screen.getByRole('menuitemradio', { name: 'Système' })).toHaveFocus();
  });

  it.each([
    { keys: ['ArrowDown'], focused: 'Sombre' },
    { keys: ['ArrowDown', 'ArrowDown', 'ArrowDown'], focused: 'Clair' },
    { keys: ['ArrowUp'], focused: 'Système' },
    { keys: ['End'], focused: 'Système' },
    { keys: ['End', 'Home'], focused: 'Clair' },
  ])('$keys from the first item focus $focused', ({ keys, focused }) => {
    fireEvent.click(themeMenu());
    for (const key of keys) fireEvent.keyDown(document.activeElement!, { key });
    expect(screen.getByRole('menuitemradio', { name: focused })).toHaveFocus();
  });
});
