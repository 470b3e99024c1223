import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { createMemoryRouter, RouterProvider } from 'react-router';
import RolesPage, { type RoleSummary } from './RolesPage';
import { addPermissions, removePermissions, type PermissionCatalogItem } from './rolePermissions';
import { i18n } from '../../app/i18n';
import { useAuthStore } from '../../stores/authStore';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';

const user = userEvent.setup({ delay: null });

const CATALOGUE: PermissionCatalogItem[] = [
  { code: 'employees.view', group: 'employees', sensitive: false, requires: [] },
  { code: 'employees.manage', group: 'employees', sensitive: false, requires: ['employees.view'] },
  { code: 'employees.import', group: 'employees', sensitive: false, requires: ['employees.manage'] },
  { code: 'salary.view', group: 'salary', sensitive: true, requires: ['employees.view'] },
  { code: 'users.view', group: 'users', sensitive: false, requires: [] },
  { code: 'users.manage', group: 'users', sensitive: true, requires: ['users.view', 'salary.view'] },
];

function role(overrides: Partial<RoleSummary>): RoleSummary {
  return {
    id: 'r-x',
    name: 'X',
    description: '',
    isSystem: false,
    isActive: true,
    protected: false,
    userCount: 0,
    activeUserCount: 0,
    revision: 1,
    permissions: [],
    ...overrides,
  };
}

const ADMIN = role({ id: 'r-admin', name: 'Administrator', isSystem: true, protected: true, userCount: 1, activeUserCount: 1, permissions: CATALOGUE.map((c) => c.code) });
const HR = role({ id: 'r-hr', name: 'RH', isSystem: true, userCount: 2, activeUserCount: 2, revision: 4, permissions: ['employees.view'] });
const AUDIT = role({ id: 'r-audit', name: 'Audit', revision: 7, permissions: ['users.view'] });
const ROLES = [ADMIN, HR, AUDIT];

function setup(handlers: Record<string, Handler> = {}, permissions = ['roles.view', 'roles.manage']) {
  useAuthStore.setState({ user: sessionUser({ id: 'u-1', role: 'Administrator' }), sessionId: 's-1' });
  const backend = installBackend({
    get_user_permissions: () => permissions,
    list_roles: () => ROLES,
    get_permissions_catalog: () => CATALOGUE,
    ...handlers,
  });
  const router = createMemoryRouter([{ path: '/roles', element: <RolesPage /> }], { initialEntries: ['/roles'] });
  render(
    <I18nextProvider i18n={i18n}>
      <RouterProvider router={router} />
    </I18nextProvider>,
  );
  return backend;
}

const box = (label: string | RegExp) => screen.getByRole('checkbox', { name: label });

async function openRoleNamed(name: string) {
  await user.click(await screen.findByRole('button', { name: `Ouvrir ${name}` }));
  await user.click(screen.getByRole('button', { name: 'Tout développer' }));
}

describe('permission sets', () => {
  it.each([
    { name: 'adding pulls requirements in, transitively', op: 'add', current: [], codes: ['users.manage'], expected: ['employees.view', 'salary.view', 'users.manage', 'users.view'] },
    { name: 'adding keeps what is there', op: 'add', current: ['users.view'], codes: ['employees.import'], expected: ['employees.import', 'employees.manage', 'employees.view', 'users.view'] },
    { name: 'removing a view takes its dependants, directly or not', op: 'remove', current: ['users.view', 'employees.view', 'employees.manage', 'employees.import', 'salary.view', 'users.manage'], codes: ['employees.view'], expected: ['users.view'] },
    { name: 'removing a leaf takes only it', op: 'remove', current: ['employees.view', 'employees.manage'], codes: ['employees.manage'], expected: ['employees.view'] },
  ])('$name', ({ op, current, codes, expected }) => {
    const result = op === 'add' ? addPermissions(current, codes, CATALOGUE) : removePermissions(current, codes, CATALOGUE);
    expect(result).toEqual(expected);
  });
});

describe('RolesPage', () => {
  it('opens the first role; the protected role shows its note with everything disabled but duplicate', async () => {
    setup();
    expect(await screen.findByText('Accès système complet — permissions protégées et gérées par le produit.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Tout développer' }));
    expect(screen.getByRole('textbox', { name: 'Nom du rôle' })).toBeDisabled();
    expect(box('Consulter les dossiers employés')).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Actions — Administrator' }));
    // A system role offers neither activation nor deletion.
    expect(within(screen.getByRole('menu')).getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Dupliquer le rôle']);
  });

  it('ticking a code ticks what it requires; clearing a view clears its dependants', async () => {
    setup();
    await openRoleNamed('Audit');
    await user.click(box(/^Gérer les utilisateurs/));
    expect(box('Consulter les dossiers employés')).toBeChecked();
    expect(screen.getByText('Modifications non enregistrées')).toBeInTheDocument();
    await user.click(box('Consulter les dossiers employés'));
    expect(box(/^Gérer les utilisateurs/)).not.toBeChecked();
    expect(box('Gérer les dossiers employés')).not.toBeChecked();
    expect(screen.getAllByRole('checkbox', { checked: true })).toHaveLength(1);
  });

  it('"Tout sélectionner (hors accès sensibles)" leaves the sensitive codes of the group', async () => {
    setup();
    await openRoleNamed('Audit');
    const usersGroup = screen.getByText('Utilisateurs', { selector: 'summary' }).closest('details')!;
    await user.click(within(usersGroup).getByRole('button', { name: 'Tout sélectionner (hors accès sensibles)' }));
    expect(box(/^Gérer les utilisateurs/)).not.toBeChecked();
    expect(box('Consulter les dossiers employés')).not.toBeChecked();
  });

  it.each([
    {
      name: 'an update sends the revision and warns about sensitive codes',
      start: async () => {
        await openRoleNamed('Audit');
        await user.click(box(/^Gérer les utilisateurs/));
      },
      expected: { operation: 'update', id: 'r-audit', revision: 7, name: 'Audit', description: '', permissions: ['employees.view', 'salary.view', 'users.manage', 'users.view'] },
      message: '0 utilisateur(s) concerné(s). 3 permission(s) ajoutée(s), 0 retirée(s). Des accès sensibles sont modifiés.',
    },
    {
      name: 'a plain new role sends create without id or revision',
      start: async () => {
        await user.click(await screen.findByRole('button', { name: 'Créer un rôle' }));
        await user.type(screen.getByRole('textbox', { name: 'Nom du rôle' }), 'Paie');
        await user.click(screen.getByRole('button', { name: 'Tout développer' }));
        await user.click(box('Gérer les dossiers employés'));
      },
      expected: { operation: 'create', name: 'Paie', description: '', permissions: ['employees.manage', 'employees.view'] },
      message: 'Les nouveaux droits prennent effet immédiatement sur les opérations.',
    },
    {
      name: 'a duplicate sends the source id and no revision',
      start: async () => {
        await openRoleNamed('RH');
        await user.click(screen.getByRole('button', { name: 'Actions — RH' }));
        await user.click(screen.getByRole('menuitem', { name: 'Dupliquer le rôle' }));
        await user.type(screen.getByRole('textbox', { name: 'Nom du rôle' }), 'RH bis');
      },
      expected: { operation: 'duplicate', id: 'r-hr', name: 'RH bis', description: '', permissions: ['employees.view'] },
      message: '1 permission(s) ajoutée(s)',
    },
  ])('$name, after its confirmation, then announces the change', async ({ start, expected, message }) => {
    const backend = setup({ mutate_role: () => 'r-audit' });
    const changed = vi.fn();
    window.addEventListener('permissions-changed', changed);
    await start();
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    const confirm = screen.getByRole('dialog', { name: 'Confirmer les modifications' });
    expect(confirm).toHaveTextContent(message);
    expect(backend.calls('mutate_role')).toHaveLength(0);
    await user.click(within(confirm).getAllByRole('button').at(-1)!);
    expect(await screen.findByText('Modifications enregistrées.')).toBeInTheDocument();
    expect(backend.calls('mutate_role')).toEqual([{ input: expected }]);
    expect(changed).toHaveBeenCalledTimes(1);
    window.removeEventListener('permissions-changed', changed);
  });

  it.each([
    { name: 'a reserved name', error: 'RBAC_RESERVED', text: 'Ce nom est réservé à un rôle système.' },
    { name: 'a stale revision', error: 'RBAC_CONFLICT', text: 'Ce rôle a changé. Rechargez la page avant de réessayer.' },
    { name: 'an unknown value', error: 'SOMETHING_ELSE', text: 'Impossible de terminer cette opération. Vérifiez vos accès puis réessayez.' },
    { name: 'a value that is not text', error: { code: 'RBAC_DUPLICATE' }, text: 'Impossible de terminer cette opération. Vérifiez vos accès puis réessayez.' },
  ])('a refusal ($name) shows its text and keeps the values typed', async ({ error, text }) => {
    const changed = vi.fn();
    window.addEventListener('permissions-changed', changed);
    setup({ mutate_role: refuse(error) });
    await user.click(await screen.findByRole('button', { name: 'Créer un rôle' }));
    await user.type(screen.getByRole('textbox', { name: 'Nom du rôle' }), 'Administrator');
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await user.click(within(screen.getByRole('dialog')).getAllByRole('button').at(-1)!);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('textbox', { name: 'Nom du rôle' })).toHaveValue('Administrator');
    expect(changed).not.toHaveBeenCalled();
    window.removeEventListener('permissions-changed', changed);
  });

  it('a custom role in use cannot be deleted; deactivation sends its revision', async () => {
    const inUse = role({ id: 'r-used', name: 'Équipe', userCount: 3, activeUserCount: 2, revision: 9 });
    const backend = setup({ list_roles: () => [ADMIN, inUse], mutate_role: () => 'r-used' });
    await user.click(await screen.findByRole('button', { name: 'Ouvrir Équipe' }));
    await user.click(screen.getByRole('button', { name: 'Actions — Équipe' }));
    expect(screen.getByRole('menuitem', { name: 'Supprimer' })).toBeDisabled();
    await user.click(screen.getByRole('menuitem', { name: 'Désactiver' }));
    const confirm = screen.getByRole('dialog');
    expect(confirm).toHaveTextContent('Équipe · 2 utilisateur(s) actif(s) dépendent de ce rôle.');
    await user.click(within(confirm).getAllByRole('button').at(-1)!);
    await waitFor(() => expect(backend.calls('mutate_role')).toEqual([{ input: { operation: 'deactivate', id: 'r-used', revision: 9 } }]));
  });

  it('without roles.manage the editor is read-only and offers no save', async () => {
    setup({}, ['roles.view']);
    await openRoleNamed('Audit');
    expect(screen.queryByRole('button', { name: 'Enregistrer' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Créer un rôle' })).toBeNull();
    expect(box('Consulter')).toBeDisabled();
  });

  it('opening another role while dirty asks to discard first', async () => {
    setup();
    await openRoleNamed('Audit');
    await user.type(screen.getByRole('textbox', { name: 'Nom du rôle' }), ' 2');
    await user.click(screen.getByRole('button', { name: 'Ouvrir RH' }));
    const ask = screen.getByRole('dialog');
    expect(ask).toHaveTextContent('Vos modifications ne sont pas enregistrées. Voulez-vous les abandonner ?');
    await user.click(within(ask).getAllByRole('button').at(-2)!);
    expect(screen.getByRole('textbox', { name: 'Nom du rôle' })).toHaveValue('Audit 2');
    await user.click(screen.getByRole('button', { name: 'Ouvrir RH' }));
    await user.click(within(screen.getByRole('dialog')).getAllByRole('button').at(-1)!);
    expect(screen.getByRole('textbox', { name: 'Nom du rôle' })).toHaveValue('RH');
    expect(screen.getByRole('button', { name: 'Ouvrir RH' })).toHaveAttribute('aria-pressed', 'true');
  });
});
