import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { IdentifierText } from '../../components/shared/Isolated';
import { PageHeader } from '../../layout/PageHeader';
import { useLatestCall } from '../../hooks/useLatestCall';
import { backupErrorCode } from '../../lib/errors';
import { useAuthStore } from '../../stores/authStore';
import { useBackupOperationStore } from '../../stores/backupOperationStore';
import { formatBackupNumber, formatBackupTimestamp, runBackupOperation } from './backupOperations';
import { getBackupHistory, type BackupHistoryEntry } from './backupService';

const KNOWN_EVENTS = [
  'BACKUP_CREATED',
  'BACKUP_VERIFIED',
  'BACKUP_FAILED',
  'RESTORE_INSPECTED',
  'RESTORE_STARTED',
  'RESTORE_COMPLETED',
  'RESTORE_FAILED',
  'RESTORE_ROLLBACK_COMPLETED',
];

const LRI = '\u2066';
const PDI = '\u2069';

const SECTION = 'rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card flex flex-col gap-3';

export default function BackupPage() {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const status = useBackupOperationStore((state) => state.status);
  const inspection = useBackupOperationStore((state) => state.inspection);
  const message = useBackupOperationStore((state) => state.message);
  const error = useBackupOperationStore((state) => state.error);
  const [history, setHistory] = useState<BackupHistoryEntry[]>([]);
  const [confirming, setConfirming] = useState(false);
  const begin = useLatestCall();
  const busy = status !== 'IDLE';

  // The history loads when the page opens, whenever the status returns to "IDLE" and when the
  // signed-in user changes; never while an operation holds the backend.
  useEffect(() => {
    if (!userId || status !== 'IDLE') return;
    const isLatest = begin();
    getBackupHistory().then(
      (entries) => {
        if (isLatest()) setHistory(Array.isArray(entries) ? entries : []);
      },
      (failure: unknown) => {
        if (isLatest()) useBackupOperationStore.getState().set({ error: backupErrorCode(failure) });
      },
    );
  }, [userId, status, begin]);

  const closeConfirm = useCallback(() => setConfirming(false), []);
  const start = (operation: 'create' | 'inspect' | 'restore') => void runBackupOperation(operation, closeConfirm);

  const lastCreated = history.find((entry) => entry.action === 'BACKUP_CREATED');
  const manifest = inspection?.manifest;
  const schema = manifest?.schema_migrations[manifest.schema_migrations.length - 1] ?? '';
  const confirmMessage = manifest
    ? `${t('backup.confirm')} · ${t('admin.restoreTarget', {
        company: manifest.company,
        date: `${LRI}${formatBackupTimestamp(manifest.created_at, language)}${PDI}`,
        version: manifest.app_version,
        interpolation: { escapeValue: false },
      })}`
    : t('backup.confirm');

  return (
    <div className="flex flex-col gap-5">
      <PageHeader title={t('backup.title')} description={t('backup.sensitive')} />
      {error && (
        <p role="alert" className="text-danger">
          {t(`backup.errors.${error}`)}
        </p>
      )}
      {message && (
        <p role="status" className="text-success">
          {t(`backup.${message}`)}
        </p>
      )}

      <section aria-labelledby="backup-full" className={SECTION}>
        <h2 id="backup-full" className="text-lg font-semibold">
          {t('backup.full')}
        </h2>
        <p>{t('backup.included')}</p>
        <p className="text-muted">{t('backup.excluded')}</p>
        <p>
          {t('backup.last')}
          {': '}
          {lastCreated ? (
            <bdi>{formatBackupTimestamp(lastCreated.createdAt, language)}</bdi>
          ) : (
            t('backup.none')
          )}
        </p>
        <div>
          <Button disabled={busy} onClick={() => start('create')}>
            {t('backup.create')}
          </Button>
        </div>
      </section>

      <section aria-labelledby="backup-restore" className={SECTION}>
        <h2 id="backup-restore" className="text-lg font-semibold">
          {t('backup.restore')}
        </h2>
        <p className="text-muted">{t('backup.restorePolicy')}</p>
        <div>
          <Button variant="secondary" disabled={busy} onClick={() => start('inspect')}>
            {t('backup.choose')}
          </Button>
        </div>
        {inspection && manifest && (
          <dl className="grid grid-cols-[max-content_1fr] gap-x-6 gap-y-1" data-testid="backup-facts">
            <dt className="text-muted">{t('backup.company')}</dt>
            <dd>
              <bdi dir="auto">{manifest.company}</bdi>
            </dd>
            <dt className="text-muted">{t('backup.date')}</dt>
            <dd>
              <bdi>{formatBackupTimestamp(manifest.created_at, language)}</bdi>
            </dd>
            <dt className="text-muted">{t('backup.version')}</dt>
            <dd>
              <IdentifierText value={`${manifest.backup_version} / ${manifest.app_version}`} />
            </dd>
            <dt className="text-muted">{t('backup.schema')}</dt>
            <dd>
              <IdentifierText value={schema} />
            </dd>
            <dt className="text-muted">{t('backup.size')}</dt>
            <dd>
              <bdi dir="ltr">{formatBackupNumber(manifest.total_bytes, language)}</bdi> {t('backup.bytes')}
            </dd>
            <dt className="text-muted">{t('backup.files')}</dt>
            <dd>
              <IdentifierText value={formatBackupNumber(manifest.total_files, language)} />
            </dd>
            <dt className="text-muted">{t('backup.compatibility')}</dt>
            <dd>{t(`backup.${inspection.compatibility}`)}</dd>
            <dt className="text-muted">{t('backup.integrity')}</dt>
            <dd>{t('backup.verified')}</dd>
          </dl>
        )}
        <div>
          <Button variant="danger" disabled={busy || !inspection} onClick={() => setConfirming(true)}>
            {t('backup.restore')}
          </Button>
        </div>
      </section>

      <section aria-labelledby="backup-history" className={SECTION}>
        <h2 id="backup-history" className="text-lg font-semibold">
          {t('backup.history')}
        </h2>
        <p className="text-muted">{t('backup.historyNote')}</p>
        <ul className="flex flex-col gap-1" data-testid="backup-history">
          {history.map((entry, index) => (
            <li key={`${entry.createdAt}-${entry.action}-${index}`}>
              {KNOWN_EVENTS.includes(entry.action) ? t(`backup.events.${entry.action}`) : t('backup.event')}{' '}
              {'— '}
              <bdi>{formatBackupTimestamp(entry.createdAt, language)}</bdi>
            </li>
          ))}
        </ul>
      </section>

      <ConfirmDialog
        isOpen={confirming}
        title={t('backup.confirmTitle')}
        message={confirmMessage}
        confirmText={t('backup.restore')}
        onConfirm={() => start('restore')}
        onCancel={closeConfirm}
      />
    </div>
  );
}
