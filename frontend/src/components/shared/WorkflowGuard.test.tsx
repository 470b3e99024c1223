import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { I18nextProvider } from 'react-i18next';
import { createMemoryRouter, RouterProvider, useNavigate } from 'react-router';
import { i18n } from '../../app/i18n';
import { useUnsavedChanges } from './WorkflowGuard';

const user = userEvent.setup({ delay: null });

function Form({ onClosed }: { onClosed: () => void }) {
  const [name, setName] = useState('Salma');
  const guard = useUnsavedChanges({ name });
  const navigate = useNavigate();
  return (
    <div>
      <label>
        Nom
        <input value={name} onChange={(event) => setName(event.target.value)} />
      </label>
      <button type="button" onClick={() => navigate('/next')}>
        Partir
      </button>
      <button
        type="button"
        onClick={() => {
          guard.markSaved();
          navigate('/next');
        }}
      >
        Enregistrer et partir
      </button>
      <button
        type="button"
        onClick={() => {
          guard.markSaved();
          guard.close(onClosed);
        }}
      >
        Enregistrer et fermer
      </button>
      {guard.dialog}
    </div>
  );
}

function open() {
  const onClosed = vi.fn();
  const router = createMemoryRouter(
    [
      { path: '/form', element: <Form onClosed={onClosed} /> },
      { path: '/next', element: <p>Page suivante</p> },
    ],
    { initialEntries: ['/form'] },
  );
  render(
    <I18nextProvider i18n={i18n}>
      <RouterProvider router={router} />
    </I18nextProvider>,
  );
  return { onClosed };
}

describe('useUnsavedChanges', () => {
  it('holds a navigation while the form differs; "Continuer la saisie" stays, "Quitter" goes', async () => {
    open();
    await user.type(screen.getByLabelText('Nom'), ' B.');
    await user.click(screen.getByRole('button', { name: 'Partir' }));
    expect(screen.getByRole('dialog', { name: 'Modifications non enregistrées' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Continuer la saisie' }));
    expect(screen.getByLabelText('Nom')).toHaveValue('Salma B.');
    await user.click(screen.getByRole('button', { name: 'Partir' }));
    await user.click(screen.getByRole('button', { name: 'Quitter' }));
    expect(await screen.findByText('Page suivante')).toBeInTheDocument();
  });

  it('the navigation that follows markSaved in the same handler is not held', async () => {
    open();
    await user.type(screen.getByLabelText('Nom'), ' B.');
    await user.click(screen.getByRole('button', { name: 'Enregistrer et partir' }));
    expect(await screen.findByText('Page suivante')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a close right after markSaved runs at once', async () => {
    const { onClosed } = open();
    await user.type(screen.getByLabelText('Nom'), ' B.');
    await user.click(screen.getByRole('button', { name: 'Enregistrer et fermer' }));
    expect(onClosed).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
