import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { deferred, installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { isFiltered } from './EmployeesPage';
import { settle } from '../../test/settle';
import { doubleClick } from '../../test/doubleClick';

const user = userEvent.setup({ delay: null });
// The first render of a file also loads the page's module, which a busy machine makes slow.
const FIRST_LOAD = { timeout: 15_000 };
const ALL_RIGHTS = ['employees.view', 'employees.create', 'employees.edit', 'employees.archive'];

function listItem(id: string, firstName: string, lastName: string, overrides: Record<string, unknown> = {}) {
  return {
    id,
    matricule: `EMP-${id.padStart(5, '0')}`,
    photoPath: null,
    firstName,
    lastName,
    firstNameAr: null,
    lastNameAr: null,
    cin: null,
    phone: null,
    email: null,
    departmentId: null,
    departmentName: null,
    positionId: null,
    positionTitle: null,
    hireDate: null,
    status: 'active',
    baseSalary: null,
    ...overrides,
  };
}

function signedIn(permissions: string[], handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    get_departments_dropdown: () => [['d-1', 'Finance']],
    get_positions_dropdown: () => [['p-1', 'Comptable']],
    ...handlers,
  });
}

async function openRowMenu(name: string) {
  await user.click(await screen.findByRole('button', { name: `Actions — ${name}` }));
  return screen.findByRole('menu');
}

describe('employee list page', () => {
  it('first visit asks for active employees, page 1 by 20, and shows both scripts and the matricule', async () => {
    const backend = signedIn(ALL_RIGHTS, {
      list_employees: () => ({
        items: [
          listItem('1', 'Youssef', 'Benali', { firstNameAr: 'يوسف', lastNameAr: 'بنعلي', departmentName: 'Finance' }),
          listItem('2', 'Sara', 'Alaoui', { firstNameAr: 'سارة', lastNameAr: null }),
        ],
        total: 2,
      }),
    });
    render(<App initialPath="/employees" />);
    const table = await screen.findByRole('table', {}, FIRST_LOAD);
    expect(backend.calls('list_employees')[0]).toEqual({
      userId: 'u-1',
      search: null,
      departmentId: null,
      positionId: null,
      status: 'active',
      page: 1,
      pageSize: 20,
    });
    const rows = within(table).getAllByRole('row');
    expect(rows[1]).toHaveTextContent('Youssef Benali');
    expect(rows[1]).toHaveTextContent('يوسف بنعلي');
    expect(rows[1]).toHaveTextContent('EMP-00001');
    expect(within(rows[1]).getByRole('link', { name: 'Youssef Benali' })).toHaveAttribute('href', '/employees/1');
    // One Arabic name alone is not shown.
    expect(rows[2]).not.toHaveTextContent('سارة');
  });

  it.each([
    { search: '', department: '', position: '', status: 'active', filtered: false },
    { search: '', department: '', position: '', status: '', filtered: false },
    { search: '  ', department: '', position: '', status: 'active', filtered: true },
    { search: '', department: 'd-1', position: '', status: '', filtered: true },
    { search: '', department: '', position: 'p-1', status: 'active', filtered: true },
    { search: '', department: '', position: '', status: 'archived', filtered: true },
  ])('filtered($search, $department, $position, $status) is $filtered', ({ search, department, position, status, filtered }) => {
    expect(isFiltered(search, department, position, status)).toBe(filtered);
  });

  it('an empty register invites the first employee; a filtered empty answer offers the reset', async () => {
    const backend = signedIn(ALL_RIGHTS, { list_employees: () => ({ items: [], total: 0 }) });
    render(<App initialPath="/employees" />);
    expect(await screen.findByText('Aucun employé enregistré')).toBeInTheDocument();
    // "All statuses" alone is not a filter.
    await user.selectOptions(screen.getByLabelText('Statut'), '');
    await waitFor(() => expect(backend.calls('list_employees').at(-1)).toMatchObject({ status: null, page: 1 }));
    expect(await screen.findByText('Aucun employé enregistré')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Réinitialiser les filtres' })).not.toBeInTheDocument();
    // A search of spaces counts as a filter but is sent as null.
    await user.type(screen.getByRole('searchbox'), '  ');
    expect(await screen.findByText('Aucun employé ne correspond à ces filtres.')).toBeInTheDocument();
    expect(backend.calls('list_employees').at(-1)).toMatchObject({ search: null });
    await user.click(screen.getAllByRole('button', { name: 'Réinitialiser les filtres' })[0]);
    await waitFor(() =>
      expect(backend.calls('list_employees').at(-1)).toMatchObject({ search: null, status: 'active', page: 1 }),
    );
  });

  it('applies only the newest answer when typing overtakes an earlier request', async () => {
    const first = deferred<unknown>();
    const backend = signedIn(['employees.view'], {
      list_employees: (args) => {
        if (args.search === 'Y') return first.promise;
        if (args.search === 'Yo') return { items: [listItem('1', 'Youssef', 'Benali')], total: 1 };
        return { items: [listItem('2', 'Sara', 'Alaoui')], total: 1 };
      },
    });
    render(<App initialPath="/employees" />);
    await screen.findByText('Sara Alaoui');
    await user.type(screen.getByRole('searchbox'), 'Yo');
    expect(await screen.findByText('Youssef Benali')).toBeInTheDocument();
    first.resolve({ items: [listItem('3', 'Yasmine', 'Tazi')], total: 1 });
    await settle();
    expect(screen.getByText('Youssef Benali')).toBeInTheDocument();
    expect(screen.queryByText('Yasmine Tazi')).not.toBeInTheDocument();
    expect(backend.calls('list_employees').map((args) => (args as { search: unknown }).search).slice(-2)).toEqual(['Y', 'Yo']);
  });

  it.each([
    { permissions: ALL_RIGHTS, status: 'active', entries: ['Modifier', 'Archiver'] },
    { permissions: ['employees.view', 'employees.archive'], status: 'archived', entries: ['Restaurer'] },
    { permissions: ['employees.view'], status: 'active', entries: [] },
  ])('row menu with $permissions for a $status row: $entries', async ({ permissions, status, entries }) => {
    signedIn(permissions, { list_employees: () => ({ items: [listItem('1', 'Youssef', 'Benali', { status })], total: 1 }) });
    render(<App initialPath="/employees" />);
    await screen.findByRole('table');
    expect(screen.getByRole('button', { name: 'Ouvrir' })).toBeInTheDocument();
    if (entries.length === 0) {
      expect(screen.queryByRole('button', { name: 'Actions — Youssef Benali' })).not.toBeInTheDocument();
      return;
    }
    const menu = await openRowMenu('Youssef Benali');
    expect(within(menu).getAllByRole('menuitem').map((item) => item.textContent)).toEqual(entries);
  });

  it.each([
    { name: 'archive succeeds', answer: (() => null) as Handler, shown: 'Employé archivé.', stays: false },
    { name: 'archive refused', answer: refuse('Accès non autorisé.'), shown: 'Accès non autorisé.', stays: true },
  ])('$name', async ({ answer, shown, stays }) => {
    const backend = signedIn(ALL_RIGHTS, {
      list_employees: () => ({ items: [listItem('1', 'Youssef', 'Benali')], total: 1 }),
      archive_employee: answer,
    });
    render(<App initialPath="/employees" />);
    const menu = await openRowMenu('Youssef Benali');
    await user.click(within(menu).getByRole('menuitem', { name: 'Archiver' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('Êtes-vous sûr de vouloir archiver cet employé ?');
    const before = backend.calls('list_employees').length;
    await user.click(within(dialog).getByRole('button', { name: 'Archiver' }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(backend.calls('archive_employee')).toEqual([{ userId: 'u-1', id: '1' }]);
    if (stays) {
      expect(screen.getByRole('dialog')).toBeInTheDocument();
      expect(backend.calls('list_employees')).toHaveLength(before);
    } else {
      await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
      expect(backend.calls('list_employees').length).toBeGreaterThan(before);
    }
  });

  it.each([
    { entry: 'Archiver', status: 'active', command: 'archive_employee', shown: 'Employé archivé.' },
    { entry: 'Restaurer', status: 'archived', command: 'restore_employee', shown: 'Employé restauré.' },
  ])('a double click on $entry in the confirmation sends one command and one toast', async ({ entry, status, command, shown }) => {
    const backend = signedIn(ALL_RIGHTS, {
      list_employees: () => ({ items: [listItem('1', 'Youssef', 'Benali', { status })], total: 1 }),
      [command]: () => null,
    });
    render(<App initialPath="/employees" />);
    const menu = await openRowMenu('Youssef Benali');
    await user.click(within(menu).getByRole('menuitem', { name: entry }));
    await doubleClick(within(await screen.findByRole('dialog')).getByRole('button', { name: entry }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await settle();
    expect(backend.calls(command)).toEqual([{ userId: 'u-1', id: '1' }]);
    expect(screen.getAllByText(shown)).toHaveLength(1);
  });
});
