import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { deferred, installBackend, sessionUser, type Handler } from '../../test/fakeBackend';
import type { DashboardOverview } from './dashboardService';
import { settle } from '../../test/settle';

const user = userEvent.setup({ delay: null });

const SCOPE = {
  referenceDate: '2025-03-10',
  month: '2025-03',
  start: '2025-03-01',
  end: '2025-03-31',
  previousStart: '2025-02-01',
  previousEnd: '2025-02-28',
  departmentId: null,
  employeeStatus: null,
  timezone: 'Africa/Casablanca',
  deadlineDays: 30,
};

function fullOverview(overrides: Partial<DashboardOverview> = {}): DashboardOverview {
  return {
    scope: SCOPE,
    workforce: { data: { total: 9, active: 8, inactive: 1, hired: 2 }, error: null },
    attendance: {
      data: { present: 2, absent: 1, late: 1, onLeave: 0, rest: 1, unresolved: 1, withoutSummary: 2, recorded: 5 },
      error: null,
    },
    leave: { data: { current: 1, pending: 1, upcoming: 0, inPeriod: 1 }, error: null },
    absence: { data: {}, error: null },
    overtime: { data: 75, error: null },
    deadlines: {
      data: [
        {
          id: 'contract:c1',
          kind: 'contract',
          severity: 'CRITICAL',
          count: 1,
          entityId: 'c1',
          employeeName: 'Sara Alaoui',
          dueDate: '2025-03-09',
          actionRoute: '/contracts',
        },
      ],
      error: null,
    },
    alerts: [
      {
        id: 'leave',
        kind: 'leave',
        severity: 'WARNING',
        count: 1,
        entityId: null,
        employeeName: null,
        dueDate: '2025-03-10',
        actionRoute: '/leaves?status=PENDING',
      },
    ],
    departments: [
      { id: null, name: null, active: 2, total: 2 },
      { id: 'd1', name: 'Finance', active: 3, total: 4 },
    ],
    actions: ['/employees/new', '/attendance', '/leaves', '/absences'],
    ...overrides,
  };
}

function signedIn(overview: Handler, permissions = ['employees.view', 'reports.view']) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    get_dashboard_overview: overview,
  });
}

const lastFilters = (backend: ReturnType<typeof installBackend>) =>
  (backend.calls('get_dashboard_overview').at(-1) as { filters: unknown }).filters;

describe('dashboard page', () => {
  it('sends empty filters at first, shows the scope in its fields, and drops a cleared date', async () => {
    const backend = signedIn(() => fullOverview());
    render(<App initialPath="/" />);
    const date = await screen.findByLabelText('Date de référence');
    await waitFor(() => expect(date).toHaveValue('2025-03-10'));
    expect(lastFilters(backend)).toEqual({});
    expect(screen.getByLabelText('Mois analysé')).toHaveValue('2025-03');
    expect(backend.calls('get_dashboard_overview')[0]).toEqual({ userId: 'u-1', filters: {} });

    fireEvent.change(date, { target: { value: '2025-04-02' } });
    await waitFor(() => expect(lastFilters(backend)).toEqual({ referenceDate: '2025-04-02' }));
    fireEvent.change(screen.getByLabelText('Date de référence'), { target: { value: '' } });
    await waitFor(() => expect(lastFilters(backend)).toEqual({}));

    // The department list offers named departments only; the summary names the choices.
    const department = screen.getByLabelText('Département');
    expect(within(department).getAllByRole('option').map((option) => option.textContent)).toEqual(['Tous', 'Finance']);
    fireEvent.change(department, { target: { value: 'd1' } });
    fireEvent.change(screen.getByLabelText('Statut actuel des employés'), { target: { value: 'archived' } });
    await waitFor(() => expect(lastFilters(backend)).toEqual({ departmentId: 'd1', employeeStatus: 'archived' }));
    await waitFor(() => expect(document.querySelector('summary')).toHaveTextContent('Filtres · Finance · Archivé'));
  });

  it('shows the cards, the alert centre and the quick actions of an answer', async () => {
    signedIn(() => fullOverview());
    render(<App initialPath="/" />);
    const active = await screen.findByRole('link', { name: /^Employés actifs/ });
    expect(active).toHaveTextContent('8');
    expect(active).toHaveTextContent('1 non actifs');
    expect(screen.getByRole('link', { name: /^Présents/ })).toHaveAttribute('href', '/attendance?date=2025-03-10');
    expect(screen.getByRole('link', { name: /^Congés en attente(?! :)/ })).toHaveAttribute('href', '/leaves?status=PENDING');
    expect(screen.getByText('5 résumés · 2 sans résumé · 1 repos/fériés · 1 non résolus')).toBeInTheDocument();

    const centre = screen.getByRole('region', { name: 'Actions à traiter' });
    const lines = within(centre).getAllByRole('listitem');
    expect(lines).toHaveLength(2);
    expect(lines[0]).toHaveTextContent('Congés en attente : 1');
    expect(lines[0]).toHaveTextContent('À traiter');
    expect(lines[1]).toHaveTextContent('Échéance de contrat');
    expect(lines[1]).toHaveTextContent('Échu');
    expect(lines[1]).toHaveTextContent('Sara Alaoui');
    expect(within(centre).getByText('Liste affichée : 20 contrats au maximum.')).toBeInTheDocument();

    const actions = screen.getByRole('region', { name: 'Accès rapides' });
    expect(within(actions).getAllByRole('link').map((link) => link.textContent)).toEqual([
      'Ajouter un employé',
      'Pointage',
      'Congés',
      'Absences',
      'Rapports',
    ]);
    const modules = screen.getByRole('navigation', { name: 'Consulter les détails dans les modules' });
    expect(within(modules).getAllByRole('link').map((link) => link.getAttribute('href'))).toEqual([
      '/employees',
      '/attendance?date=2025-03-10',
      '/leaves',
      '/absences',
      '/contracts',
    ]);
  });

  it('follows only in-app alert routes and lists an id once', async () => {
    const foreign = { ...fullOverview().alerts[0], id: 'absence', kind: 'absence', actionRoute: 'https://example.org/' };
    signedIn(() => fullOverview({ alerts: [...fullOverview().alerts, foreign, { ...foreign, id: 'leave' }] }));
    render(<App initialPath="/" />);
    const centre = await screen.findByRole('region', { name: 'Actions à traiter' });
    const lines = within(centre).getAllByRole('listitem');
    expect(lines.map((line) => line.textContent?.split('À traiter')[0])).toEqual([
      'Congés en attente : 1',
      'Justificatifs attendus : 1',
      expect.stringContaining('Échéance de contrat'),
    ]);
    expect(within(lines[1]).queryByRole('link')).toBeNull();
  });

  it('keeps the other cards beside a failed section', async () => {
    signedIn(() =>
      fullOverview({ attendance: { data: null, error: 'QUERY_FAILED' }, alerts: [], deadlines: null, leave: null }),
    );
    render(<App initialPath="/" />);
    expect(await screen.findByRole('link', { name: /^Employés actifs/ })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('Cette section est indisponible. Vérifiez les filtres ou réessayez.');
    expect(screen.queryByRole('link', { name: /^Présents/ })).toBeNull();
    expect(screen.getByText('Certaines actions ne sont pas disponibles. Réessayez.')).toBeInTheDocument();
  });

  it('names a section without data as unavailable', async () => {
    signedIn(() => fullOverview({ workforce: { data: null, error: null } }));
    render(<App initialPath="/" />);
    expect(await screen.findByText('Employés actifs · Non disponible')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    [[], false],
    [['reports.view'], true],
  ])('without sections says so, with quick actions only for reports.view (%j)', async (permissions, reports) => {
    signedIn(
      () => ({ scope: SCOPE, overtime: null, deadlines: null, alerts: [], departments: [], actions: [] }),
      permissions,
    );
    render(<App initialPath="/" />);
    expect(await screen.findByText('Aucune section accessible avec vos permissions actuelles.')).toBeInTheDocument();
    expect(screen.getByText('Aucune alerte dans votre périmètre autorisé.')).toBeInTheDocument();
    if (reports) {
      await waitFor(() => expect(screen.getByRole('region', { name: 'Accès rapides' })).toHaveTextContent('Rapports'));
      expect(within(screen.getByRole('region', { name: 'Accès rapides' })).getAllByRole('link')).toHaveLength(1);
    } else {
      expect(screen.queryByRole('region', { name: 'Accès rapides' })).toBeNull();
    }
  });

  it('shows the error box for a failed call and loads again on retry', async () => {
    let calls = 0;
    signedIn(() => {
      calls += 1;
      if (calls <= 2) throw { code: 'DATABASE' };
      return fullOverview();
    });
    render(<App initialPath="/" />);
    const box = await screen.findByRole('alert');
    expect(box).toHaveTextContent('Cette section est indisponible.');
    await user.click(within(box).getByRole('button', { name: 'Réessayer' }));
    expect(await screen.findByRole('link', { name: /^Employés actifs/ })).toBeInTheDocument();
  });

  it('drops an answer that arrives after the filters changed', async () => {
    const first = deferred<DashboardOverview>();
    const backend = signedIn((args) =>
      (args.filters as { referenceDate?: string }).referenceDate ? fullOverview({ scope: { ...SCOPE, referenceDate: '2025-04-02' } }) : first.promise,
    );
    render(<App initialPath="/" />);
    expect(await screen.findByRole('status', { name: 'Chargement du tableau de bord' })).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Date de référence'), { target: { value: '2025-04-02' } });
    await waitFor(() => expect(lastFilters(backend)).toEqual({ referenceDate: '2025-04-02' }));
    expect(await screen.findByRole('link', { name: /^Employés actifs/ })).toBeInTheDocument();
    first.resolve(fullOverview({ workforce: { data: { total: 1, active: 1, inactive: 0, hired: 0 }, error: null } }));
    await settle();
    expect(screen.getByRole('link', { name: /^Employés actifs/ })).toHaveTextContent('8');
  });

  it('opens a card with the space bar once, and not with a modifier', async () => {
    signedIn(() => fullOverview());
    render(<App initialPath="/" />);
    const card = await screen.findByRole('link', { name: /^Employés actifs/ });
    fireEvent.keyDown(card, { key: ' ', shiftKey: true });
    expect(screen.getByRole('heading', { level: 1, name: 'Tableau de bord' })).toBeInTheDocument();
    fireEvent.keyDown(card, { key: ' ' });
    await waitFor(() => expect(screen.queryByRole('heading', { level: 1, name: 'Tableau de bord' })).toBeNull());
  });
});
