import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

// No pause between keystrokes: the cases are about behaviour, not typing speed.
const user = userEvent.setup({ delay: null });
import { I18nextProvider } from 'react-i18next';
import { LoginPage } from './LoginPage';
import { RecoveryPage } from './RecoveryPage';
import { i18n } from '../../app/i18n';
import { useApplyPreferences } from '../../app/applyPreferences';
import { useAuthStore } from '../../stores/authStore';
import { usePreferencesStore } from '../../stores/preferencesStore';
import { deferred, installBackend, refuse, sessionUser } from '../../test/fakeBackend';

function Harness({ children }: { children: React.ReactNode }) {
  useApplyPreferences();
  return <>{children}</>;
}

function renderWith(element: React.ReactElement) {
  return render(
    <I18nextProvider i18n={i18n}>
      <Harness>{element}</Harness>
    </I18nextProvider>,
  );
}

const username = () => screen.getByLabelText(/Nom d'utilisateur/);
const password = () => screen.getByLabelText(/^Mot de passe/);

describe('LoginPage', () => {
  it('opens with "Rester connecté" ticked and the focus in the user name', () => {
    installBackend({});
    renderWith(<LoginPage onSuccess={vi.fn()} />);
    expect(screen.getByRole('checkbox', { name: 'Rester connecté' })).toBeChecked();
    expect(username()).toHaveFocus();
  });

  it.each([
    { name: 'a refusal text', error: 'Identifiants invalides.' },
    { name: 'a code', error: { code: 'FORBIDDEN' } },
    { name: 'an unreachable backend', error: new Error('offline') },
  ])('any failure ($name) shows the one message, keeps the values, focuses the password', async ({ error }) => {
    installBackend({ login: refuse(error) });
    renderWith(<LoginPage onSuccess={vi.fn()} />);
    await user.type(username(), 'salma');
    await user.type(password(), 'wrong-password');
    await user.click(screen.getByRole('button', { name: 'Se connecter' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Nom d\'utilisateur ou mot de passe incorrect.');
    expect(username()).toHaveValue('salma');
    expect(password()).toHaveValue('wrong-password');
    await waitFor(() => expect(password()).toHaveFocus());
    expect(password()).toHaveAttribute('aria-invalid', 'true');
  });

  it('sends the values as typed once, stores the session and calls onSuccess', async () => {
    const answer = deferred<unknown>();
    const backend = installBackend({ login: () => answer.promise });
    const onSuccess = vi.fn();
    renderWith(<LoginPage onSuccess={onSuccess} />);
    await user.type(username(), ' salma ');
    await user.type(password(), 'motdepasse1');
    await user.click(screen.getByRole('checkbox', { name: 'Rester connecté' }));
    await user.keyboard('{Enter}');
    await user.click(screen.getByRole('button', { name: 'Chargement…' }));
    expect(username()).toBeDisabled();
    answer.resolve({ user: sessionUser(), sessionId: 's-9' });
    await waitFor(() => expect(onSuccess).toHaveBeenCalledTimes(1));
    expect(backend.calls('login')).toEqual([{ username: ' salma ', password: 'motdepasse1', rememberMe: false }]);
    expect(useAuthStore.getState().sessionId).toBe('s-9');
  });

  it('the language buttons switch the screen to Arabic, right to left, and remember it', async () => {
    installBackend({});
    renderWith(<LoginPage onSuccess={vi.fn()} />);
    await user.click(screen.getByRole('button', { name: 'العربية' }));
    expect(document.documentElement.dir).toBe('rtl');
    expect(screen.getByRole('button', { name: 'العربية' })).toHaveAttribute('aria-pressed', 'true');
    expect(usePreferencesStore.getState().language).toBe('ar');
    expect(window.localStorage.getItem('tavrel-orvanta-preferences')).toContain('"language":"ar"');
  });

  it('shows the Caps Lock hint while it is on', async () => {
    installBackend({});
    renderWith(<LoginPage onSuccess={vi.fn()} />);
    const field = password();
    const keyUp = (on: boolean) => {
      const event = new KeyboardEvent('keyup', { key: 'a', bubbles: true });
      Object.defineProperty(event, 'getModifierState', { value: (key: string) => key === 'CapsLock' && on });
      field.dispatchEvent(event);
    };
    keyUp(true);
    expect(await screen.findByText('Verr. Maj est activé.')).toBeInTheDocument();
    keyUp(false);
    await waitFor(() => expect(screen.queryByText('Verr. Maj est activé.')).not.toBeInTheDocument());
  });

  it('"Mot de passe oublié ?" and back keeps the typed user name', async () => {
    installBackend({});
    renderWith(<LoginPage onSuccess={vi.fn()} />);
    await user.type(username(), 'salma');
    await user.click(screen.getByRole('button', { name: 'Mot de passe oublié ?' }));
    await user.click(screen.getByRole('button', { name: 'Retour à la connexion' }));
    expect(username()).toHaveValue('salma');
  });
});

describe('forced password change', () => {
  it.each([
    { name: 'three ASCII letters', next: 'abc', confirm: 'abc', text: 'Le mot de passe doit contenir entre 10 et 1 024 octets (UTF-8).' },
    { name: 'two different passwords', next: 'motdepasse1', confirm: 'motdepasse2', text: 'Les mots de passe ne correspondent pas.' },
  ])('local check, nothing sent: $name', async ({ next, confirm, text }) => {
    const backend = installBackend({});
    renderWith(<RecoveryPage forced onBack={vi.fn()} />);
    await user.type(screen.getByLabelText(/Nouveau mot de passe/), next);
    await user.type(screen.getByLabelText(/Confirmer le mot de passe/), confirm);
    await user.click(screen.getByRole('button', { name: 'Enregistrer et se reconnecter' }));
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(backend.invoke).not.toHaveBeenCalled();
  });

  it('the temporary password again gives the reuse text', async () => {
    installBackend({ change_required_password: refuse('PASSWORD_REUSE') });
    renderWith(<RecoveryPage forced onBack={vi.fn()} />);
    await user.type(screen.getByLabelText(/Nouveau mot de passe/), 'temporaire1');
    await user.type(screen.getByLabelText(/Confirmer le mot de passe/), 'temporaire1');
    await user.click(screen.getByRole('button', { name: 'Enregistrer et se reconnecter' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Choisissez un mot de passe différent du mot de passe temporaire.',
    );
  });

  it('success clears the session and hands back', async () => {
    useAuthStore.getState().setSession(sessionUser({ mustChangePassword: true }), 's-1');
    const backend = installBackend({ change_required_password: () => null });
    const onBack = vi.fn();
    renderWith(<RecoveryPage forced onBack={onBack} />);
    expect(screen.queryByText('Retour à la connexion')).not.toBeInTheDocument();
    await user.type(screen.getByLabelText(/Nouveau mot de passe/), 'nouveau-mot-1');
    await user.type(screen.getByLabelText(/Confirmer le mot de passe/), 'nouveau-mot-1');
    await user.click(screen.getByRole('button', { name: 'Enregistrer et se reconnecter' }));
    await waitFor(() => expect(onBack).toHaveBeenCalled());
    expect(backend.calls('change_required_password')).toEqual([{ newPassword: 'nouveau-mot-1' }]);
    expect(useAuthStore.getState().user).toBeNull();
  });
});
