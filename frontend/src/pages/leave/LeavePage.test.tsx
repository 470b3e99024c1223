import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { installBackend, sessionUser, type Handler } from '../../test/fakeBackend';
import { leaveTabOf } from './LeavePage';
import { initialRequestFilters } from './LeaveRequestsPanel';

const user = userEvent.setup({ delay: null });
const FIRST_LOAD = { timeout: 15_000 };
const ALL_RIGHTS = ['leave.read', 'leave.create', 'leave.manage_types', 'leave.approve'];

const ANNUAL = {
  id: 'lt-annual',
  code: 'ANNUAL',
  nameFr: 'Congé annuel',
  nameAr: 'عطلة سنوية',
  description: 'Jours ouvrés\npayés',
  color: '#11786f',
  active: true,
  requiresApproval: true,
  requiresDocument: false,
  deductsBalance: true,
  impactsAttendance: true,
  allowsHalfDay: true,
  allowsHourly: false,
  displayOrder: 0,
  createdAt: '2025-01-01 08:00:00',
  updatedAt: '2025-01-01 08:00:00',
};

const REQUEST = {
  id: 'r-1',
  employeeId: 'e-1',
  employeeName: 'Youssef Benali',
  typeId: 'lt-annual',
  typeName: 'Congé annuel',
  startDate: '2025-06-16',
  endDate: '2025-06-17',
  startPeriod: 'FULL',
  endPeriod: 'AM',
  requestedMinutes: 720,
  status: 'PENDING',
  reason: null,
  createdAt: '2025-06-01 09:30:00',
};

function signedIn(permissions: string[], handlers: Record<string, Handler> = {}) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    get_employees_dropdown: () => [{ id: 'e-1', matricule: 'EMP-00001', fullName: 'Youssef Benali' }],
    list_leave_types: () => [ANNUAL],
    list_leave_requests: () => ({ items: [REQUEST], total: 1, page: 1, pageSize: 20 }),
    list_absences: () => ({ items: [], total: 0, page: 1, pageSize: 1 }),
    get_leave_request: () => ({
      ...REQUEST,
      typeCode: 'ANNUAL',
      submittedAt: null,
      approvedAt: null,
      rejectedAt: null,
      cancelledAt: null,
      history: [],
    }),
    ...handlers,
  });
}

describe('leave page helpers', () => {
  it.each([
    ['/leaves', 'requests'],
    ['/leaves/', 'requests'],
    ['/leaves/balances', 'balances'],
    ['/leaves/types', 'types'],
  ])('%s shows the %s tab', (path, tab) => {
    expect(leaveTabOf(path)).toBe(tab);
  });

  it.each([
    ['?status=PENDING', 'PENDING'],
    ['?status=APPROVED', undefined],
    ['?status=pending', undefined],
    ['', undefined],
  ])('the address %s starts with the status %s', (query, status) => {
    expect(initialRequestFilters(new URLSearchParams(query), 'e-9')).toEqual({ employeeId: 'e-9', status, page: 1, pageSize: 20 });
  });
});

// The requests panel's own calls (the overview above it asks for pages of one and five).
function panelCalls(backend: ReturnType<typeof signedIn>) {
  return backend.calls('list_leave_requests').filter((call) => (call as { pageSize?: number }).pageSize === 20);
}

describe('leave page', () => {
  it('a reader without "leave.manage_types" sees two tabs and the denied notice on the types address', async () => {
    const backend = signedIn(['leave.read'], {});
    render(<App initialPath="/leaves/types" />);
    const tabs = await screen.findByRole('navigation', { name: 'Congés & droits' }, FIRST_LOAD);
    expect(within(tabs).getAllByRole('link').map((link) => link.textContent)).toEqual(['Demandes de congé', 'Soldes / Droits']);
    expect(await screen.findByText('Vous n’avez pas la permission d’effectuer cette opération.')).toBeInTheDocument();
    expect(backend.calls('list_leave_types')).toEqual([]);
    expect(screen.queryByRole('button', { name: 'Nouvelle demande' })).not.toBeInTheDocument();
  });

  it('"?status=PENDING" filters the list, "?status=APPROVED" does not; unset filters are left out', async () => {
    const backend = signedIn(ALL_RIGHTS);
    const { unmount } = render(<App initialPath="/leaves?status=PENDING" />);
    expect(await screen.findByRole('table', {}, FIRST_LOAD)).toBeInTheDocument();
    expect(panelCalls(backend)[0]).toStrictEqual({ userId: 'u-1', status: 'PENDING', page: 1, pageSize: 20 });
    const tabs = screen.getByRole('navigation', { name: 'Congés & droits' });
    expect(within(tabs).getByRole('link', { name: 'Demandes de congé' })).toHaveAttribute('aria-current', 'page');
    expect(within(tabs).getAllByRole('link')).toHaveLength(3);
    const row = screen.getByRole('row', { name: /Youssef Benali/ });
    expect(row).toHaveTextContent('12 h 00');
    expect(row).toHaveTextContent('En attente');
    unmount();
    backend.invoke.mockClear();
    render(<App initialPath="/leaves?status=APPROVED" />);
    expect(await screen.findByRole('table', {}, FIRST_LOAD)).toBeInTheDocument();
    expect(panelCalls(backend)[0]).toStrictEqual({ userId: 'u-1', page: 1, pageSize: 20 });
    await user.selectOptions(screen.getByRole('combobox', { name: 'Statut' }), 'Rejeté');
    await waitFor(() =>
      expect(backend.calls('list_leave_requests').at(-1)).toStrictEqual({ userId: 'u-1', status: 'REJECTED', page: 1, pageSize: 20 }),
    );
  });

  it('"?requestId=" opens the detail with its facts and an empty history', async () => {
    const backend = signedIn(ALL_RIGHTS);
    render(<App initialPath="/leaves?requestId=r-1" />);
    const dialog = await screen.findByRole('dialog', { name: 'Détail de la demande' }, FIRST_LOAD);
    expect(await within(dialog).findByText('Aucune transition enregistrée.')).toBeInTheDocument();
    expect(dialog).toHaveTextContent('Congé annuel · ANNUAL');
    expect(dialog).toHaveTextContent('Matin');
    expect(dialog).toHaveTextContent('—');
    expect(within(dialog).queryByText('Soumission')).not.toBeInTheDocument();
    expect(backend.calls('get_leave_request')[0]).toStrictEqual({ userId: 'u-1', requestId: 'r-1' });
  });

  it('a new request: an end before the start marks the end and sends nothing; a valid one is sent and closes', async () => {
    const backend = signedIn(ALL_RIGHTS, { create_leave_request: () => 'r-2' });
    render(<App initialPath="/leaves" />);
    await user.click(await screen.findByRole('button', { name: 'Nouvelle demande' }, FIRST_LOAD));
    const dialog = screen.getByRole('dialog', { name: 'Nouvelle demande' });
    await waitFor(() => expect(within(dialog).getByRole('combobox', { name: 'Employé' })).toBeEnabled());
    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Employé' }), 'e-1');
    await waitFor(() => expect(within(dialog).getByRole('combobox', { name: 'Type de congé' })).toBeEnabled());
    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Type de congé' }), 'lt-annual');
    await user.type(within(dialog).getByLabelText('Date de début'), '2025-06-17');
    await user.type(within(dialog).getByLabelText('Date de fin'), '2025-06-16');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Vérifiez les champs obligatoires');
    expect(within(dialog).getByLabelText('Date de fin')).toHaveAttribute('aria-invalid', 'true');
    expect(within(dialog).getByLabelText('Date de début')).not.toHaveAttribute('aria-invalid');
    expect(backend.calls('create_leave_request')).toEqual([]);
    await user.clear(within(dialog).getByLabelText('Date de fin'));
    await user.type(within(dialog).getByLabelText('Date de fin'), '2025-06-18');
    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Période de fin' }), 'Matin');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Nouvelle demande' })).not.toBeInTheDocument());
    expect(backend.calls('create_leave_request')[0]).toStrictEqual({
      userId: 'u-1',
      input: {
        employeeId: 'e-1',
        leaveTypeId: 'lt-annual',
        startDate: '2025-06-17',
        endDate: '2025-06-18',
        startPeriod: 'FULL',
        endPeriod: 'AM',
        reason: '',
      },
    });
    expect(await screen.findByText('Modification enregistrée.')).toBeInTheDocument();
  });

  it('a period without working time shows its message; a changed form asks before closing', async () => {
    signedIn(ALL_RIGHTS, {
      create_leave_request: () => {
        throw 'LEAVE_NO_WORKING_TIME';
      },
    });
    render(<App initialPath="/leaves" />);
    await user.click(await screen.findByRole('button', { name: 'Nouvelle demande' }, FIRST_LOAD));
    const dialog = screen.getByRole('dialog', { name: 'Nouvelle demande' });
    await waitFor(() => expect(within(dialog).getByRole('combobox', { name: 'Type de congé' })).toBeEnabled());
    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Employé' }), 'e-1');
    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Type de congé' }), 'lt-annual');
    await user.type(within(dialog).getByLabelText('Date de début'), '2025-06-22');
    await user.type(within(dialog).getByLabelText('Date de fin'), '2025-06-22');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(
      await within(dialog).findByText('Aucun temps de travail prévu pour cette période. Vérifiez les dates et le planning de l’employé.'),
    ).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Fermer' }));
    expect(screen.getByRole('dialog', { name: 'Modifications non enregistrées' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Quitter' }));
    expect(screen.queryByRole('dialog', { name: 'Nouvelle demande' })).not.toBeInTheDocument();
  });

  it('types: cards show code and state; a new type is sent trimmed without "active"; an edit sends no code', async () => {
    const backend = signedIn(ALL_RIGHTS, {
      list_leave_types: () => [ANNUAL, { ...ANNUAL, id: 'lt-old', code: 'OLD', nameFr: 'Ancien', active: false, description: null }],
      create_leave_type: (args) => {
        if ((args.input as { code: string }).code === 'ANNUAL') throw 'LEAVE_TYPE_CODE_EXISTS';
        return 'lt-new';
      },
      update_leave_type: () => null,
    });
    render(<App initialPath="/leaves/types" />);
    expect(await screen.findByText('ANNUAL', {}, FIRST_LOAD)).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Congé annuel' }).closest('li')).toHaveTextContent('ANNUAL · Actif');
    expect(screen.getByRole('heading', { name: 'Ancien' }).closest('li')).toHaveTextContent('OLD · Inactif');
    expect(backend.calls('list_leave_types')[0]).toStrictEqual({ userId: 'u-1', includeInactive: true });

    await user.click(screen.getByRole('button', { name: 'Nouveau type' }));
    let dialog = screen.getByRole('dialog', { name: 'Nouveau type' });
    expect(within(dialog).queryByLabelText('Actif')).not.toBeInTheDocument();
    await user.type(within(dialog).getByLabelText('Code'), 'ANNUAL');
    await user.type(within(dialog).getByLabelText('Nom en français'), 'Annuel bis');
    await user.type(within(dialog).getByLabelText('Nom en arabe'), 'سنوية');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await within(dialog).findByText('Ce code de type de congé existe déjà. Choisissez un autre code.')).toBeInTheDocument();
    await user.clear(within(dialog).getByLabelText('Code'));
    await user.type(within(dialog).getByLabelText('Code'), ' cp ');
    await user.click(within(dialog).getByLabelText('Document requis'));
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Nouveau type' })).not.toBeInTheDocument());
    expect(backend.calls('create_leave_type').at(-1)).toStrictEqual({
      userId: 'u-1',
      input: {
        code: 'cp',
        nameFr: 'Annuel bis',
        nameAr: 'سنوية',
        description: '',
        color: '#2563eb',
        displayOrder: 0,
        requiresApproval: true,
        requiresDocument: true,
        deductsBalance: true,
        impactsAttendance: true,
        allowsHalfDay: true,
        allowsHourly: false,
      },
    });

    await user.click(await screen.findByRole('button', { name: 'Modifier · Ancien' }));
    dialog = screen.getByRole('dialog', { name: 'Modifier le type' });
    expect(dialog).toHaveTextContent('Code: OLD');
    await user.click(within(dialog).getByLabelText('Actif'));
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(backend.calls('update_leave_type')).toHaveLength(1));
    const update = backend.calls('update_leave_type')[0] as { leaveTypeId: string; input: Record<string, unknown> };
    expect(update.leaveTypeId).toBe('lt-old');
    expect(update.input).not.toHaveProperty('code');
    expect(update.input).toMatchObject({ active: true, nameFr: 'Ancien', description: '', color: '#11786f' });
  });

  it('a code of spaces only marks the field and sends nothing', async () => {
    const backend = signedIn(ALL_RIGHTS, { create_leave_type: () => 'x' });
    render(<App initialPath="/leaves/types" />);
    await user.click(await screen.findByRole('button', { name: 'Nouveau type' }, FIRST_LOAD));
    const dialog = screen.getByRole('dialog', { name: 'Nouveau type' });
    await user.type(within(dialog).getByLabelText('Code'), '   ');
    await user.type(within(dialog).getByLabelText('Nom en français'), 'x');
    await user.type(within(dialog).getByLabelText('Nom en arabe'), 'y');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await within(dialog).findByRole('alert')).toBeInTheDocument();
    expect(within(dialog).getByLabelText('Code')).toHaveAttribute('aria-invalid', 'true');
    expect(backend.calls('create_leave_type')).toEqual([]);
  });
});
