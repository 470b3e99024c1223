import { describe, expect, it } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

// No pause between keystrokes: the cases are about behaviour, not typing speed.
const user = userEvent.setup({ delay: null });
import { App } from './createApp';
import { deferred, installBackend, refuse, sessionUser } from '../test/fakeBackend';
import { useAuthStore } from '../stores/authStore';

describe('start-up', () => {
  it('a fresh installation shows the wizard, sending {} to both start-up commands', async () => {
    const backend = installBackend({
      restore_session: refuse('NO_SESSION'),
      check_app_initialized: () => false,
    });
    render(<App initialPath="/" />);
    expect(await screen.findByRole('heading', { name: 'Bienvenue dans Tavrel Orvanta' })).toBeInTheDocument();
    expect(backend.calls('restore_session')[0]).toEqual({});
    expect(backend.calls('check_app_initialized')[0]).toEqual({});
  });

  it('an installed application without a session shows the sign-in screen', async () => {
    installBackend({ restore_session: refuse({ code: 'FORBIDDEN' }), check_app_initialized: () => true });
    render(<App initialPath="/" />);
    expect(await screen.findByRole('heading', { name: 'Connexion sécurisée' })).toBeInTheDocument();
    expect(screen.queryByRole('navigation')).not.toBeInTheDocument();
  });

  it.each([
    { name: 'null', answer: null },
    { name: 'a text', answer: 'true' },
  ])('check_app_initialized answering $name shows the retry screen; retry runs restore_session again', async ({ answer }) => {
    let initialized: unknown = answer;
    const backend = installBackend({ restore_session: refuse('NO_SESSION'), check_app_initialized: () => initialized });
    render(<App initialPath="/" />);
    expect(await screen.findByRole('alert')).toHaveTextContent(
      "L'application a rencontré un problème inattendu. Vous pouvez réessayer.",
    );
    const before = backend.calls('restore_session').length;
    initialized = true;
    await user.click(screen.getByRole('button', { name: 'Réessayer' }));
    expect(await screen.findByRole('heading', { name: 'Connexion sécurisée' })).toBeInTheDocument();
    expect(backend.calls('restore_session').length).toBe(before + 1);
  });

  it('a remembered session opens the application with the layout', async () => {
    installBackend({
      restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
      get_user_permissions: () => ['employees.view'],
    });
    render(<App initialPath="/" />);
    expect(await screen.findByRole('navigation', { name: 'Navigation principale' })).toBeInTheDocument();
    expect(useAuthStore.getState().sessionId).toBe('s-1');
  });

  it.each([
    { name: 'a page the user may not open falls back to the home page', path: '/users', heading: 'Tableau de bord' },
    { name: 'a page the user may open stays', path: '/employees', heading: 'Gestion des Employés' },
  ])('after sign-in, $name', async ({ path, heading }) => {
    installBackend({
      restore_session: refuse('NO_SESSION'),
      check_app_initialized: () => true,
      login: () => ({ user: sessionUser({ role: 'Lecteur' }), sessionId: 's-2' }),
      get_user_permissions: () => ['employees.view'],
    });
    render(<App initialPath={path} />);
    await user.type(await screen.findByLabelText(/Nom d'utilisateur/), 'lecteur');
    await user.type(screen.getByLabelText(/^Mot de passe/), 'motdepasse1');
    await user.keyboard('{Enter}');
    expect(await screen.findByRole('heading', { level: 1, name: heading })).toBeInTheDocument();
    expect(screen.queryByText('Accès non autorisé.')).not.toBeInTheDocument();
  });

  it('a removed bootstrap drops the late answers of its run', async () => {
    const pending = deferred<unknown>();
    const backend = installBackend({ restore_session: () => pending.promise });
    const view = render(<App initialPath="/" />);
    await waitFor(() => expect(backend.calls('restore_session').length).toBeGreaterThan(0));
    view.unmount();
    await act(async () => pending.resolve({ user: sessionUser(), sessionId: 'late' }));
    expect(useAuthStore.getState().sessionId).toBeNull();
    expect(backend.calls('check_app_initialized')).toHaveLength(0);
  });

  it('the legacy session entry is removed on sign-out', async () => {
    installBackend({
      restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
      get_user_permissions: () => [],
      logout: refuse('OFFLINE'),
    });
    render(<App initialPath="/" />);
    await screen.findByRole('navigation', { name: 'Navigation principale' });
    window.localStorage.setItem('tavrel-auth', '{"token":"old"}');
    window.sessionStorage.setItem('tavrel-auth', '{"token":"old"}');
    await user.click(screen.getByRole('button', { name: 'Profil utilisateur' }));
    await user.click(screen.getByRole('menuitem', { name: 'Déconnexion' }));
    // Sign-out while the backend refuses still returns to the sign-in screen.
    await waitFor(() => expect(useAuthStore.getState().user).toBeNull());
    expect(await screen.findByRole('heading', { name: 'Connexion sécurisée' })).toBeInTheDocument();
    expect(window.localStorage.getItem('tavrel-auth')).toBeNull();
    expect(window.sessionStorage.getItem('tavrel-auth')).toBeNull();
  });

  it('a user whose password was reset gets the forced change, without the layout', async () => {
    installBackend({
      restore_session: () => ({ user: sessionUser({ mustChangePassword: true }), sessionId: 's-1' }),
    });
    render(<App initialPath="/" />);
    expect(await screen.findByRole('heading', { name: 'Changement de mot de passe obligatoire' })).toBeInTheDocument();
    expect(screen.queryByRole('navigation')).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Profil utilisateur' })).not.toBeInTheDocument();
  });
});
