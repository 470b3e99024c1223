import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Archive, CircleCheck, FileText, FolderOpen } from 'lucide-react';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { useNotifications } from '../../components/NotificationProvider';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { AutoDirectionText } from '../../components/shared/Isolated';
import { ListTable, type Column } from '../../components/shared/ListTable';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { usePermissions } from '../../hooks/usePermissions';
import { formatTimestamp } from '../../lib/dateUtils';
import { openFileDialog } from '../../lib/dialogs';
import { errorMessageKey } from '../../lib/errors';
import { localeOf } from '../../lib/hrFormatting';
import { logWarning } from '../../lib/logWarning';
import {
  DOCUMENT_EXTENSIONS,
  documentService,
  fileNameOf,
  formatFileSize,
  titleFromFileName,
  type EmployeeDocument,
} from './documentService';

/** The categories of the add dialog: the stored value and its label key. */
export const DOCUMENT_CATEGORIES = [
  { value: 'CIN', labelKey: 'polish.docCin' },
  { value: 'CV', labelKey: 'polish.docCv' },
  { value: 'Diplôme', labelKey: 'polish.docDiploma' },
  { value: 'Contrat', labelKey: 'polish.docContract' },
  { value: 'Certificat', labelKey: 'polish.docMedical' },
  { value: 'RIB', labelKey: 'polish.docBank' },
  { value: 'Fiche anthropométrique', labelKey: 'polish.docRecord' },
  { value: 'Autre', labelKey: 'polish.docOther' },
] as const;

const INITIAL_CATEGORY = 'CIN';

export function DocumentsTab({ employeeId }: { employeeId: string }) {
  const { t, i18n } = useTranslation();
  const notify = useNotifications();
  const { hasPermission } = usePermissions();
  const canManage = hasPermission('documents.manage');
  const [documents, setDocuments] = useState<EmployeeDocument[]>([]);
  const [loading, setLoading] = useState(true);
  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  // Set at the first press, before the form is drawn disabled: a double click saves once.
  const pending = useRef(false);
  const [category, setCategory] = useState<string>(INITIAL_CATEGORY);
  const [name, setName] = useState('');
  const [filePath, setFilePath] = useState<string | null>(null);
  const [notes, setNotes] = useState('');
  const mounted = useRef(true);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const loaded = await documentService.listEmployeeDocuments(employeeId);
      if (mounted.current) setDocuments(Array.isArray(loaded) ? loaded : []);
    } catch (failure) {
      if (mounted.current) notify.error({ key: errorMessageKey(failure) });
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, [employeeId, notify]);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
    // Loaded when the tab opens and after a change made here, at no other time.
  }, [load]);

  const close = useCallback(() => setOpen(false), []);
  const dialog = useFormDialog(open, saving, close);

  // The documents being archived: a double click on the button archives once.
  const archiving = useRef(new Set<string>());
  const archive = async (id: string) => {
    if (archiving.current.has(id)) return;
    archiving.current.add(id);
    try {
      await documentService.archiveEmployeeDocument(id);
      notify.success({ key: 'documents.archivedSuccess' });
      void load();
    } catch (failure) {
      notify.error({ key: errorMessageKey(failure) });
    } finally {
      archiving.current.delete(id);
    }
  };

  const chooseFile = async () => {
    try {
      const answer = await openFileDialog({
        multiple: false,
        filters: [{ name: 'Documents', extensions: DOCUMENT_EXTENSIONS }],
      });
      if (typeof answer !== 'string') return;
      setFilePath(answer);
      setName((typed) => (typed === '' ? titleFromFileName(fileNameOf(answer)) : typed));
    } catch {
      logWarning('DATA_LOAD_FAILED');
    }
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (pending.current) return;
    const title = name.trim();
    if (!title) {
      notify.error({ key: 'documents.nameRequired' });
      return;
    }
    pending.current = true;
    setSaving(true);
    try {
      await documentService.createEmployeeDocument({
        employeeId,
        category,
        name: title,
        sourcePath: filePath,
        notes: notes.trim() || null,
      });
      notify.success({ key: 'documents.createdSuccess' });
      setOpen(false);
      setCategory(INITIAL_CATEGORY);
      setName('');
      setFilePath(null);
      setNotes('');
      void load();
    } catch (failure) {
      notify.error({ key: errorMessageKey(failure) });
    } finally {
      pending.current = false;
      if (mounted.current) setSaving(false);
    }
  };

  const columns: Column<EmployeeDocument>[] = [
    {
      key: 'name',
      label: t('documents.name'),
      render: (document) => (
        <span className="flex items-center gap-2 font-medium">
          <FileText aria-hidden="true" className="size-4 shrink-0 text-muted" />
          <AutoDirectionText>{document.name}</AutoDirectionText>
        </span>
      ),
    },
    {
      key: 'category',
      label: t('documents.category'),
      render: (document) => (
        <span className="rounded bg-inset px-2 py-0.5 text-[12px]">
          <AutoDirectionText>{document.category}</AutoDirectionText>
        </span>
      ),
    },
    {
      key: 'size',
      label: t('documents.size'),
      render: (document) => <span dir="ltr">{formatFileSize(document.fileSize)}</span>,
    },
    {
      key: 'date',
      label: t('documents.date'),
      render: (document) => formatTimestamp(document.createdAt, localeOf(i18n.language)),
    },
    {
      key: 'actions',
      label: t('common.actions'),
      align: 'end',
      actions: true,
      render: (document) =>
        canManage ? (
          <Button
            variant="icon"
            aria-label={t('common.archive')}
            title={t('common.archive')}
            onClick={() => void archive(document.id)}
          >
            <Archive aria-hidden="true" className="size-4" />
          </Button>
        ) : null,
    },
  ];

  return (
    <section className="flex flex-col gap-4">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h2 className="flex items-center gap-2 text-[17px] font-semibold">
            <FileText aria-hidden="true" className="size-5 text-primary" />
            {t('documents.title')}
          </h2>
          <p className="text-muted">{t('documents.subtitle')}</p>
        </div>
        {canManage && <Button onClick={() => setOpen(true)}>{t('documents.addDocument')}</Button>}
      </div>
      <ListTable
        rows={documents}
        columns={columns}
        rowKey={(document) => document.id}
        label={t('documents.title')}
        loading={loading}
        emptyTitle={t('documents.emptyTitle')}
        emptyDescription={t('documents.emptyDesc')}
      />
      {open && (
        <FormDialogFrame
          title={t('documents.addTitle')}
          icon={<FolderOpen aria-hidden="true" className="size-5 text-primary" />}
          busy={saving}
          onClose={close}
          dialogRef={dialog.ref}
          onKeyDown={dialog.onKeyDown}
        >
          <form className="flex flex-col gap-4" onSubmit={(event) => void save(event)}>
            <FormField label={t('documents.category')} required>
              <select
                className={inputClass}
                required
                disabled={saving}
                value={category}
                onChange={(event) => setCategory(event.target.value)}
              >
                {DOCUMENT_CATEGORIES.map((entry) => (
                  <option key={entry.value} value={entry.value}>
                    {t(entry.labelKey)}
                  </option>
                ))}
              </select>
            </FormField>
            <FormField label={t('documents.docName')} required>
              <input
                className={inputClass}
                required
                disabled={saving}
                value={name}
                placeholder={t('polish.docExample')}
                onChange={(event) => setName(event.target.value)}
              />
            </FormField>
            <div className="flex flex-col gap-1">
              <span className="text-[13px] font-medium text-text">{t('documents.file')}</span>
              <div className="flex flex-wrap items-center gap-3">
                <Button variant="secondary" disabled={saving} onClick={() => void chooseFile()}>
                  {t('documents.chooseFile')}
                </Button>
                {filePath ? (
                  <span data-testid="document-file" className="flex min-w-0 items-center gap-1 text-[13px]">
                    <CircleCheck aria-hidden="true" className="size-4 shrink-0 text-success" />
                    <AutoDirectionText className="truncate">{fileNameOf(filePath)}</AutoDirectionText>
                  </span>
                ) : (
                  <span className="text-[13px] text-muted">{t('documents.noFileSelected')}</span>
                )}
              </div>
            </div>
            <FormField label={t('documents.notes')}>
              <textarea
                className={`${inputClass} h-auto py-2`}
                rows={2}
                disabled={saving}
                value={notes}
                onChange={(event) => setNotes(event.target.value)}
              />
            </FormField>
            <div className="flex justify-end gap-2">
              <Button variant="secondary" disabled={saving} onClick={close}>
                {t('common.cancel')}
              </Button>
              <Button type="submit" disabled={saving}>
                {saving ? t('common.saving') : t('common.save')}
              </Button>
            </div>
          </form>
        </FormDialogFrame>
      )}
    </section>
  );
}
