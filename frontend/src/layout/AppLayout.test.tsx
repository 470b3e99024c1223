import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import { App } from '../app/createApp';
import { installBackend, refuse, sessionUser, type Handler } from '../test/fakeBackend';
import { pageTitleKey, requiredPermission } from '../app/navigation';

function signedIn(permissions: string[] | Handler, extra: Record<string, Handler> = {}) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: typeof permissions === 'function' ? permissions : () => permissions,
    ...extra,
  });
}

async function sidebarLinks() {
  const nav = await screen.findByRole('navigation', { name: 'Navigation principale' });
  return nav;
}

describe('route table helpers', () => {
  it.each([
    { path: '/employees/new', permission: 'employees.create' },
    { path: '/employees/3/edit', permission: 'employees.edit' },
    { path: '/employees/3', permission: 'employees.view' },
    { path: '/leaves/types', permission: 'leave.read' },
    { path: '/documents', permission: 'documents.view' },
    { path: '/about', permission: undefined },
    { path: '/', permission: undefined },
    { path: '/constructor', permission: undefined },
  ])('$path needs $permission', ({ path, permission }) => {
    expect(requiredPermission(path)).toBe(permission);
  });

  it.each([
    { path: '/', key: 'navigation.dashboard' },
    { path: '/employees/12/edit', key: 'navigation.employees' },
    { path: '/attendance/timesheet', key: 'attendance.timesheetTitle' },
    { path: '/leaves/types', key: 'leave.types' },
    { path: '/nowhere', key: 'brand.subtitle' },
  ])('$path is titled $key', ({ path, key }) => {
    expect(pageTitleKey(path)).toBe(key);
  });
});

describe('AppLayout and the guard', () => {
  it('a holder of employees.view only sees the dashboard and Personnel › Employés', async () => {
    signedIn(['employees.view']);
    render(<App initialPath="/" />);
    const nav = await sidebarLinks();
    await waitFor(() => expect(within(nav).getByRole('link', { name: 'Employés' })).toBeInTheDocument());
    const names = within(nav)
      .getAllByRole('link')
      .map((link) => link.textContent);
    expect(names).toEqual(['Tableau de bord', 'Employés']);
    expect(within(nav).getByRole('heading', { name: 'Personnel' })).toBeInTheDocument();
    expect(within(nav).queryByText('Administration')).not.toBeInTheDocument();
    expect(screen.getByTestId('page-title')).toHaveTextContent('Tableau de bord');
    expect(await screen.findByText('Vue d’ensemble de votre activité RH')).toBeInTheDocument();
  });

  it.each([
    { name: 'a forbidden page', path: '/users', expected: 'Accès non autorisé.', title: 'Utilisateurs' },
    { name: 'creating an employee', path: '/employees/new', expected: 'Accès non autorisé.', title: 'Employés' },
    { name: 'editing an employee', path: '/employees/3/edit', expected: 'Accès non autorisé.', title: 'Employés' },
    { name: 'documents without documents.view', path: '/documents', expected: 'Accès non autorisé.', title: 'Personnel & présence' },
  ])('$name shows the access-denied card', async ({ path, expected, title }) => {
    signedIn(['employees.view']);
    render(<App initialPath={path} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(expected);
    expect(screen.getByTestId('page-title')).toHaveTextContent(title);
  });

  it('an employee profile path opens for a holder of employees.view', async () => {
    const backend = signedIn(['employees.view'], { get_employee: refuse('Employé non trouvé.') });
    render(<App initialPath="/employees/3" />);
    expect(await screen.findByRole('heading', { name: 'Employé introuvable' })).toBeInTheDocument();
    expect(backend.calls('get_employee')[0]).toEqual({ userId: 'u-1', id: '3' });
    expect(screen.getByRole('link', { name: 'Employés' })).toHaveAttribute('aria-current', 'page');
  });

  it('an unknown path is redirected to the dashboard', async () => {
    signedIn(['employees.view']);
    render(<App initialPath="/no/such/page" />);
    expect(await screen.findByText('Vue d’ensemble de votre activité RH')).toBeInTheDocument();
    expect(screen.getByTestId('page-title')).toHaveTextContent('Tableau de bord');
    expect(screen.getByRole('link', { name: 'Tableau de bord' })).toHaveAttribute('aria-current', 'page');
  });

  it('a refused permission load leaves only the dashboard and denies guarded pages', async () => {
    signedIn(refuse({ code: 'FORBIDDEN' }));
    render(<App initialPath="/employees" />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Accès non autorisé.');
    const nav = await sidebarLinks();
    expect(within(nav).getAllByRole('link').map((link) => link.textContent)).toEqual(['Tableau de bord']);
  });

  it('the about page shows what get_app_info answers, for every user', async () => {
    const backend = signedIn([], {
      get_app_info: () => ({ name: 'Tavrel Orvanta', version: '1.0.0', environment: 'Production' }),
    });
    render(<App initialPath="/about" />);
    expect(await screen.findByText('Production')).toBeInTheDocument();
    expect(screen.getByText('1.0.0')).toBeInTheDocument();
    expect(screen.getByText('Tavrel Orvanta', { selector: 'dd' })).toBeInTheDocument();
    expect(backend.calls('get_app_info')[0]).toEqual({});
  });

  it('the about page shows the generic error and retries', async () => {
    let fail = true;
    signedIn([], {
      get_app_info: () => {
        if (fail) throw { code: 'FORBIDDEN' };
        return { name: 'Tavrel Orvanta', version: '1.0.0', environment: 'Production' };
      },
    });
    render(<App initialPath="/about" />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Une erreur est survenue.');
    fail = false;
    screen.getByRole('button', { name: 'Réessayer' }).click();
    expect(await screen.findByText('Production')).toBeInTheDocument();
  });
});
