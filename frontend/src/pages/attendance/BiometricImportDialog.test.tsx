import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { deferred, installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';

const user = userEvent.setup({ delay: null });
const FIRST_LOAD = { timeout: 15_000 };
const DAY = {
  items: [],
  stats: { total_employees: 0, present_count: 0, late_count: 0, absent_count: 0, rest_or_leave_count: 0, attendance_rate: 100 },
};
const CLOCK_FILE = ['Matricule;Date;Heure;Type', 'EMP-00001;2025-06-16;08:00;0', '', 'EMP-00001;2025-06-16;17:00;1', 'EMP-9,2025-06-16'].join('\r\n');

function signedIn(permissions: string[], handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    list_departments: () => ({ items: [], total: 0, page: 1, pageSize: 100 }),
    get_daily_attendance: () => DAY,
    'plugin:dialog|open': () => 'C:\\exports\\pointeuse.csv',
    read_biometric_import_file: () => CLOCK_FILE,
    ...handlers,
  });
}

async function openDialog() {
  render(<App initialPath="/attendance?date=2025-06-16" />);
  await user.click(await screen.findByRole('button', { name: 'Importer Fichier' }, FIRST_LOAD));
  return screen.getByRole('dialog', { name: 'Importer Fichier Pointeuse / CSV' });
}

describe('clock file import dialog', () => {
  it('reads the chosen file, previews its rows, sends them all and reloads the day', async () => {
    const backend = signedIn(['attendance.view', 'attendance.import'], {
      import_biometric_events: () => ({ imported_count: 2, skipped_count: 0, errors: [] }),
    });
    const dialog = await openDialog();
    expect(within(dialog).getByRole('button', { name: 'Importer (0)' })).toBeDisabled();
    await user.click(within(dialog).getByRole('button', { name: 'Fichier CSV / TXT de la pointeuse' }));

    expect(await within(dialog).findByText('Aperçu des données (2 lignes)')).toBeInTheDocument();
    expect(within(dialog).getByText('pointeuse.csv')).toBeInTheDocument();
    const open = backend.calls('plugin:dialog|open')[0] as { options: Record<string, unknown> };
    expect(open.options).toMatchObject({
      multiple: false,
      directory: false,
      filters: [{ name: 'Fichier CSV / TXT de la pointeuse', extensions: ['csv', 'txt', 'dat'] }],
    });
    expect(backend.calls('read_biometric_import_file')).toEqual([{ userId: 'u-1', path: 'C:\\exports\\pointeuse.csv' }]);
    const preview = within(dialog).getByRole('region', { name: 'Aperçu des données (2 lignes)' });
    expect(preview.querySelectorAll('[data-direction="in"]')).toHaveLength(1);
    expect(preview.querySelectorAll('[data-direction="out"]')).toHaveLength(1);

    const loadsBefore = backend.calls('get_daily_attendance').length;
    await user.click(within(dialog).getByRole('button', { name: 'Importer (2)' }));
    expect(await within(dialog).findByText('2 pointages importés avec succès !')).toBeInTheDocument();
    expect(backend.calls('import_biometric_events')).toEqual([
      {
        userId: 'u-1',
        rows: [
          { matricule: 'EMP-00001', date: '2025-06-16', time: '08:00', event_type: '0' },
          { matricule: 'EMP-00001', date: '2025-06-16', time: '17:00', event_type: '1' },
        ],
      },
    ]);
    await waitFor(() => expect(backend.calls('get_daily_attendance').length).toBe(loadsBefore + 1));
    expect(within(dialog).queryByText(/lignes ignorées/)).not.toBeInTheDocument();

    // The rows are imported: the same punches cannot be sent again until another file is read.
    expect(within(dialog).getByRole('button', { name: 'Importer (2)' })).toBeDisabled();
    await user.click(within(dialog).getByRole('button', { name: 'Importer (2)' }));
    expect(backend.calls('import_biometric_events')).toHaveLength(1);
    await user.click(within(dialog).getByRole('button', { name: 'Fichier CSV / TXT de la pointeuse' }));
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Importer (2)' })).toBeEnabled());
    expect(within(dialog).queryByText('2 pointages importés avec succès !')).not.toBeInTheDocument();
  });

  it('lists five of seven refused rows, keeps everything over a close and a cancelled choice', async () => {
    const errors = Array.from({ length: 7 }, (_, index) => `Ligne ${index + 1}: type invalide`);
    const backend = signedIn(['attendance.view', 'attendance.import'], {
      import_biometric_events: () => ({ imported_count: 0, skipped_count: 7, errors }),
    });
    let dialog = await openDialog();
    await user.click(within(dialog).getByRole('button', { name: 'Fichier CSV / TXT de la pointeuse' }));
    await screen.findByRole('combobox', { name: 'Tous statuts' });
    const loadsBefore = backend.calls('get_daily_attendance').length;
    await user.click(await within(dialog).findByRole('button', { name: 'Importer (2)' }));
    const outcome = await within(dialog).findByRole('status');
    expect(outcome).toHaveTextContent('0 pointages importés avec succès !');
    expect(outcome).toHaveTextContent('⚠️ 7 lignes ignorées.');
    expect(within(outcome).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      '• Ligne 1: type invalide',
      '• Ligne 2: type invalide',
      '• Ligne 3: type invalide',
      '• Ligne 4: type invalide',
      '• Ligne 5: type invalide',
      '... et 2 autres erreurs.',
    ]);
    // Nothing imported: the day is not reloaded.
    expect(backend.calls('get_daily_attendance')).toHaveLength(loadsBefore);

    await user.click(within(dialog).getAllByRole('button', { name: 'Fermer' }).at(-1)!);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Importer Fichier' }));
    dialog = screen.getByRole('dialog', { name: 'Importer Fichier Pointeuse / CSV' });
    expect(within(dialog).getByText('⚠️ 7 lignes ignorées.')).toBeInTheDocument();

    backend.invoke.mockImplementationOnce(async () => null);
    await user.click(within(dialog).getByRole('button', { name: 'Fichier CSV / TXT de la pointeuse' }));
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Fichier CSV / TXT de la pointeuse' })).toBeEnabled());
    expect(within(dialog).getByText('Aperçu des données (2 lignes)')).toBeInTheDocument();
    expect(within(dialog).getByText('⚠️ 7 lignes ignorées.')).toBeInTheDocument();
  });

  it.each([
    ['a file without a valid row', { read_biometric_import_file: () => 'a,b\n\n  \nc;d' }, 'Aucune ligne valide trouvée dans le fichier CSV.'],
    ['a file over the limit', { read_biometric_import_file: refuse('FILE_TOO_LARGE') }, 'Le fichier dépasse la limite de lecture native de 16 Mo.'],
    ['a missing file', { read_biometric_import_file: refuse({ code: 'FILE_NOT_FOUND' }) }, 'Le fichier est introuvable.'],
    ['a refused import', { import_biometric_events: refuse('Accès non autorisé.') }, 'Accès non autorisé.'],
  ])('shows %s', async (_name, handlers, message) => {
    signedIn(['attendance.view', 'attendance.import'], handlers as Record<string, Handler>);
    const dialog = await openDialog();
    await user.click(within(dialog).getByRole('button', { name: 'Fichier CSV / TXT de la pointeuse' }));
    const importButton = await within(dialog).findByRole('button', { name: /^Importer \(\d+\)$/ });
    if (!importButton.hasAttribute('disabled')) await user.click(importButton);
    expect(await within(dialog).findByText(message)).toBeInTheDocument();
  });

  it('is busy while importing', async () => {
    const answer = deferred<unknown>();
    signedIn(['attendance.view', 'attendance.import'], { import_biometric_events: () => answer.promise });
    const dialog = await openDialog();
    await user.click(within(dialog).getByRole('button', { name: 'Fichier CSV / TXT de la pointeuse' }));
    await user.click(await within(dialog).findByRole('button', { name: 'Importer (2)' }));
    expect(within(dialog).getByRole('button', { name: 'Import en cours...' })).toBeDisabled();
    expect(within(dialog).getAllByRole('button', { name: 'Fermer' }).every((button) => button.hasAttribute('disabled'))).toBe(true);
    answer.resolve({ imported_count: 0, skipped_count: 0, errors: [] });
    await waitFor(() => expect(within(dialog).getAllByRole('button', { name: 'Fermer' }).at(-1)).toBeEnabled());
    // Sent once: the rows stay read but are not offered again.
    expect(within(dialog).getByRole('button', { name: 'Importer (2)' })).toBeDisabled();
  });

  it('offers the rows again after a refused import', async () => {
    let refused = true;
    const backend = signedIn(['attendance.view', 'attendance.import'], {
      import_biometric_events: () => {
        if (refused) throw 'Accès non autorisé.';
        return { imported_count: 2, skipped_count: 0, errors: [] };
      },
    });
    const dialog = await openDialog();
    await user.click(within(dialog).getByRole('button', { name: 'Fichier CSV / TXT de la pointeuse' }));
    await user.click(await within(dialog).findByRole('button', { name: 'Importer (2)' }));
    expect(await within(dialog).findByText('Accès non autorisé.')).toBeInTheDocument();
    refused = false;
    await user.click(within(dialog).getByRole('button', { name: 'Importer (2)' }));
    expect(await within(dialog).findByText('2 pointages importés avec succès !')).toBeInTheDocument();
    expect(backend.calls('import_biometric_events')).toHaveLength(2);
  });

  it('hides the import button without the import right', async () => {
    signedIn(['attendance.view'], {});
    render(<App initialPath="/attendance?date=2025-06-16" />);
    expect(await screen.findByRole('link', { name: 'Plannings' }, FIRST_LOAD)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Importer Fichier' })).not.toBeInTheDocument();
  });
});
