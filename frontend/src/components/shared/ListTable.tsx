import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Inbox } from 'lucide-react';
import { DataSurface, NoResults } from './DataSurface';
import { EmptyState } from '../FormField';

export interface Column<Row> {
  key: string;
  label: string;
  render: (row: Row) => ReactNode;
  priority?: 1 | 2 | 3;
  align?: 'start' | 'end';
  actions?: boolean;
}

export interface ListTableProps<Row> {
  rows: Row[];
  columns: Column<Row>[];
  rowKey: (row: Row) => string | number;
  label: string;
  total?: number;
  loading?: boolean;
  error?: string | null;
  retry?: () => void;
  filtered?: boolean;
  reset?: () => void;
  emptyTitle: string;
  emptyDescription?: string;
  emptyAction?: ReactNode;
  footer?: ReactNode;
  minWidth?: number;
  selected?: (row: Row) => boolean;
}

export const PRIORITY_2_MAX_WIDTH = 800;
export const PRIORITY_3_MAX_WIDTH = 1100;

/** Whether a column of this priority shows in a list container of this width. */
export function columnVisible(priority: 1 | 2 | 3 | undefined, width: number): boolean {
  if (priority === 3) return width > PRIORITY_3_MAX_WIDTH;
  if (priority === 2) return width > PRIORITY_2_MAX_WIDTH;
  return true;
}

function useContainerWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(Number.POSITIVE_INFINITY);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) setWidth(entry.contentRect.width);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

export function ListTable<Row>({
  rows,
  columns,
  rowKey,
  label,
  total,
  loading,
  error,
  retry,
  filtered = false,
  reset,
  emptyTitle,
  emptyDescription,
  emptyAction,
  footer,
  minWidth = 480,
  selected,
}: ListTableProps<Row>) {
  const { t } = useTranslation();
  const { ref, width } = useContainerWidth();
  const shown = columns.filter((column) => columnVisible(column.priority, width));
  return (
    <div ref={ref}>
      <DataSurface label={label} total={total ?? rows.length} loading={loading} error={error} retry={retry} defaultDensity="compact">
        {(density) =>
          rows.length === 0 ? (
            filtered ? (
              <NoResults description={t('lists.noResultsBody')} reset={reset} />
            ) : (
              <EmptyState
                icon={<Inbox aria-hidden="true" className="size-6" />}
                title={emptyTitle}
                description={emptyDescription ?? t('lists.emptyBody')}
                action={emptyAction}
              />
            )
          ) : (
            <>
              <div role="region" aria-label={label} tabIndex={0} className="overflow-x-auto">
                <table className="w-full border-collapse text-[13px]" style={{ minWidth }}>
                  <caption className="sr-only">{label}</caption>
                  <thead>
                    <tr>
                      {shown.map((column, index) => (
                        <th
                          key={column.key}
                          scope="col"
                          className={`whitespace-nowrap bg-inset px-3 py-2 text-[12px] font-semibold text-muted ${
                            column.align === 'end' ? 'text-end' : 'text-start'
                          } ${index === 0 ? 'min-w-[140px]' : ''} ${column.actions ? 'w-px' : ''}`}
                        >
                          {column.label}
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {rows.map((row) => {
                      const isSelected = selected?.(row) ?? false;
                      return (
                        <tr
                          key={rowKey(row)}
                          aria-selected={selected ? isSelected : undefined}
                          className={`border-t border-border ${density === 'compact' ? 'h-[52px]' : 'h-[60px]'} ${
                            isSelected ? 'bg-primary-subtle' : 'hover:bg-hover-tint'
                          }`}
                        >
                          {shown.map((column) => (
                            <td
                              key={column.key}
                              className={`px-3 wrap-anywhere ${density === 'compact' ? 'py-2' : 'py-3.5'} ${
                                column.align === 'end' ? 'text-end tabular-nums' : 'text-start'
                              } ${column.actions ? 'w-px whitespace-nowrap' : ''}`}
                            >
                              {/* A cell is at most 320 px wide (a table cell ignores max-width itself); its lines
                                  break between words, and only a word longer than the cell breaks inside. */}
                              {column.actions ? column.render(row) : <div className="max-w-[320px]">{column.render(row)}</div>}
                            </td>
                          ))}
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              </div>
              {footer}
            </>
          )
        }
      </DataSurface>
    </div>
  );
}
