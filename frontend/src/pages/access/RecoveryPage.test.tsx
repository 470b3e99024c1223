import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { RecoveryPage, requestFileName } from './RecoveryPage';
import { i18n } from '../../app/i18n';
import { deferred, installBackend, refuse, stubClipboard, type Handler } from '../../test/fakeBackend';

const user = userEvent.setup({ delay: null });

const MACHINE = '5b0d6f2c-3e51-4a7b-9c2d-8f1e0a4b6c7d';
const REQUEST = { requestId: '3f2a9c1e-7b44-4d1a-a0c2-55e9d1f0b3aa', code: 'TVL-RCV-ABCD-EFGH', file: '{"v":1}' };
const ARTIFACT = '{"signed":"authorisation"}';
const NEW_PASSWORD = 'nouveau-mot-1';

const TEXT = {
  invalid:
    'Récupération impossible. Vérifiez la clé ou le fichier, la machine et la validité de la demande. Après un essai de clé incorrect, attendez une minute.',
  storage: 'Impossible d’enregistrer les modifications. Réessayez ; si le problème persiste, contactez le support.',
  done: 'Mot de passe modifié et nouvelle clé activée. Connectez-vous normalement.',
};

function open(handlers: Record<string, Handler> = {}) {
  const backend = installBackend({ get_installation_id: () => ({ machineId: MACHINE }), ...handlers });
  const onBack = vi.fn();
  render(
    <I18nextProvider i18n={i18n}>
      <RecoveryPage onBack={onBack} />
    </I18nextProvider>,
  );
  return { backend, onBack };
}

const field = (label: RegExp) => screen.getByLabelText(label);
const button = (name: string) => screen.getByRole('button', { name });

async function typePasswords(next = NEW_PASSWORD, confirm = next) {
  await user.type(field(/Nouveau mot de passe/), next);
  await user.type(field(/Confirmer le mot de passe/), confirm);
}

async function supportMode() {
  await user.click(screen.getByRole('checkbox', { name: 'Assistance Tavrel' }));
}

async function createRequest(username = 'admin') {
  await supportMode();
  await user.type(field(/Nom d'utilisateur/), username);
  await user.click(button('Créer une demande de récupération'));
  await screen.findByText(REQUEST.requestId);
}

describe('RecoveryPage, key mode', () => {
  it('shows the installation identifier, written left to right', async () => {
    open();
    expect(await screen.findByTestId('recovery-machine-id')).toHaveTextContent(MACHINE);
    expect(screen.getByTestId('recovery-machine-id')).toHaveAttribute('dir', 'ltr');
    expect(screen.getByText('Rétablissez l’accès au compte administrateur avec votre clé de récupération.')).toBeInTheDocument();
  });

  it('an unavailable identifier shows the storage message and the key mode still prepares', async () => {
    const { backend } = open({ get_installation_id: refuse({ code: 'STORAGE' }), prepare_admin_recovery: () => 'NEW-KEY' });
    expect(await screen.findByRole('alert')).toHaveTextContent(TEXT.storage);
    await user.type(field(/Clé de récupération/), 'OLD-KEY');
    await typePasswords();
    await user.click(button('Réinitialiser le mot de passe'));
    expect(await screen.findByRole('heading', { name: 'Nouvelle clé de récupération' })).toBeInTheDocument();
    expect(backend.calls('prepare_admin_recovery')).toEqual([{ key: 'OLD-KEY', newPassword: NEW_PASSWORD }]);
  });

  it.each([
    { name: 'a password under 10 bytes', next: 'court', confirm: 'court', text: 'Le mot de passe doit contenir entre 10 et 1 024 octets (UTF-8).' },
    { name: 'a confirmation that differs', next: NEW_PASSWORD, confirm: 'autre-mot-1', text: 'Les mots de passe ne correspondent pas.' },
  ])('local check, nothing sent: $name', async ({ next, confirm, text }) => {
    const { backend } = open();
    await screen.findByText(MACHINE);
    await user.type(field(/Clé de récupération/), 'KEY');
    await typePasswords(next, confirm);
    await user.click(button('Réinitialiser le mot de passe'));
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(backend.calls('prepare_admin_recovery')).toEqual([]);
  });

  it.each([
    { code: 'RECOVERY_INVALID', text: TEXT.invalid },
    { code: 'RECOVERY_CLOCK', text: 'L’heure de confiance ne peut pas être établie. Contactez le support.' },
    { code: 'SOMETHING_ELSE', text: TEXT.storage },
  ])('a refused preparation ($code) shows its text and stays on the form', async ({ code, text }) => {
    open({ prepare_admin_recovery: refuse({ code }) });
    await user.type(field(/Clé de récupération/), 'WRONG');
    await typePasswords();
    await user.click(button('Réinitialiser le mot de passe'));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(button('Réinitialiser le mot de passe')).toBeEnabled();
    expect(field(/Clé de récupération/)).toHaveValue('WRONG');
  });

  it('the right key: the new key shown once, completion only once stored, then the done message and back', async () => {
    const { backend, onBack } = open({ prepare_admin_recovery: () => 'REPLACEMENT-KEY', recover_admin_key: () => null });
    const key = field(/Clé de récupération/);
    expect(key).toHaveAttribute('type', 'password');
    expect(key).toHaveAttribute('maxlength', '256');
    expect(key).toHaveAttribute('dir', 'ltr');
    await user.type(key, 'OWNER-KEY');
    await typePasswords();
    await user.click(button('Réinitialiser le mot de passe'));

    const heading = await screen.findByRole('heading', { name: 'Nouvelle clé de récupération' });
    await waitFor(() => expect(heading).toHaveFocus());
    expect(screen.getByTestId('recovery-key')).toHaveTextContent('REPLACEMENT-KEY');
    expect(screen.queryByRole('button', { name: 'Retour à la connexion' })).toBeNull();
    const complete = button('Confirmer et continuer');
    expect(complete).toBeDisabled();
    await user.click(screen.getByRole('checkbox', { name: 'J’ai enregistré ma nouvelle clé de récupération' }));
    expect(complete).toBeEnabled();
    await user.click(complete);

    expect(await screen.findByText(TEXT.done)).toBeInTheDocument();
    expect(backend.calls('recover_admin_key')).toEqual([
      { key: 'OWNER-KEY', newPassword: NEW_PASSWORD, replacementKey: 'REPLACEMENT-KEY' },
    ]);
    expect(screen.queryByLabelText(/Clé de récupération/)).toBeNull();
    await user.click(button('Retour à la connexion'));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('a refused completion stays in the new-key view with its message', async () => {
    open({ prepare_admin_recovery: () => 'REPLACEMENT-KEY', recover_admin_key: refuse({ code: 'RECOVERY_INVALID' }) });
    await user.type(field(/Clé de récupération/), 'OWNER-KEY');
    await typePasswords();
    await user.click(button('Réinitialiser le mot de passe'));
    await user.click(await screen.findByRole('checkbox', { name: 'J’ai enregistré ma nouvelle clé de récupération' }));
    await user.click(button('Confirmer et continuer'));
    expect(await screen.findByRole('alert')).toHaveTextContent(TEXT.invalid);
    expect(screen.getByTestId('recovery-key')).toHaveTextContent('REPLACEMENT-KEY');
    expect(button('Confirmer et continuer')).toBeEnabled();
  });

  it('everything is disabled while the preparation runs, and a second submission sends nothing', async () => {
    const answer = deferred<string>();
    const { backend } = open({ prepare_admin_recovery: () => answer.promise });
    await user.type(field(/Clé de récupération/), 'OWNER-KEY');
    await typePasswords();
    await user.click(button('Réinitialiser le mot de passe'));
    expect(await screen.findByRole('button', { name: 'Chargement…' })).toBeDisabled();
    expect(field(/Clé de récupération/)).toBeDisabled();
    expect(screen.getByRole('checkbox', { name: 'Assistance Tavrel' })).toBeDisabled();
    expect(button('Retour à la connexion')).toBeDisabled();
    field(/Clé de récupération/).closest('form')!.requestSubmit();
    answer.resolve('REPLACEMENT-KEY');
    await screen.findByRole('heading', { name: 'Nouvelle clé de récupération' });
    expect(backend.calls('prepare_admin_recovery')).toHaveLength(1);
  });
});

describe('RecoveryPage, support mode', () => {
  it('the suggested request file name takes the first 8 characters of the id', () => {
    expect(requestFileName('3f2a9c1e-7b44-4d1a')).toBe('Tavrel-Recovery-Request-3f2a9c1e.tavrel-recovery-request');
  });

  it('creates a request for the name as typed; a name of spaces cannot, a changed name drops the request', async () => {
    const { backend } = open({ create_recovery_request: () => REQUEST });
    await supportMode();
    expect(screen.getByText(/créez la demande puis copiez le code/)).toBeInTheDocument();
    const name = field(/Nom d'utilisateur/);
    expect(name).toHaveAttribute('maxlength', '128');
    await user.type(name, '   ');
    expect(button('Créer une demande de récupération')).toBeDisabled();
    await user.clear(name);
    await user.type(name, ' admin');
    await user.click(button('Créer une demande de récupération'));
    expect(await screen.findByText(REQUEST.requestId)).toBeInTheDocument();
    expect(screen.getByLabelText('Code de demande de récupération')).toHaveValue(REQUEST.code);
    expect(backend.calls('create_recovery_request')).toEqual([{ username: ' admin' }]);
    // Without an authorisation there is nothing to submit.
    expect(button('Réinitialiser le mot de passe')).toBeDisabled();
    await user.type(name, 'x');
    expect(screen.queryByText(REQUEST.requestId)).toBeNull();
  });

  it('a refused request shows its recovery text', async () => {
    open({ create_recovery_request: refuse({ code: 'RECOVERY_INVALID' }) });
    await supportMode();
    await user.type(field(/Nom d'utilisateur/), 'karim');
    await user.click(button('Créer une demande de récupération'));
    expect(await screen.findByRole('alert')).toHaveTextContent(TEXT.invalid);
  });

  it.each([
    { name: 'written', fails: false, shown: 'Code de récupération copié.' },
    { name: 'refused', fails: true, shown: 'Impossible de copier le code. Réessayez ou exportez la demande.' },
  ])('copying the code: $name', async ({ fails, shown }) => {
    open({ create_recovery_request: () => REQUEST });
    await createRequest();
    const written = stubClipboard(fails);
    await user.click(button('Copier le code'));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(written).toEqual(fails ? [] : [REQUEST.code]);
  });

  it('exports through the save dialog: suggested name and filter, cancel does nothing, an existing file is refused', async () => {
    const paths: Array<string | null> = [null, '/home/rh/demande.tavrel-recovery-request', '/home/rh/demande.tavrel-recovery-request'];
    const saves: unknown[] = [];
    const { backend } = open({
      create_recovery_request: () => REQUEST,
      'plugin:dialog|save': () => paths.shift() ?? null,
      save_recovery_request: (args) => {
        saves.push(args);
        if (saves.length > 1) throw { code: 'FILE_EXISTS' };
        return null;
      },
    });
    await createRequest();

    await user.click(button('Exporter la demande'));
    await waitFor(() => expect(button('Exporter la demande')).toBeEnabled());
    expect(backend.calls('plugin:dialog|save')).toEqual([
      {
        options: {
          defaultPath: 'Tavrel-Recovery-Request-3f2a9c1e.tavrel-recovery-request',
          filters: [{ name: 'Créer une demande de récupération', extensions: ['tavrel-recovery-request'] }],
        },
      },
    ]);
    expect(saves).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();

    await user.click(button('Exporter la demande'));
    expect(await screen.findByText('Demande de récupération exportée.')).toBeInTheDocument();
    expect(saves).toEqual([{ request: REQUEST.file, path: '/home/rh/demande.tavrel-recovery-request' }]);

    await user.click(button('Exporter la demande'));
    expect(await screen.findByRole('alert')).toHaveTextContent('Ce fichier existe déjà. Choisissez un nouveau nom.');
    expect(screen.queryByText('Demande de récupération exportée.')).toBeNull();
  });

  it('reading an authorisation fills the user name and enables the reset; prepare and use send the artifact', async () => {
    const { backend } = open({
      'plugin:dialog|open': () => 'C:\\Users\\rh\\autorisation.tavrel-recovery',
      inspect_support_recovery_file: () => ({ username: 'admin', artifact: ARTIFACT }),
      prepare_support_recovery: () => 'REPLACEMENT-KEY',
      use_support_recovery: () => null,
    });
    await supportMode();
    await user.click(button('Fichier signé .tavrel-recovery'));
    expect(await screen.findByTestId('recovery-artifact-name')).toHaveTextContent('autorisation.tavrel-recovery');
    expect(backend.calls('plugin:dialog|open')).toEqual([
      {
        options: {
          filters: [{ name: 'Fichier signé .tavrel-recovery', extensions: ['tavrel-recovery'] }],
          multiple: false,
          directory: false,
        },
      },
    ]);
    expect(backend.calls('inspect_support_recovery_file')).toEqual([{ path: 'C:\\Users\\rh\\autorisation.tavrel-recovery' }]);
    expect(field(/Nom d'utilisateur/)).toHaveValue('admin');
    await typePasswords();
    await user.click(button('Réinitialiser le mot de passe'));
    await user.click(await screen.findByRole('checkbox', { name: 'J’ai enregistré ma nouvelle clé de récupération' }));
    await user.click(button('Confirmer et continuer'));
    expect(await screen.findByText(TEXT.done)).toBeInTheDocument();
    expect(backend.calls('prepare_support_recovery')).toEqual([{ artifact: ARTIFACT, newPassword: NEW_PASSWORD }]);
    expect(backend.calls('use_support_recovery')).toEqual([
      { artifact: ARTIFACT, newPassword: NEW_PASSWORD, replacementKey: 'REPLACEMENT-KEY' },
    ]);
  });

  it.each([
    { name: 'a used authorisation', rejection: { code: 'RECOVERY_REPLAY' }, text: 'Cette autorisation a déjà été utilisée.' },
    { name: 'an expired authorisation', rejection: { code: 'RECOVERY_EXPIRED' }, text: 'Cette autorisation a expiré.' },
  ])('$name is refused at preparation', async ({ rejection, text }) => {
    open({
      'plugin:dialog|open': () => '/home/rh/autorisation.tavrel-recovery',
      inspect_support_recovery_file: () => ({ username: 'admin', artifact: ARTIFACT }),
      prepare_support_recovery: refuse(rejection),
    });
    await supportMode();
    await user.click(button('Fichier signé .tavrel-recovery'));
    await screen.findByTestId('recovery-artifact-name');
    await typePasswords();
    await user.click(button('Réinitialiser le mot de passe'));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
  });

  it('an unreadable authorisation file shows the file text; a cancelled choice changes nothing', async () => {
    const choices: Array<string | null> = [null, '/home/rh/absent.tavrel-recovery'];
    const { backend } = open({
      'plugin:dialog|open': () => choices.shift() ?? null,
      inspect_support_recovery_file: refuse({ code: 'FILE_NOT_FOUND' }),
    });
    await supportMode();
    await user.click(button('Fichier signé .tavrel-recovery'));
    await waitFor(() => expect(button('Fichier signé .tavrel-recovery')).toBeEnabled());
    expect(backend.calls('inspect_support_recovery_file')).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();
    await user.click(button('Fichier signé .tavrel-recovery'));
    expect(await screen.findByRole('alert')).toHaveTextContent('Le fichier est introuvable.');
    expect(screen.queryByTestId('recovery-artifact-name')).toBeNull();
    expect(button('Réinitialiser le mot de passe')).toBeDisabled();
  });

  it('switching the support box clears the status and the error but keeps what was typed', async () => {
    open({ create_recovery_request: () => REQUEST });
    await createRequest();
    stubClipboard();
    await user.click(button('Copier le code'));
    await screen.findByText('Code de récupération copié.');
    await user.click(screen.getByRole('checkbox', { name: 'Assistance Tavrel' }));
    await user.type(field(/Clé de récupération/), 'KEY');
    await typePasswords('court', 'court');
    await user.click(button('Réinitialiser le mot de passe'));
    expect(screen.getByRole('alert')).toBeInTheDocument();
    await supportMode();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('Code de récupération copié.')).toBeNull();
    expect(field(/Nom d'utilisateur/)).toHaveValue('admin');
    expect(screen.getByText(REQUEST.requestId)).toBeInTheDocument();
    expect(field(/Nouveau mot de passe/)).toHaveValue('court');
  });
});
