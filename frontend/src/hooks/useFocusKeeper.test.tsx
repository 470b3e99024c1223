import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { waitFor } from '@testing-library/react';
import { installFocusKeeper } from './useFocusKeeper';

// A page as the layout draws it: a skip link outside, the main content with a list and its pager.
function page() {
  document.body.innerHTML = `
    <a href="#main-content" id="skip">Aller au contenu</a>
    <main id="main-content" tabindex="-1">
      <div id="filters"><input id="search" /><button id="reset">Réinitialiser les filtres</button></div>
      <section id="list">
        <button id="density">Compact</button>
        <div id="rows"><button>Ouvrir</button></div>
        <nav id="pager"><button aria-label="Précédent">‹</button><button aria-label="Suivant">›</button></nav>
      </section>
    </main>`;
  return document.getElementById('main-content')!;
}

const byLabel = (label: string) => document.querySelector<HTMLElement>(`[aria-label="${label}"]`)!;
const active = () => document.activeElement as HTMLElement;
// The keeper looks once the changes are in: after the observer's turn and its own zero timer.
async function pause() {
  await Promise.resolve();
  vi.runOnlyPendingTimers();
}

let remove: () => void;
beforeEach(() => {
  remove = installFocusKeeper();
});
afterEach(() => {
  vi.useRealTimers();
  remove();
  document.body.innerHTML = '';
});

describe('the focus keeper', () => {
  it('a pager drawn again after a reload: the focus is back on the same control, not on the body', async () => {
    page();
    byLabel('Suivant').focus();
    // The list reloads: its rows and pager give way to a placeholder, then come back as new elements.
    const pager = document.getElementById('pager')!;
    pager.remove();
    await waitFor(() => expect(active()).not.toBe(document.body));
    expect(document.getElementById('list')!.contains(active())).toBe(true);
    const again = document.createElement('nav');
    again.innerHTML = '<button aria-label="Précédent">‹</button><button aria-label="Suivant">›</button>';
    document.getElementById('list')!.append(again);
    await waitFor(() => expect(active()).toBe(byLabel('Suivant')));
  });

  it('a pager drawn again with "Suivant" off (the last page): the control before it', async () => {
    page();
    byLabel('Suivant').focus();
    // The page changes first ("Suivant" off at once), then the list reloads.
    (byLabel('Suivant') as HTMLButtonElement).disabled = true;
    byLabel('Suivant').blur();
    await waitFor(() => expect(active()).toBe(byLabel('Précédent')));
    document.getElementById('pager')!.remove();
    await waitFor(() => expect(active().id).toBe('density'));
    const again = document.createElement('nav');
    again.innerHTML = '<button aria-label="Précédent">‹</button><button aria-label="Suivant" disabled>›</button>';
    document.getElementById('list')!.append(again);
    await waitFor(() => expect(active()).toBe(byLabel('Précédent')));
  });

  it('a button disabled while it works keeps the focus near, and gets it back once enabled', async () => {
    page();
    const next = byLabel('Suivant') as HTMLButtonElement;
    next.focus();
    next.disabled = true;
    next.blur();
    await waitFor(() => expect(active()).toBe(byLabel('Précédent')));
    next.disabled = false;
    await waitFor(() => expect(active()).toBe(next));
  });

  it('a button that goes for good: its neighbour in the same part of the screen', async () => {
    page();
    document.getElementById('reset')!.focus();
    document.getElementById('reset')!.remove();
    await waitFor(() => expect(active().id).toBe('search'));
  });

  it('never takes the focus back from a dialog that opened, nor after a click on an empty spot', async () => {
    vi.useFakeTimers();
    const main = page();
    const open = main.querySelector<HTMLElement>('#rows button')!;
    open.focus();
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    dialog.innerHTML = '<input id="dialog-field" />';
    document.body.append(dialog);
    document.getElementById('rows')!.innerHTML = '';
    await pause();
    expect(active()).toBe(document.body);
    dialog.remove();

    document.getElementById('search')!.focus();
    active().blur();
    await pause();
    expect(active()).toBe(document.body);
    vi.useRealTimers();
  });

  it('in a dialog, a control replaced by another of the same name gets the focus on its successor', async () => {
    page();
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    dialog.innerHTML = '<button data-dialog-close aria-label="Fermer">×</button><div id="step"><button>Approuver</button></div>';
    document.body.append(dialog);
    dialog.querySelector<HTMLElement>('#step button')!.focus();
    dialog.querySelector('#step')!.innerHTML = '<button>Approuver</button>';
    await waitFor(() => expect(active().textContent).toBe('Approuver'));
    expect(dialog.contains(active())).toBe(true);
  });

  it('the page-size select of a list footer drawn again: the new select, found by its label', async () => {
    page();
    const footer = () => `<label id="size"><select><option>20</option><option>50</option></select> par page</label>`;
    document.getElementById('pager')!.innerHTML = footer();
    document.querySelector<HTMLElement>('#size select')!.focus();
    document.getElementById('pager')!.remove();
    await waitFor(() => expect(active()).not.toBe(document.body));
    const again = document.createElement('nav');
    again.innerHTML = footer();
    document.getElementById('list')!.append(again);
    await waitFor(() => expect(active()).toBe(again.querySelector('select')));
  });

  // A list whose rows each have an "Ajuster" button and a menu named after the row.
  const rows = (names: string[]) =>
    names.map((name) => `<tr><td>${name}</td><td><button>Ajuster</button><button aria-label="Actions — ${name}">⋮</button></td></tr>`).join('');
  function listOf(names: string[]) {
    page();
    document.getElementById('rows')!.innerHTML = `<table><tbody>${rows(names)}</tbody></table>`;
  }
  const redraw = (names: string[]) => {
    document.getElementById('rows')!.innerHTML = `<table><tbody>${rows(names)}</tbody></table>`;
  };
  const rowOf = (element: HTMLElement) => element.closest('tr')!.cells[0].textContent;

  it.each([
    { name: 'a row that stays: its own menu', control: 'Actions — Badr', after: ['Amal', 'Badr', 'Chama'], row: 'Badr' },
    { name: 'a row that left the list: the menu of the row now in its place', control: 'Actions — Badr', after: ['Amal', 'Chama'], row: 'Chama' },
    { name: 'the last row left: the menu of the new last row', control: 'Actions — Chama', after: ['Amal', 'Badr'], row: 'Badr' },
    { name: 'a button shared by every row: the one of the same row', control: 'Ajuster', after: ['Amal', 'Badr', 'Chama'], row: 'Badr' },
  ])('a list drawn again, $name', async ({ control, after, row }) => {
    listOf(['Amal', 'Badr', 'Chama']);
    const start = control === 'Ajuster' ? document.querySelectorAll<HTMLElement>('#rows button')[2] : byLabel(control);
    start.focus();
    document.querySelector('#rows table')!.remove();
    await waitFor(() => expect(active()).not.toBe(document.body));
    redraw(after);
    await waitFor(() => expect(active().closest('tr')).not.toBeNull());
    expect(rowOf(active())).toBe(row);
    expect(active().textContent === 'Ajuster').toBe(control === 'Ajuster');
  });

  it('a key pressed where the focus waits ends the wait: the control that comes back leaves it there', async () => {
    page();
    const reset = document.getElementById('reset')!;
    reset.focus();
    reset.remove();
    await waitFor(() => expect(active().id).toBe('search'));
    active().dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
    document.getElementById('filters')!.append(reset);
    // The keeper looks again on its own turn: the focus stays in the field the user types in.
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(active().id).toBe('search');
  });
});
