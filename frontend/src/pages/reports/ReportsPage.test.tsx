import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { deferred, installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import type { ReportCatalog, ReportColumn, ReportDefinition, ReportExport, ReportPreview } from './reportsService';

const user = userEvent.setup({ delay: null });

const NOTE = {
  fr: 'Données enregistrées · département et poste actuels · durées en minutes.',
  ar: 'البيانات المسجلة · المدد بالدقائق.',
};

function column(key: string, fr: string, kind: ReportColumn['kind'] = 'text', total = false): ReportColumn {
  return { key, label: { fr, ar: fr }, kind, total };
}

function definition(code: string, category: ReportDefinition['category'], title: string, extra: Partial<ReportDefinition> = {}): ReportDefinition {
  return {
    code,
    category,
    titleKey: `reports.catalog.${code}.title`,
    descriptionKey: `reports.catalog.${code}.description`,
    title: { fr: title, ar: `${title} (ar)` },
    description: NOTE,
    permission: 'reports.view',
    filters: ['employeeId', 'departmentId', 'positionId', 'employeeStatus'],
    formats: ['csv', 'pdf'],
    columns: [column('matricule', 'Matricule'), column('employee', 'Salarié')],
    defaultSort: 'matricule',
    statuses: [],
    ...extra,
  };
}

const LATE = definition('late_arrivals', 'attendance', 'Retards', {
  filters: ['employeeId', 'departmentId', 'positionId', 'employeeStatus', 'dateFrom', 'dateTo', 'status'],
  statuses: ['PRESENT', 'LATE'],
  columns: [column('matricule', 'Matricule'), column('state', 'Statut'), column('late', 'Retard (min)', 'minutes', true)],
});
const BALANCES = definition('leave_balances', 'leave', 'Soldes de congés officiels', {
  filters: ['employeeId', 'departmentId', 'positionId', 'employeeStatus', 'year', 'leaveTypeId'],
});
const CATALOG: ReportCatalog = {
  reports: [definition('employees', 'personnel', 'Liste des salariés'), LATE, BALANCES],
  today: '2025-06-15',
  canExport: false,
  employees: [{ id: 'emp-1', label: 'EMP-00001 · Alaoui Sara' }],
  departments: [],
  positions: [],
  leaveTypes: [],
  periods: [],
};

function previewOf(def: ReportDefinition, rows: ReportPreview['rows'], extra: Partial<ReportPreview> = {}): ReportPreview {
  return {
    definition: def,
    filters: {},
    generatedAt: '2025-06-15T10:00:00+01:00',
    total: rows.length,
    totals: [],
    rows,
    page: 1,
    pageSize: 25,
    ...extra,
  };
}

function signedIn(handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => ['reports.view'],
    get_report_catalog: () => CATALOG,
    ...handlers,
  });
}

describe('reports page', () => {
  it('lists the categories and opens a card at page 1 by 25 with the default sort', async () => {
    const backend = signedIn({ preview_report: () => previewOf(CATALOG.reports[0], []) });
    render(<App initialPath="/reports" />);
    const group = await screen.findByRole('group', { name: 'Catégories de rapports' });
    expect(within(group).getAllByRole('button').map((button) => button.textContent)).toEqual([
      'Tous',
      'Personnel',
      'Pointage & absences',
      'Congés',
    ]);
    await user.click(within(group).getByRole('button', { name: 'Congés' }));
    expect(screen.queryByRole('button', { name: /Retards/ })).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /Soldes de congés officiels/ }));
    expect(await screen.findByRole('button', { name: 'Tous les rapports' })).toBeInTheDocument();
    await waitFor(() => expect(backend.calls('preview_report').length).toBeGreaterThan(0));
    expect(backend.calls('preview_report').at(-1)).toEqual({
      userId: 'u-1',
      request: {
        code: 'leave_balances',
        filters: { year: 2025 },
        page: 1,
        pageSize: 25,
        sort: 'matricule',
        descending: false,
        language: 'fr',
      },
    });
    // The default year counts as an applied filter.
    const applied = screen.getByRole('region', { name: 'Filtres appliqués' });
    expect(applied).toHaveTextContent('Année: 2025');
    expect(screen.getByText(/durées en heures\/minutes \(CSV : minutes\)/)).toBeInTheDocument();
  });

  it('shows minutes in hours, totals, and unknown states as unavailable', async () => {
    signedIn({
      preview_report: () =>
        previewOf(
          LATE,
          [
            { id: 'a', employeeId: 'emp-1', cells: ['EMP-00001', 'LATE', '75'] },
            { id: 'b', employeeId: null, cells: ['EMP-00002', 'WEIRD', '5'] },
          ],
          { totals: [{ key: 'late', value: '80' }] },
        ),
    });
    render(<App initialPath="/reports?report=late_arrivals" />);
    const table = await screen.findByRole('table');
    expect(within(table).getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual([
      'Matricule',
      'Statut',
      'Retard',
    ]);
    const rows = within(table).getAllByRole('row');
    expect(within(rows[1]).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['EMP-00001', 'En retard', '1 h 15']);
    expect(within(rows[2]).getAllByRole('cell')[1]).toHaveTextContent('Statut indisponible');
    expect(screen.getByText('1 h 20')).toBeInTheDocument();
    expect(screen.getByTestId('report-row-count')).toHaveTextContent('2 ligne(s)');
  });

  it('keeps a failed page inside the table and retries it', async () => {
    let failing = true;
    const backend = signedIn({
      preview_report: () => {
        if (failing) throw { code: 'VALIDATION' };
        return previewOf(LATE, [{ id: 'a', employeeId: null, cells: ['EMP-00001', 'LATE', '5'] }]);
      },
    });
    render(<App initialPath="/reports?report=late_arrivals&dateFrom=2025-01-01" />);
    expect(
      await screen.findByText('Vérifiez les filtres : dates complètes, ordonnées, et période de 10 ans maximum.'),
    ).toBeInTheDocument();
    expect(backend.calls('preview_report')[0]).toMatchObject({ request: { filters: { dateFrom: '2025-01-01' } } });
    const before = backend.calls('preview_report').length;
    failing = false;
    await user.click(screen.getByRole('button', { name: 'Réessayer' }));
    expect(await screen.findByRole('table')).toBeInTheDocument();
    expect(backend.calls('preview_report').length).toBeGreaterThan(before);
  });

  it('applies the form to the address, shows a loading table, and rebuilds at page 1', async () => {
    const pending = deferred<ReportPreview>();
    const backend = signedIn({
      preview_report: (args) =>
        (args.request as { filters: Record<string, unknown> }).filters.status ? pending.promise : previewOf(LATE, []),
    });
    render(<App initialPath="/reports?report=late_arrivals" />);
    await screen.findByText('Aucun résultat pour ces filtres.');
    await user.selectOptions(screen.getByLabelText('Statut du dossier'), 'LATE');
    await user.click(screen.getByRole('button', { name: 'Appliquer' }));
    await waitFor(() =>
      expect(backend.calls('preview_report').at(-1)).toMatchObject({ request: { filters: { status: 'LATE' }, page: 1 } }),
    );
    expect(screen.getByRole('status', { name: 'Chargement…' })).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'Filtres appliqués' })).toHaveTextContent('Statut du dossier: En retard');
    pending.resolve(previewOf(LATE, []));
  });

  it('names an unknown or forbidden report after the catalogue, and a failed catalogue in an alert', async () => {
    signedIn({});
    render(<App initialPath="/reports?report=absences" />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Ce rapport est inconnu ou inaccessible.');
    expect(screen.getByRole('group', { name: 'Catégories de rapports' })).toBeInTheDocument();
  });

  it('shows the database text when the catalogue fails', async () => {
    signedIn({ get_report_catalog: refuse({ code: 'SOMETHING' }) });
    render(<App initialPath="/reports" />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Impossible de charger les données. Réessayez.');
  });

  it('exports one action at a time, offers the last export and keeps it after a failed action', async () => {
    const pending = deferred<ReportExport>();
    let exports = 0;
    const backend = signedIn({
      get_report_catalog: () => ({ ...CATALOG, canExport: true }),
      preview_report: () => previewOf(CATALOG.reports[0], [{ id: 'a', employeeId: null, cells: ['EMP-00001', 'Sara'] }]),
      generate_report_export: (args) => {
        exports += 1;
        if (exports === 1) return pending.promise;
        if ((args as { format: string }).format === 'pdf') {
          return { id: 'x-2', filename: 'employees-2025-06-15-x-2.pdf', format: 'pdf', rowCount: 1, byteCount: 900 };
        }
        throw { code: 'EXPORT_LIMIT' };
      },
      open_report_export: () => null,
      save_report_export: (() => {
        let answers = [true, false];
        return () => {
          const [first, ...rest] = answers;
          answers = rest;
          return first;
        };
      })(),
    });
    render(<App initialPath="/reports?report=employees" />);
    const csv = await screen.findByRole('button', { name: 'Exporter CSV (Excel)' });
    await user.click(csv);
    expect(screen.getByTestId('report-busy')).toHaveTextContent('Préparation de l’export…');
    expect(csv).toBeDisabled();
    await user.click(csv);
    expect(backend.calls('generate_report_export')).toHaveLength(1);
    expect(backend.calls('generate_report_export')[0]).toMatchObject({ format: 'csv', request: { code: 'employees', page: 1 } });
    pending.resolve({ id: 'x-1', filename: 'employees-2025-06-15-x-1.csv', format: 'csv', rowCount: 3, byteCount: 120 });

    const panel = await screen.findByTestId('report-export-panel');
    expect(panel).toHaveTextContent('employees-2025-06-15-x-1.csv');
    expect(panel).toHaveTextContent('Export prêt : 3 ligne(s).');
    expect(within(panel).queryByText(/choisissez Imprimer/)).not.toBeInTheDocument();
    await user.click(within(panel).getByRole('button', { name: 'Ouvrir le fichier' }));
    await waitFor(() => expect(backend.calls('open_report_export')).toEqual([{ userId: 'u-1', exportId: 'x-1' }]));
    await user.click(within(panel).getByRole('button', { name: 'Enregistrer sous…' }));
    expect(await screen.findByTestId('report-status')).toHaveTextContent('Fichier enregistré.');
    await user.click(within(panel).getByRole('button', { name: 'Enregistrer sous…' }));
    await waitFor(() => expect(screen.getByTestId('report-status')).toHaveTextContent('Enregistrement annulé.'));

    await user.click(screen.getByRole('button', { name: 'Exporter PDF' }));
    const pdfPanel = await screen.findByText('employees-2025-06-15-x-2.pdf');
    expect(pdfPanel).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Ouvrir / imprimer le PDF' })).toBeInTheDocument();
    expect(screen.getByText('Dans le lecteur PDF, choisissez Imprimer. Le rapport conserve sa mise en page.')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Exporter CSV (Excel)' }));
    expect(await screen.findByTestId('report-action-error')).toHaveTextContent(
      'L’export dépasse 10 000 lignes. Réduisez la période ou ajoutez un filtre.',
    );
    expect(screen.getByTestId('report-export-panel')).toHaveTextContent('employees-2025-06-15-x-2.pdf');
  });

  it('offers no export without the export right', async () => {
    signedIn({ preview_report: () => previewOf(CATALOG.reports[0], []) });
    render(<App initialPath="/reports?report=employees" />);
    await screen.findByTestId('report-row-count');
    expect(screen.queryByRole('button', { name: 'Exporter CSV (Excel)' })).not.toBeInTheDocument();
  });
});
