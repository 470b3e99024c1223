import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { deferred, installBackend, refuse, sessionUser, stubClipboard, type Handler } from '../../test/fakeBackend';
import { settle } from '../../test/settle';
import { doubleClick } from '../../test/doubleClick';

const user = userEvent.setup({ delay: null });

const ALL_DEPARTMENT_RIGHTS = [
  'departments.view',
  'departments.create',
  'departments.edit',
  'departments.archive',
];
const DUPLICATE = 'Une valeur identique existe déjà. Vérifiez les identifiants saisis.';

function department(id: string, name: string, overrides: Record<string, unknown> = {}) {
  return { id, name, description: null, status: 'active', employeeCount: 0, ...overrides };
}

function signedIn(permissions: string[], handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    ...handlers,
  });
}

async function openRowMenu(name: string) {
  await user.click(await screen.findByRole('button', { name: `Actions — ${name}` }));
  return screen.findByRole('menu');
}

describe('departments page', () => {
  it('first visit lists active departments, page 1 by 20, with counts and statuses', async () => {
    const backend = signedIn(ALL_DEPARTMENT_RIGHTS, {
      list_departments: () => ({
        items: [department('d-1', 'Finance', { employeeCount: 0 }), department('d-2', 'Ventes', { employeeCount: 7, description: 'Terrain' })],
        total: 2,
      }),
    });
    render(<App initialPath="/departments" />);
    const table = await screen.findByRole('table');
    expect(backend.calls('list_departments')[0]).toEqual({ userId: 'u-1', search: null, status: 'active', page: 1, pageSize: 20 });
    const rows = within(table).getAllByRole('row');
    expect(rows).toHaveLength(3);
    expect(rows[1]).toHaveTextContent('Finance');
    // A count of 0 shows 0, a missing description a dash.
    expect(within(rows[1]).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(
      expect.arrayContaining(['0', '—']),
    );
    expect(rows[2]).toHaveTextContent('Terrain');
  });

  it.each([
    {
      name: 'creation succeeds: toast and reload, dialog closed',
      answer: (() => ({ id: 'd-9' })) as Handler,
      typed: '  Achats  ',
      expectedSent: { name: 'Achats', description: null },
      shown: 'Département créé avec succès.',
      dialogStays: false,
    },
    {
      name: 'a duplicate name is refused with the duplicate text, the dialog stays',
      answer: refuse('Un département actif avec ce nom existe déjà.'),
      typed: 'finance',
      expectedSent: { name: 'finance', description: null },
      shown: DUPLICATE,
      dialogStays: true,
    },
    {
      name: 'a name of spaces only is caught before sending',
      answer: (() => ({})) as Handler,
      typed: '   ',
      expectedSent: null,
      shown: 'Le nom du département est obligatoire.',
      dialogStays: true,
    },
  ])('$name', async ({ answer, typed, expectedSent, shown, dialogStays }) => {
    const backend = signedIn(ALL_DEPARTMENT_RIGHTS, {
      list_departments: () => ({ items: [department('d-1', 'Finance')], total: 1 }),
      create_department: answer,
    });
    render(<App initialPath="/departments" />);
    await screen.findByRole('table');
    const before = backend.calls('list_departments').length;
    await user.click(screen.getByRole('button', { name: 'Nouveau département' }));
    const dialog = await screen.findByRole('dialog', { name: 'Nouveau département' });
    await user.type(within(dialog).getByLabelText(/Nom du département/), typed);
    await user.click(within(dialog).getByRole('button', { name: 'Créer' }));
    if (dialogStays) {
      expect(await within(dialog).findByRole('alert')).toHaveTextContent(shown);
      expect(within(dialog).getByLabelText(/Nom du département/)).toHaveValue(typed);
    } else {
      expect(await screen.findByText(shown)).toBeInTheDocument();
      await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
      await waitFor(() => expect(backend.calls('list_departments').length).toBeGreaterThan(before));
    }
    expect(backend.calls('create_department')).toEqual(expectedSent ? [{ userId: 'u-1', input: expectedSent }] : []);
  });

  it('edits an active record with trimmed values; archived rows offer restore and copy but no edit', async () => {
    let status = 'active';
    const backend = signedIn(ALL_DEPARTMENT_RIGHTS, {
      list_departments: (args) =>
        args.status === 'archived'
          ? { items: [department('d-3', 'Logistique', { status: 'archived' })], total: 1 }
          : { items: [department('d-1', 'Finance', { description: 'Comptes' })], total: 1 },
      update_department: () => {
        status = 'updated';
        return {};
      },
    });
    render(<App initialPath="/departments" />);
    await screen.findByRole('table');
    await user.click(screen.getByRole('button', { name: 'Modifier' }));
    const dialog = await screen.findByRole('dialog', { name: 'Modifier le département' });
    const description = within(dialog).getByLabelText('Description');
    expect(description).toHaveValue('Comptes');
    await user.clear(description);
    await user.type(description, ' ');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await screen.findByText('Département mis à jour avec succès.')).toBeInTheDocument();
    expect(status).toBe('updated');
    expect(backend.calls('update_department')).toEqual([
      { userId: 'u-1', input: { id: 'd-1', name: 'Finance', description: null } },
    ]);

    await user.selectOptions(screen.getByLabelText('Statut'), 'archived');
    await screen.findByText('Logistique');
    expect(backend.calls('list_departments').at(-1)).toMatchObject({ status: 'archived', page: 1 });
    expect(screen.queryByRole('button', { name: 'Modifier' })).not.toBeInTheDocument();
    const menu = await openRowMenu('Logistique');
    expect(within(menu).getAllByRole('menuitem').map((item) => item.textContent)).toEqual([
      'Restaurer',
      'Copier la référence d’import',
    ]);
  });

  it.each([
    {
      name: 'archive confirmed: toast, confirmation closed, list reloaded',
      command: 'archive_department',
      record: department('d-1', 'Finance'),
      entry: 'Archiver',
      answer: (() => ({})) as Handler,
      shown: 'Département archivé.',
      confirmationStays: false,
    },
    {
      name: 'restore of a name now taken: error toast, confirmation stays',
      command: 'restore_department',
      record: department('d-1', 'Finance', { status: 'archived' }),
      entry: 'Restaurer',
      answer: refuse('Un département actif avec ce nom existe déjà. Renommez-le avant de restaurer.'),
      shown: DUPLICATE,
      confirmationStays: true,
    },
    {
      name: 'archive refused for lack of rights shows the access text',
      command: 'archive_department',
      record: department('d-1', 'Finance'),
      entry: 'Archiver',
      answer: refuse({ code: 'FORBIDDEN' }),
      shown: 'Accès non autorisé.',
      confirmationStays: true,
    },
  ])('$name', async ({ command, record, entry, answer, shown, confirmationStays }) => {
    const backend = signedIn(ALL_DEPARTMENT_RIGHTS, {
      list_departments: () => ({ items: [record], total: 1 }),
      [command]: answer,
    });
    render(<App initialPath="/departments" />);
    if (record.status === 'archived') {
      await screen.findByRole('table');
      await user.selectOptions(screen.getByLabelText('Statut'), 'archived');
    }
    const menu = await openRowMenu('Finance');
    await user.click(within(menu).getByRole('menuitem', { name: entry }));
    const confirmation = await screen.findByRole('dialog');
    expect(confirmation).toHaveTextContent('· Finance');
    const before = backend.calls('list_departments').length;
    await user.click(within(confirmation).getByRole('button', { name: entry }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(backend.calls(command)).toEqual([{ userId: 'u-1', id: 'd-1' }]);
    if (confirmationStays) {
      expect(screen.getByRole('dialog')).toBeInTheDocument();
      expect(backend.calls('list_departments')).toHaveLength(before);
    } else {
      await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
      expect(backend.calls('list_departments').length).toBeGreaterThan(before);
    }
  });

  it('pages through the list and drops an answer overtaken by a newer request', async () => {
    const late = deferred<unknown>();
    const backend = signedIn(['departments.view'], {
      list_departments: (args) => {
        if (args.search === 'Zed') return late.promise;
        const page = Number(args.page);
        return { items: [department(`d-p${page}`, `Page ${page}`)], total: 45 };
      },
    });
    render(<App initialPath="/departments" />);
    await screen.findByText('Page 1');
    await user.click(screen.getByRole('button', { name: 'Suivant' }));
    await screen.findByText('Page 2');
    expect(backend.calls('list_departments').at(-1)).toMatchObject({ page: 2, pageSize: 20 });

    // Typing "Zed" sends a request that never answers in time; erasing the last letter
    // sends a newer one whose answer wins.
    const search = screen.getByLabelText('Rechercher');
    await user.type(search, 'Zed');
    await user.type(search, '{Backspace}');
    await screen.findByText('Page 1');
    expect(backend.calls('list_departments').at(-1)).toMatchObject({ search: 'Ze', page: 1 });
    late.resolve({ items: [department('d-z', 'Trop tard')], total: 1 });
    await settle();
    expect(screen.queryByText('Trop tard')).not.toBeInTheDocument();
    // A read-only user sees the copy entry only.
    const menu = await openRowMenu('Page 1');
    expect(within(menu).getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Copier la référence d’import']);
  });

  it('a failed list shows the mapped error with a retry', async () => {
    let fail = true;
    signedIn(['departments.view'], {
      list_departments: () => {
        if (fail) throw 'Unable to complete the requested operation.';
        return { items: [department('d-1', 'Finance')], total: 1 };
      },
    });
    render(<App initialPath="/departments" />);
    expect(await screen.findByText('Une erreur est survenue.')).toBeInTheDocument();
    fail = false;
    await user.click(screen.getByRole('button', { name: 'Réessayer' }));
    expect(await screen.findByText('Finance')).toBeInTheDocument();
  });
});

describe('positions page', () => {
  const position = {
    id: 'p-1',
    title: 'Comptable',
    description: null,
    departmentId: 'd-old',
    departmentName: 'Ancien service',
    status: 'active',
    employeeCount: 3,
  };

  it('sends departmentId, keeps a link to an archived department, and shows no menu without archive rights', async () => {
    const backend = signedIn(['positions.view', 'positions.edit'], {
      list_positions: () => ({ items: [position], total: 1 }),
      get_departments_dropdown: () => [['d-1', 'Finance']],
      update_position: () => ({}),
    });
    render(<App initialPath="/positions" />);
    await screen.findByRole('table');
    expect(backend.calls('list_positions')[0]).toEqual({
      userId: 'u-1',
      search: null,
      departmentId: null,
      status: 'active',
      page: 1,
      pageSize: 20,
    });
    expect(screen.queryByRole('button', { name: 'Actions — Comptable' })).not.toBeInTheDocument();
    await user.selectOptions(screen.getByLabelText('Département'), 'd-1');
    await waitFor(() => expect(backend.calls('list_positions').at(-1)).toMatchObject({ departmentId: 'd-1', page: 1 }));

    await user.click(await screen.findByRole('button', { name: 'Modifier' }));
    const dialog = await screen.findByRole('dialog', { name: 'Modifier le poste' });
    expect(within(dialog).getByLabelText('Département')).toHaveValue('d-old');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await screen.findByText('Poste mis à jour avec succès.')).toBeInTheDocument();
    expect(backend.calls('update_position')).toEqual([
      { userId: 'u-1', input: { id: 'p-1', title: 'Comptable', description: null, departmentId: 'd-old' } },
    ]);
  });
});

describe('one press, one command', () => {
  const position = { id: 'p-1', title: 'Comptable', description: null, departmentId: null, departmentName: null, status: 'active', employeeCount: 0 };
  it.each([
    { path: '/departments', name: 'Finance', record: department('d-1', 'Finance'), entry: 'Archiver', command: 'archive_department', shown: 'Département archivé.' },
    { path: '/departments', name: 'Finance', record: department('d-1', 'Finance', { status: 'archived' }), entry: 'Restaurer', command: 'restore_department', shown: 'Département restauré.' },
    { path: '/positions', name: 'Comptable', record: position, entry: 'Archiver', command: 'archive_position', shown: 'Poste archivé.' },
  ])('a double click on $entry in the confirmation of $path sends one command', async ({ path, name, record, entry, command, shown }) => {
    const backend = signedIn([...ALL_DEPARTMENT_RIGHTS, 'positions.view', 'positions.archive'], {
      list_departments: () => ({ items: [record], total: 1 }),
      list_positions: () => ({ items: [record], total: 1 }),
      get_departments_dropdown: () => [],
      [command]: () => ({}),
    });
    render(<App initialPath={path} />);
    const menu = await openRowMenu(name);
    await user.click(within(menu).getByRole('menuitem', { name: entry }));
    await doubleClick(within(await screen.findByRole('dialog')).getByRole('button', { name: entry }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    await settle();
    expect(backend.calls(command)).toEqual([{ userId: 'u-1', id: record.id }]);
    expect(screen.getAllByText(shown)).toHaveLength(1);
  });

  it('a double click on the dialog\'s "Créer" creates one department', async () => {
    const backend = signedIn(ALL_DEPARTMENT_RIGHTS, {
      list_departments: () => ({ items: [department('d-1', 'Finance')], total: 1 }),
      create_department: () => ({}),
    });
    render(<App initialPath="/departments" />);
    await screen.findByRole('table');
    await user.click(screen.getByRole('button', { name: 'Nouveau département' }));
    const dialog = await screen.findByRole('dialog', { name: 'Nouveau département' });
    await user.type(within(dialog).getByLabelText(/Nom du département/), 'Logistique');
    await doubleClick(within(dialog).getByRole('button', { name: 'Créer' }));
    expect(await screen.findByText('Département créé avec succès.')).toBeInTheDocument();
    await settle();
    expect(backend.calls('create_department')).toEqual([{ userId: 'u-1', input: { name: 'Logistique', description: null } }]);
  });
});

describe('copying a department import reference', () => {
  it.each([
    { name: 'writes the id and confirms', fails: false, shown: 'Référence d’import copiée.' },
    { name: 'a refused clipboard shows the generic error', fails: true, shown: 'Une erreur est survenue.' },
  ])('$name', async ({ fails, shown }) => {
    signedIn(['departments.view'], { list_departments: () => ({ items: [department('d-7', 'Finance')], total: 1 }) });
    const written = stubClipboard(fails);
    render(<App initialPath="/departments" />);
    const menu = await openRowMenu('Finance');
    await user.click(within(menu).getByRole('menuitem', { name: 'Copier la référence d’import' }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(written).toEqual(fails ? [] : ['d-7']);
  });
});
