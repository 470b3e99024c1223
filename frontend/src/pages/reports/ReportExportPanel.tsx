import type { Ref } from 'react';
import { useTranslation } from 'react-i18next';
import { FolderOpen, Save } from 'lucide-react';
import { Button } from '../../components/Button';
import { IdentifierText } from '../../components/shared/Isolated';
import type { ReportExport } from './reportsService';

interface ReportExportPanelProps {
  lastExport: ReportExport;
  panelRef: Ref<HTMLElement>;
  busy: boolean;
  openLast: (exported: ReportExport) => void;
  saveLast: (exported: ReportExport) => void;
}

/** The file just exported: its name and rows, with buttons to open it and to save a copy. */
export function ReportExportPanel({ lastExport, panelRef, busy, openLast, saveLast }: ReportExportPanelProps) {
  const { t } = useTranslation();
  return (
    <section
      ref={panelRef}
      tabIndex={-1}
      aria-label={lastExport.filename}
      data-testid="report-export-panel"
      className="flex flex-col gap-2 rounded-[var(--radius-card)] border border-border bg-surface p-4 text-[13px]"
    >
      <IdentifierText value={lastExport.filename} />
      <p className="text-text">{t('reports.exported', { count: lastExport.rowCount })}</p>
      <div className="flex flex-wrap gap-2">
        <Button variant="secondary" disabled={busy} onClick={() => openLast(lastExport)}>
          <FolderOpen size={16} aria-hidden="true" />
          {t(lastExport.format === 'pdf' ? 'reports.openPrint' : 'reports.open')}
        </Button>
        <Button variant="secondary" disabled={busy} onClick={() => saveLast(lastExport)}>
          <Save size={16} aria-hidden="true" />
          {t('reports.save')}
        </Button>
      </div>
      {lastExport.format === 'pdf' && <p className="text-muted">{t('reports.printHelp')}</p>}
    </section>
  );
}
