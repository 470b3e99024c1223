import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { deferred, installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { useAuthStore } from '../../stores/authStore';
import { useBackupOperationStore, type BackupInspection } from '../../stores/backupOperationStore';
import { formatBackupTimestamp, runBackupOperation } from './backupOperations';

const user = userEvent.setup({ delay: null });

const INSPECTION: BackupInspection = {
  token: '6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b',
  manifest: {
    backup_version: 1,
    product_id: 'tavrel-orvanta',
    backup_id: '0b7e8c2a-1111-4222-8333-944455556666',
    created_at: '2026-03-14T09:26:53+00:00',
    app_version: '1.0.0',
    schema_migrations: ['0001_initial', '0022_reports'],
    company: 'Société Atlas',
    backup_type: 'FULL',
    platform: 'windows',
    total_files: 4,
    total_bytes: 1234567,
  },
  compatibility: 'CURRENT',
  integrity: 'PASS',
};

function signedIn(handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => ['backup.manage'],
    get_backup_history: () => [],
    ...handlers,
  });
}

function resetStore() {
  useBackupOperationStore.setState({ status: 'IDLE', inspection: null, message: null, error: null });
}

beforeEach(resetStore);
afterEach(resetStore);

describe('backup runner', () => {
  it('reads the live status and runs one operation at a time', async () => {
    const answer = deferred<null>();
    const backend = signedIn({ create_backup: () => answer.promise });
    useAuthStore.setState({ user: sessionUser(), sessionId: 's-1' });
    const first = runBackupOperation('create');
    const second = runBackupOperation('inspect');
    expect(useBackupOperationStore.getState().status).toBe('CREATING');
    answer.resolve(null);
    await Promise.all([first, second]);
    expect(backend.calls('create_backup')).toEqual([{ userId: 'u-1' }]);
    expect(backend.calls('inspect_backup')).toEqual([]);
    expect(useBackupOperationStore.getState()).toMatchObject({ status: 'IDLE', message: null, error: null });
  });

  it('does nothing when nobody is signed in', async () => {
    const backend = signedIn({});
    await runBackupOperation('create');
    expect(backend.calls('create_backup')).toEqual([]);
  });

  it('normalises failures and drops the inspection of a failed restore', async () => {
    signedIn({ restore_backup: refuse({ code: 'BACKUP_BUSY' }) });
    useAuthStore.setState({ user: sessionUser(), sessionId: 's-1' });
    useBackupOperationStore.setState({ inspection: INSPECTION });
    await runBackupOperation('restore');
    expect(useBackupOperationStore.getState()).toMatchObject({ status: 'IDLE', inspection: null, error: 'STORAGE' });
  });
});

// The test runner's process: its TZ decides the computer's zone.
const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;

describe('backup timestamps', () => {
  const zone = env.TZ;
  afterEach(() => {
    env.TZ = zone;
  });

  it('reads SQLite times as UTC and shows them in the computer zone', () => {
    env.TZ = 'Pacific/Kiritimati';
    expect(formatBackupTimestamp('2026-03-01 08:00:00', 'fr')).toBe(
      new Date(Date.UTC(2026, 2, 1, 8)).toLocaleString('fr'),
    );
    expect(formatBackupTimestamp('2026-03-01 08:00:00', 'fr')).toContain('22:00');
    // A text with "T" is read unchanged.
    expect(formatBackupTimestamp('2026-03-01T08:00:00+01:00', 'fr')).toContain('21:00');
    // Arabic keeps Latin digits.
    expect(formatBackupTimestamp('2026-03-01 08:00:00', 'ar')).toMatch(/10:00/);
    expect(formatBackupTimestamp('2026-03-01 08:00:00', 'ar')).not.toMatch(/[\u0660-\u0669]/);
  });
});

describe('backup overlay', () => {
  it('covers the sign-in screen too', async () => {
    installBackend({ restore_session: () => null, check_app_initialized: () => true });
    useBackupOperationStore.setState({ status: 'RESTART_REQUIRED' });
    render(<App initialPath="/" />);
    expect(await screen.findByRole('dialog', { name: 'Redémarrage requis' })).toBeInTheDocument();
  });
});

describe('backup page', () => {
  it('creates a backup, then shows the note and the last backup from the reloaded history', async () => {
    const answer = deferred<unknown>();
    let history: unknown[] = [];
    const backend = signedIn({
      get_backup_history: () => history,
      create_backup: () => answer.promise,
    });
    render(<App initialPath="/backup" />);
    expect(await screen.findByText(/Aucune/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Restaurer' })).toBeDisabled();
    await waitFor(() => expect(backend.calls('get_backup_history').length).toBeGreaterThan(0));
    const opened = backend.calls('get_backup_history').length;

    await user.click(screen.getByRole('button', { name: 'Créer une sauvegarde complète' }));
    const overlay = await screen.findByRole('dialog', { name: 'Création et vérification de la sauvegarde' });
    expect(backend.calls('get_backup_history')).toHaveLength(opened);
    expect(within(overlay).queryByRole('button')).toBeNull();
    expect(overlay.textContent).not.toMatch(/%/);
    history = [
      { action: 'BACKUP_CREATED', createdAt: '2026-03-01 08:00:00', operationId: 'b-1' },
      { action: 'BACKUP_VERIFIED', createdAt: '2026-03-01 08:00:00', operationId: 'b-1' },
      { action: 'SOMETHING_NEW', createdAt: '2026-03-01 07:00:00', operationId: null },
    ];
    await act(async () => answer.resolve(INSPECTION.manifest));
    expect(await screen.findByText('Sauvegarde créée et vérifiée.')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(backend.calls('get_backup_history').length).toBeGreaterThan(opened));
    const list = await screen.findByTestId('backup-history');
    await waitFor(() => expect(within(list).getAllByRole('listitem')).toHaveLength(3));
    expect(within(list).getAllByRole('listitem')[2].textContent).toMatch(/^Opération de sauvegarde — /);
    expect(screen.queryByText(/Aucune/)).toBeNull();
  });

  it('shows every failure through its backup code, a cancelled save without any message', async () => {
    let failure: unknown = null;
    signedIn({
      create_backup: () => {
        if (failure) throw failure;
        return null;
      },
    });
    render(<App initialPath="/backup" />);
    const create = await screen.findByRole('button', { name: 'Créer une sauvegarde complète' });
    await user.click(create);
    await waitFor(() => expect(create).toBeEnabled());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('Sauvegarde créée et vérifiée.')).toBeNull();

    for (const [value, text] of [
      [{ code: 'MISSING_FILE' }, /Un document référencé est manquant/],
      [{ code: 'BACKUP_BUSY' }, /Échec du stockage/],
      ['plain text', /Échec du stockage/],
    ] as const) {
      failure = value;
      await user.click(create);
      expect(await screen.findByRole('alert')).toHaveTextContent(text);
    }
  });

  it('inspects, confirms and restores, then offers only the restart', async () => {
    const restored = deferred<unknown>();
    const backend = signedIn({
      inspect_backup: () => INSPECTION,
      restore_backup: () => restored.promise,
      restart_after_restore: refuse({ code: 'FORBIDDEN' }),
    });
    render(<App initialPath="/backup" />);
    await user.click(await screen.findByRole('button', { name: 'Choisir et vérifier une sauvegarde' }));
    const facts = await screen.findByTestId('backup-facts');
    expect(facts).toHaveTextContent('Compatible');
    expect(facts).toHaveTextContent('Vérifiée');
    expect(facts).toHaveTextContent('Société Atlas');
    expect(facts).toHaveTextContent('0022_reports');
    expect(facts).toHaveTextContent('1 / 1.0.0');

    await user.click(screen.getByRole('button', { name: 'Restaurer' }));
    const confirm = await screen.findByRole('dialog', { name: 'Remplacer les données actuelles ?' });
    expect(confirm).toHaveTextContent('Restaurer les données de Société Atlas');
    await user.click(within(confirm).getByRole('button', { name: 'Restaurer' }));
    expect(await screen.findByRole('dialog', { name: 'Restauration en cours' })).toBeInTheDocument();
    expect(backend.calls('restore_backup')).toEqual([{ userId: 'u-1', token: INSPECTION.token }]);
    const historyCalls = backend.calls('get_backup_history').length;

    await act(async () => restored.resolve({ operationId: 'o-1', restartRequired: true }));
    const overlay = await screen.findByRole('dialog', { name: 'Redémarrage requis' });
    expect(within(overlay).getAllByRole('button').map((button) => button.textContent)).toEqual(['Redémarrer Tavrel']);
    // No history call while the restart is pending.
    expect(backend.calls('get_backup_history')).toHaveLength(historyCalls);

    // The Tab key, with or without Shift, stays in the overlay.
    await user.tab();
    expect(within(overlay).getByRole('button')).toHaveFocus();
    await user.tab({ shift: true });
    expect(within(overlay).getByRole('button')).toHaveFocus();

    await user.click(within(overlay).getByRole('button', { name: 'Redémarrer Tavrel' }));
    expect(await within(overlay).findByRole('alert')).toHaveTextContent('Accès non autorisé.');
    expect(within(overlay).getByRole('button', { name: 'Redémarrer Tavrel' })).toBeInTheDocument();
    expect(backend.calls('restart_after_restore')).toEqual([{}]);
  });
});
