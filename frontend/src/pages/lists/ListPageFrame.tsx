import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { useNotifications } from '../../components/NotificationProvider';
import { FilterToolbar } from '../../components/shared/FilterToolbar';
import { PageHeader } from '../../layout/PageHeader';
import { ImportWizard } from '../import/ImportWizard';
import { formatImportSummary } from '../import/importErrors';
import type { ImportEntity } from '../import/importService';

interface ListPageFrameProps {
  title: string;
  description: string;
  /** The header's creation button, when the user may create. */
  createButton?: ReactNode;
  /** The rows the user may import here: the header then offers the import wizard. */
  importEntity?: ImportEntity;
  /** Called once an import is done (its summary shown), to reload the list. */
  onImported?: () => void;
  /** The filter fields above the list. */
  filters: ReactNode;
  /** Offered as "reset the filters" while the list is filtered. */
  reset?: () => void;
  /** The list and whatever dialogs the page opens over it. */
  children: ReactNode;
}

/** A list page's frame: its header with the import and creation entries, then the filters, then the list. */
export function ListPageFrame({ title, description, createButton, importEntity, onImported, filters, reset, children }: ListPageFrameProps) {
  const { t } = useTranslation();
  const notify = useNotifications();
  const [importOpen, setImportOpen] = useState(false);

  const importButton = importEntity && (
    <Button variant="secondary" onClick={() => setImportOpen(true)}>
      {t('dataImport.import')}
    </Button>
  );
  return (
    <div>
      <PageHeader
        title={title}
        description={description}
        actions={
          (importButton || createButton) && (
            <>
              {importButton}
              {createButton}
            </>
          )
        }
      />
      {importOpen && importEntity && (
        <ImportWizard
          entity={importEntity}
          onClose={() => setImportOpen(false)}
          onComplete={(result) => {
            notify.success((translate) => formatImportSummary(translate, result));
            onImported?.();
          }}
        />
      )}
      <FilterToolbar reset={reset}>{filters}</FilterToolbar>
      {children}
    </div>
  );
}
