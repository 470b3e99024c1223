import { describe, expect, it } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { createMemoryRouter, RouterProvider } from 'react-router';
import SettingsPage from './SettingsPage';
import { i18n } from '../../app/i18n';
import { useAuthStore } from '../../stores/authStore';
import { installBackend, sessionUser } from '../../test/fakeBackend';

function open(permissions: string[]) {
  useAuthStore.setState({ user: sessionUser(), sessionId: 's-1' });
  const backend = installBackend({ get_user_permissions: () => permissions });
  const router = createMemoryRouter([{ path: '/settings', element: <SettingsPage /> }], { initialEntries: ['/settings'] });
  render(
    <I18nextProvider i18n={i18n}>
      <RouterProvider router={router} />
    </I18nextProvider>,
  );
  return backend;
}

describe('SettingsPage, database card', () => {
  it.each([
    { name: 'with backup.manage it links to the backup screen', permissions: ['settings.manage', 'backup.manage'], link: true },
    { name: 'without backup.manage there is no link', permissions: ['settings.manage'], link: false },
  ])('$name', async ({ permissions, link }) => {
    const backend = open(permissions);
    const card = screen.getByRole('region', { name: 'Base de données' });
    if (link) {
      expect(await within(card).findByRole('link', { name: 'Sauvegarde & restauration' })).toHaveAttribute('href', '/backup');
    } else {
      // Look once the permission list has been answered.
      await waitFor(() => expect(backend.invoke).toHaveBeenCalledWith('get_user_permissions', expect.anything()));
      await act(async () => {});
      expect(within(card).queryByRole('link')).toBeNull();
    }
  });
});
