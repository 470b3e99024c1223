import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { createMemoryRouter, RouterProvider } from 'react-router';
import UsersPage, { type UserRecord } from './UsersPage';
import { i18n } from '../../app/i18n';
import { useAuthStore } from '../../stores/authStore';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';

const user = userEvent.setup({ delay: null });

const ALL = ['users.view', 'users.manage', 'users.password_reset'];
const ROLES = [
  { id: 'r-admin', name: 'Administrator', description: '' },
  { id: 'r-hr', name: 'RH', description: '' },
];
const USERS: UserRecord[] = [
  { id: 'u-1', fullName: 'Salma Idrissi', username: 'salma', roleId: 'r-admin', role: 'Administrator', isActive: true },
  { id: 'u-2', fullName: 'Karim Benali', username: 'karim', roleId: 'r-hr', role: 'RH', isActive: true },
  { id: 'u-3', fullName: 'Nadia Amrani', username: 'nadia', roleId: 'r-hr', role: 'RH', isActive: false },
];

function setup(handlers: Record<string, Handler> = {}, permissions = ALL) {
  useAuthStore.setState({ user: sessionUser({ id: 'u-1', role: 'Administrator' }), sessionId: 's-1' });
  const backend = installBackend({
    get_user_permissions: () => permissions,
    list_users: () => USERS,
    get_roles: () => ROLES,
    ...handlers,
  });
  const router = createMemoryRouter([{ path: '/users', element: <UsersPage /> }], { initialEntries: ['/users'] });
  render(
    <I18nextProvider i18n={i18n}>
      <RouterProvider router={router} />
    </I18nextProvider>,
  );
  return backend;
}

// The confirmation opens above the password dialog: the last dialog of the page.
const confirmation = () => screen.getAllByRole('dialog').at(-1)!;

async function openMenu(name: string) {
  await user.click(await screen.findByRole('button', { name: `Actions — ${name}` }));
  return screen.getByRole('menu');
}

describe('UsersPage', () => {
  it('lists the accounts and offers each row only the actions it allows', async () => {
    setup();
    expect(await screen.findByText('@karim')).toBeInTheDocument();
    // The signed-in user's own row keeps only "Modifier".
    const ownRow = screen.getByText('Salma Idrissi').closest('tr')!;
    expect(within(ownRow).getByRole('button', { name: 'Modifier' })).toBeInTheDocument();
    expect(within(ownRow).queryByRole('button', { name: /Actions —/ })).toBeNull();
    // An active account: reset and deactivate; an inactive one: activate only.
    let menu = await openMenu('Karim Benali');
    expect(within(menu).getAllByRole('menuitem').map((item) => item.textContent)).toEqual([
      'Réinitialiser le mot de passe',
      'Désactiver',
    ]);
    await user.keyboard('{Escape}');
    menu = await openMenu('Nadia Amrani');
    expect(within(menu).getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Activer']);
  });

  it('without users.manage shows no create, edit or activation', async () => {
    setup({}, ['users.view']);
    expect(await screen.findByText('@karim')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Nouvel utilisateur' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Modifier' })).toBeNull();
    expect(screen.queryByRole('button', { name: /Actions —/ })).toBeNull();
  });

  it('creates a user with the values typed, then reloads and shows the success banner', async () => {
    const backend = setup({ create_user: () => 'u-9' });
    await user.click(await screen.findByRole('button', { name: 'Nouvel utilisateur' }));
    const dialog = screen.getByRole('dialog', { name: 'Créer un utilisateur' });
    await waitFor(() => expect(within(dialog).getByLabelText(/Nom complet/)).toHaveFocus());
    await user.type(within(dialog).getByLabelText(/Nom complet/), 'Youssef Alaoui');
    await user.type(within(dialog).getByLabelText(/Nom d'utilisateur/), 'youssef');
    await user.type(within(dialog).getByLabelText(/^Mot de passe/), 'motdepasse-sur');
    await user.selectOptions(within(dialog).getByLabelText('Rôle'), 'r-hr');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Utilisateur enregistré avec succès.');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(backend.calls('create_user')).toEqual([
      { input: { fullName: 'Youssef Alaoui', username: 'youssef', password: 'motdepasse-sur', roleId: 'r-hr' } },
    ]);
    expect(backend.calls('list_users')).toHaveLength(2);
  });

  it.each([
    { name: 'empty fields', fullName: '', username: '', password: '', expected: ['Ce champ est obligatoire.'] },
    {
      name: 'short user name and password',
      fullName: 'Ali',
      username: 'al',
      password: 'court',
      expected: ['Le nom d\'utilisateur doit contenir au moins 3 caractères.', 'Le mot de passe doit contenir au moins 10 caractères.'],
    },
  ])('refuses $name before sending anything', async ({ fullName, username, password, expected }) => {
    const backend = setup({ create_user: () => 'u-9' });
    await user.click(await screen.findByRole('button', { name: 'Nouvel utilisateur' }));
    const dialog = screen.getByRole('dialog');
    if (fullName) await user.type(within(dialog).getByLabelText(/Nom complet/), fullName);
    if (username) await user.type(within(dialog).getByLabelText(/Nom d'utilisateur/), username);
    if (password) await user.type(within(dialog).getByLabelText(/^Mot de passe/), password);
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    const alerts = within(dialog).getAllByRole('alert').map((alert) => alert.textContent);
    for (const text of expected) expect(alerts).toContain(text);
    expect(backend.calls('create_user')).toHaveLength(0);
  });

  it.each([
    { name: 'a create refused with the backend text', command: 'create_user', error: 'Ce nom d\'utilisateur est déjà utilisé.' },
    { name: 'the last administrator refusal', command: 'update_user', error: 'Impossible de terminer cette opération.' },
    { name: 'a code', command: 'update_user', error: { code: 'FORBIDDEN' } },
  ])('$name shows the generic text and keeps the dialog open with its values', async ({ command, error }) => {
    const backend = setup({ [command]: refuse(error) });
    if (command === 'create_user') {
      await user.click(await screen.findByRole('button', { name: 'Nouvel utilisateur' }));
      const dialog = screen.getByRole('dialog');
      await user.type(within(dialog).getByLabelText(/Nom complet/), 'Youssef Alaoui');
      await user.type(within(dialog).getByLabelText(/Nom d'utilisateur/), 'karim');
      await user.type(within(dialog).getByLabelText(/^Mot de passe/), 'motdepasse-sur');
    } else {
      const ownRow = (await screen.findByText('Salma Idrissi')).closest('tr')!;
      await user.click(within(ownRow).getByRole('button', { name: 'Modifier' }));
      await user.click(within(screen.getByRole('dialog')).getByRole('checkbox', { name: 'Actif' }));
    }
    const dialog = screen.getByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Une erreur est survenue.');
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(backend.calls(command)).toHaveLength(1);
    if (command === 'update_user') {
      expect(backend.calls('update_user')[0]).toEqual({
        input: { id: 'u-1', fullName: 'Salma Idrissi', username: 'salma', roleId: 'r-admin', isActive: false },
      });
      expect(within(dialog).getByRole('checkbox', { name: 'Actif' })).not.toBeChecked();
    }
  });

  it.each([
    { name: 'deactivates an active account', row: 'Karim Benali', item: 'Désactiver', answer: 'ok', banner: 'Compte désactivé.' },
    { name: 'activates an inactive account', row: 'Nadia Amrani', item: 'Activer', answer: 'ok', banner: 'Compte activé.' },
    { name: 'shows a refusal in the red banner', row: 'Karim Benali', item: 'Désactiver', answer: 'fail', banner: 'Une erreur est survenue.' },
  ])('$name after confirmation', async ({ row, item, answer, banner }) => {
    const backend = setup({ delete_user: answer === 'ok' ? () => true : refuse('Impossible de terminer cette opération.') });
    const menu = await openMenu(row);
    await user.click(within(menu).getByRole('menuitem', { name: item }));
    const confirm = screen.getByRole('dialog', { name: `Confirmer l’action pour ${row}` });
    await user.click(within(confirm).getByRole('button', { name: item }));
    expect(await screen.findByRole(answer === 'ok' ? 'status' : 'alert')).toHaveTextContent(banner);
    const target = USERS.find((entry) => entry.fullName === row)!;
    expect(backend.calls('delete_user')).toEqual([{ id: target.id }]);
    expect(backend.calls('list_users')).toHaveLength(answer === 'ok' ? 2 : 1);
  });

  it('resets a password after the forced-change confirmation, without reloading', async () => {
    const backend = setup({ reset_user_password: () => true });
    const menu = await openMenu('Karim Benali');
    await user.click(within(menu).getByRole('menuitem', { name: 'Réinitialiser le mot de passe' }));
    const dialog = screen.getByRole('dialog', { name: 'Réinitialiser le mot de passe' });
    expect(dialog).toHaveTextContent('Karim Benali · @karim');
    // Ten Arabic letters are twenty bytes: the rule counts bytes.
    await user.type(within(dialog).getByLabelText(/Nouveau mot de passe/), 'سسسسسسسسسس');
    await user.type(within(dialog).getByLabelText(/Confirmer le mot de passe/), 'سسسسسسسسسس');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    const confirm = confirmation();
    expect(confirm).toHaveTextContent('Karim Benali — Choisissez un nouveau mot de passe différent du mot de passe temporaire.');
    expect(backend.calls('reset_user_password')).toHaveLength(0);
    await user.click(within(confirm).getAllByRole('button').at(-1)!);
    expect(await screen.findByRole('status')).toHaveTextContent('Mot de passe réinitialisé.');
    expect(backend.calls('reset_user_password')).toEqual([{ id: 'u-2', newPassword: 'سسسسسسسسسس' }]);
    expect(backend.calls('list_users')).toHaveLength(1);
  });

  it.each([
    { name: 'nine Latin letters', password: 'abcdefghi', confirm: 'abcdefghi', expected: 'Le mot de passe doit contenir entre 10 et 1 024 octets (UTF-8).' },
    { name: 'a different confirmation', password: 'abcdefghijk', confirm: 'abcdefghijx', expected: 'Les mots de passe ne correspondent pas.' },
  ])('the reset dialog refuses $name', async ({ password, confirm, expected }) => {
    const backend = setup({ reset_user_password: () => true });
    await user.click(within(await openMenu('Karim Benali')).getByRole('menuitem', { name: 'Réinitialiser le mot de passe' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText(/Nouveau mot de passe/), password);
    await user.type(within(dialog).getByLabelText(/Confirmer le mot de passe/), confirm);
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent(expected);
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(backend.calls('reset_user_password')).toHaveLength(0);
  });

  it('a refused reset shows the access error text inside the dialog', async () => {
    setup({ reset_user_password: refuse({ code: 'AUTH_SELF_RESET' }) });
    await user.click(within(await openMenu('Karim Benali')).getByRole('menuitem', { name: 'Réinitialiser le mot de passe' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText(/Nouveau mot de passe/), 'motdepasse-sur');
    await user.type(within(dialog).getByLabelText(/Confirmer le mot de passe/), 'motdepasse-sur');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await user.click(within(confirmation()).getAllByRole('button').at(-1)!);
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(
      'Utilisez un autre administrateur pour réinitialiser ce compte.',
    );
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
  });

  it('closing the user dialog with changes asks first; an untouched dialog closes at once', async () => {
    setup();
    const ownRow = (await screen.findByText('Salma Idrissi')).closest('tr')!;
    await user.click(within(ownRow).getByRole('button', { name: 'Modifier' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(within(ownRow).getByRole('button', { name: 'Modifier' }));
    await user.type(within(screen.getByRole('dialog')).getByLabelText(/Nom complet/), ' B.');
    await user.keyboard('{Escape}');
    const ask = screen.getByRole('dialog', { name: 'Modifications non enregistrées' });
    await user.click(within(ask).getByRole('button', { name: 'Continuer la saisie' }));
    expect(screen.getByRole('dialog', { name: "Modifier l'utilisateur" })).toBeInTheDocument();
    expect(screen.getByLabelText(/Nom complet/)).toHaveValue('Salma Idrissi B.');
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Annuler' }));
    await user.click(screen.getByRole('button', { name: 'Quitter' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the owner-key section: only for the Administrator role, confirmed, shown until stored and closed', async () => {
    const backend = setup({ provision_recovery_key: () => 'OWNER-KEY-2' });
    const section = await screen.findByRole('region', { name: 'Sécurité et récupération' });
    const rotate = within(section).getByRole('button', { name: 'Créer / remplacer la clé propriétaire' });
    await user.click(rotate);
    const ask = screen.getByRole('dialog', { name: 'Créer / remplacer la clé propriétaire' });
    expect(ask).toHaveTextContent('Cette opération invalide la clé précédente et les demandes en attente.');
    await user.click(within(ask).getByRole('button', { name: 'Annuler' }));
    expect(backend.calls('provision_recovery_key')).toHaveLength(0);

    await user.click(rotate);
    await user.click(within(screen.getByRole('dialog')).getAllByRole('button').at(-1)!);
    expect(await within(section).findByTestId('recovery-key')).toHaveTextContent('OWNER-KEY-2');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(backend.calls('provision_recovery_key')).toEqual([{}]);
    expect(rotate).toBeDisabled();
    const close = within(section).getByRole('button', { name: 'Fermer' });
    expect(close).toBeDisabled();
    await user.click(within(section).getByRole('checkbox', { name: 'J’ai conservé cette clé en lieu sûr.' }));
    await user.click(close);
    expect(within(section).queryByTestId('recovery-key')).toBeNull();
    expect(rotate).toBeEnabled();
  });

  it('a refused rotation closes the confirmation and shows the red banner', async () => {
    setup({ provision_recovery_key: refuse('FORBIDDEN') });
    const section = await screen.findByRole('region', { name: 'Sécurité et récupération' });
    await user.click(within(section).getByRole('button', { name: 'Créer / remplacer la clé propriétaire' }));
    await user.click(within(screen.getByRole('dialog')).getAllByRole('button').at(-1)!);
    expect(await screen.findByRole('alert')).toHaveTextContent('Votre session ou vos droits ne permettent pas cette opération.');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(within(section).queryByTestId('recovery-key')).toBeNull();
  });

  it('a role other than Administrator shows no owner-key section', async () => {
    useAuthStore.setState({ user: sessionUser({ id: 'u-2', role: 'RH' }), sessionId: 's-2' });
    installBackend({ get_user_permissions: () => ALL, list_users: () => USERS, get_roles: () => ROLES });
    const router = createMemoryRouter([{ path: '/users', element: <UsersPage /> }], { initialEntries: ['/users'] });
    render(
      <I18nextProvider i18n={i18n}>
        <RouterProvider router={router} />
      </I18nextProvider>,
    );
    expect(await screen.findByText('@karim')).toBeInTheDocument();
    expect(screen.queryByText('Sécurité et récupération')).toBeNull();
  });
});
