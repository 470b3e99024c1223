import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

// No pause between keystrokes: the cases are about behaviour, not typing speed.
const user = userEvent.setup({ delay: null });
import { I18nextProvider } from 'react-i18next';
import { SetupWizard, usernameRuleKey } from './SetupWizard';
import { i18n } from '../../app/i18n';
import { useApplyPreferences } from '../../app/applyPreferences';
import { deferred, installBackend, refuse } from '../../test/fakeBackend';

function Harness({ onComplete }: { onComplete: () => void }) {
  useApplyPreferences();
  return <SetupWizard onComplete={onComplete} />;
}

function renderWizard(onComplete = vi.fn()) {
  render(
    <I18nextProvider i18n={i18n}>
      <Harness onComplete={onComplete} />
    </I18nextProvider>,
  );
  return onComplete;
}

const forward = () => user.click(screen.getByTestId('setup-forward'));

async function fillStep2({ company = 'Atlas SARL', city = 'Rabat', phone = '', email = 'rh@atlas.ma' } = {}) {
  if (company) await user.type(screen.getByLabelText(/Nom de l'entreprise/), company);
  if (city) await user.type(screen.getByLabelText(/Ville/), city);
  if (phone) await user.type(screen.getByLabelText('Téléphone'), phone);
  if (email) await user.type(screen.getByLabelText('E-mail'), email);
}

interface Step3 {
  fullName?: string;
  username?: string;
  password?: string;
  confirm?: string;
}

async function fillStep3({ fullName = 'Salma Idrissi', username = 'salma', password = 'motdepasse1', confirm }: Step3 = {}) {
  confirm ??= password;
  if (fullName) await user.type(screen.getByLabelText(/Nom complet/), fullName);
  if (username) await user.type(screen.getByLabelText(/Nom d'utilisateur/), username);
  if (password) await user.type(screen.getByLabelText(/^Mot de passe/), password);
  if (confirm) await user.type(screen.getByLabelText(/Confirmer le mot de passe/), confirm);
}

describe('usernameRuleKey counts code points after trimming', () => {
  it.each([
    { name: 'empty', input: '', expected: 'setup.required' },
    { name: 'ab surrounded by spaces', input: '  ab  ', expected: 'recovery.errors.SETUP_USERNAME' },
    { name: 'three letters', input: 'abc', expected: undefined },
    { name: '128 Arabic letters', input: 'س'.repeat(128), expected: undefined },
    { name: '129 Arabic letters', input: 'س'.repeat(129), expected: 'recovery.errors.SETUP_USERNAME' },
    { name: '128 emoji (surrogate pairs)', input: '😀'.repeat(128), expected: undefined },
  ])('$name', ({ input, expected }) => {
    expect(usernameRuleKey(input)).toBe(expected);
  });
});

describe('SetupWizard', () => {
  it('step 2: company message under its field, then the contact message in the error box', async () => {
    installBackend({});
    renderWizard();
    await forward();
    await fillStep2({ company: '   ', email: '' });
    await forward();
    expect(screen.getByText('Le nom de l’entreprise est obligatoire.')).toBeInTheDocument();
    expect(screen.getByLabelText(/Nom de l'entreprise/)).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getByLabelText(/Nom de l'entreprise/)).toHaveFocus();
    await user.type(screen.getByLabelText(/Nom de l'entreprise/), 'Atlas');
    // The message stays until the forward button is pressed again.
    expect(screen.getByText('Le nom de l’entreprise est obligatoire.')).toBeInTheDocument();
    await forward();
    expect(screen.getByTestId('setup-error')).toHaveTextContent(
      'Au moins un numéro de téléphone ou une adresse e-mail est requis.',
    );
    expect(screen.queryByText('Le nom de l’entreprise est obligatoire.')).not.toBeInTheDocument();
  });

  it('step 3: mismatch under the confirmation first, then the field rules', async () => {
    installBackend({});
    renderWizard();
    await forward();
    await fillStep2();
    await forward();
    await fillStep3({ fullName: '', username: '  ab  ', password: 'motdepasse1', confirm: 'autre-chose' });
    await forward();
    const confirm = screen.getByLabelText(/Confirmer le mot de passe/);
    expect(confirm).toHaveAccessibleDescription('Les mots de passe doivent correspondre.');
    expect(screen.queryByTestId('setup-error')).not.toBeInTheDocument();
    await user.clear(confirm);
    await user.type(confirm, 'motdepasse1');
    await forward();
    expect(screen.getByText('Le nom complet de l’administrateur est obligatoire.')).toBeInTheDocument();
    expect(screen.getByText('Le nom d’utilisateur doit contenir entre 3 et 128 caractères.')).toBeInTheDocument();
  });

  it('step 3: empty passwords give "Ce champ est obligatoire.", 9 letters the policy text', async () => {
    installBackend({});
    renderWizard();
    await forward();
    await fillStep2();
    await forward();
    await fillStep3({ password: '', confirm: '' });
    await forward();
    expect(screen.getByLabelText(/^Mot de passe/)).toHaveAccessibleDescription('Ce champ est obligatoire.');
    await user.type(screen.getByLabelText(/^Mot de passe/), 'abcdefghi');
    await user.type(screen.getByLabelText(/Confirmer le mot de passe/), 'abcdefghi');
    await forward();
    expect(screen.getByLabelText(/^Mot de passe/)).toHaveAccessibleDescription(
      'Le mot de passe doit contenir entre 10 et 1 024 octets (UTF-8).',
    );
  });

  it('submits the values as typed, shows the key once and keeps finish disabled until it is stored', async () => {
    const backend = installBackend({
      complete_initial_setup: () => ({ status: 'success', recoveryKey: 'KEY-ABCD-1234' }),
    });
    const onComplete = renderWizard();
    await user.click(screen.getByRole('button', { name: /العربية/ }));
    expect(document.documentElement.dir).toBe('rtl');
    await user.click(screen.getByRole('button', { name: /Français/ }));
    await forward();
    await fillStep2({ company: ' Atlas ', phone: '0600000000', email: '' });
    await forward();
    await fillStep3();
    await forward();
    expect(screen.getByText('Vérifiez avant de terminer')).toBeInTheDocument();
    await forward();
    expect(await screen.findByText('Votre application est prête.')).toBeInTheDocument();
    expect(backend.calls('complete_initial_setup')).toEqual([
      {
        input: {
          language: 'fr',
          companyName: ' Atlas ',
          city: 'Rabat',
          phone: '0600000000',
          email: '',
          fullName: 'Salma Idrissi',
          username: 'salma',
          password: 'motdepasse1',
        },
      },
    ]);
    expect(screen.getByTestId('recovery-key')).toHaveTextContent('KEY-ABCD-1234');
    const finish = screen.getByRole('button', { name: 'Terminer la configuration' });
    expect(finish).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Retour' })).toBeDisabled();
    const stored = screen.getByRole('checkbox', { name: 'J’ai conservé cette clé en lieu sûr.' });
    await user.click(stored);
    expect(finish).toBeEnabled();
    await user.click(stored);
    expect(finish).toBeDisabled();
    await user.click(stored);
    await user.click(finish);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it('a double press on step 4 sends one call; "already_configured" completes at once', async () => {
    const answer = deferred<unknown>();
    const backend = installBackend({ complete_initial_setup: () => answer.promise });
    const onComplete = renderWizard();
    await forward();
    await fillStep2();
    await forward();
    await fillStep3();
    await forward();
    const button = screen.getByTestId('setup-forward');
    button.click();
    button.click();
    answer.resolve({ status: 'already_configured', recoveryKey: null });
    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1));
    expect(backend.calls('complete_initial_setup')).toHaveLength(1);
    expect(screen.queryByTestId('recovery-key')).not.toBeInTheDocument();
  });

  it.each([
    { name: 'a known code', error: 'SETUP_USERNAME', text: 'Le nom d’utilisateur doit contenir entre 3 et 128 caractères.' },
    {
      name: 'an unknown error',
      error: { code: 'BACKUP_BUSY' },
      text: 'Impossible d’enregistrer les modifications. Réessayez ; si le problème persiste, contactez le support.',
    },
  ])('a refusal shows its mapped text on step 4: $name', async ({ error, text }) => {
    installBackend({ complete_initial_setup: refuse(error) });
    renderWizard();
    await forward();
    await fillStep2();
    await forward();
    await fillStep3();
    await forward();
    await forward();
    expect(await screen.findByTestId('setup-error')).toHaveTextContent(text);
    expect(screen.getByRole('button', { name: 'Retour' })).toBeEnabled();
  });

  it('without a recovery key the finish button is enabled at once', async () => {
    installBackend({ complete_initial_setup: () => ({ status: 'success' }) });
    renderWizard();
    await forward();
    await fillStep2();
    await forward();
    await fillStep3();
    await forward();
    await forward();
    await screen.findByText('Votre application est prête.');
    expect(screen.getByRole('button', { name: 'Terminer la configuration' })).toBeEnabled();
  });
});
