import { useLayoutEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { formatNumber } from '../../lib/hrFormatting';

export interface PaginationProps {
  currentPage: number;
  totalItems: number;
  pageSize: number;
  onPageChange: (page: number) => void;
  onPageSizeChange?: (size: number) => void;
  pageSizeOptions?: number[];
}

/** The numbers a pagination bar shows. */
export function paginationRange(currentPage: number, totalItems: number, pageSize: number) {
  const pages = Math.max(1, Math.ceil(totalItems / pageSize));
  const first = totalItems === 0 ? 0 : (currentPage - 1) * pageSize + 1;
  const last = Math.min(currentPage * pageSize, totalItems);
  return { pages, first, last };
}

export function Pagination({
  currentPage,
  totalItems,
  pageSize,
  onPageChange,
  onPageSizeChange,
  pageSizeOptions = [10, 20, 50],
}: PaginationProps) {
  const { t, i18n } = useTranslation();
  const { pages, first, last } = paginationRange(currentPage, totalItems, pageSize);
  const bar = useRef<HTMLElement>(null);
  const barTop = useRef<number | null>(null);
  // The rows above the bar can change under a control of the bar that keeps the focus (a larger
  // page chosen with the keyboard pushes it down): when the bar has moved on the page, that control
  // is brought back into view, as the window does not hold the scroll on it. The bar is measured
  // only while the focus is in it, so that other renders cost no layout.
  useLayoutEffect(() => {
    const active = document.activeElement;
    if (!bar.current || !(active instanceof HTMLElement) || !bar.current.contains(active)) {
      barTop.current = null;
      return;
    }
    const top = bar.current.getBoundingClientRect().top + window.scrollY;
    if (barTop.current !== null && top !== barTop.current) active.scrollIntoView({ block: 'nearest' });
    barTop.current = top;
  });
  if (totalItems === 0) return null;
  const number = (value: number) => (
    <bdi dir="ltr" className="tabular-nums">
      {formatNumber(value, i18n.language)}
    </bdi>
  );
  return (
    <nav
      ref={bar}
      aria-label={t('pagination.results')}
      className="flex flex-wrap items-center justify-between gap-3 border-t border-border px-3 py-2 text-[13px] text-muted"
    >
      <p data-testid="pagination-summary">
        {t('pagination.showing')} {number(first)} - {number(last)} {t('pagination.of')} {number(totalItems)}{' '}
        {t('pagination.results')}
      </p>
      <div className="flex items-center gap-3">
        {onPageSizeChange && (
          <label className="flex items-center gap-2">
            <select
              className="h-8 rounded-[var(--radius-control)] border border-control-border bg-surface px-2 text-text"
              value={pageSize}
              onChange={(event) => onPageSizeChange(Number(event.target.value))}
            >
              {pageSizeOptions.map((option) => (
                <option key={option} value={option}>
                  {option}
                </option>
              ))}
            </select>
            {t('pagination.perPage')}
          </label>
        )}
        {pages > 1 && (
          <div className="flex items-center gap-1">
            <button
              type="button"
              className="flex size-8 items-center justify-center rounded-[var(--radius-control)] border border-control-border bg-surface text-text disabled:opacity-50"
              title={t('pagination.previous')}
              aria-label={t('pagination.previous')}
              disabled={currentPage <= 1}
              onClick={() => onPageChange(currentPage - 1)}
            >
              <ChevronLeft aria-hidden="true" className="icon-directional size-4" />
            </button>
            <span data-testid="pagination-indicator" className="px-2 text-text">
              {number(currentPage)} / {number(pages)}
            </span>
            <button
              type="button"
              className="flex size-8 items-center justify-center rounded-[var(--radius-control)] border border-control-border bg-surface text-text disabled:opacity-50"
              title={t('pagination.next')}
              aria-label={t('pagination.next')}
              disabled={currentPage >= pages}
              onClick={() => onPageChange(currentPage + 1)}
            >
              <ChevronRight aria-hidden="true" className="icon-directional size-4" />
            </button>
          </div>
        )}
      </div>
    </nav>
  );
}
