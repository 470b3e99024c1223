import { useCallback, useEffect, useState } from 'react';
import type { PaginationProps } from '../components/shared/Pagination';
import { errorMessageKey } from '../lib/errors';
import { useLatestCall } from './useLatestCall';

export interface ListPage<T> {
  items: T[];
  total: number;
}

export interface Paging {
  page: number;
  pageSize: number;
}

/**
 * One page of a list screen. It loads again whenever `fetchPage` changes (a new filter makes a
 * new function) or the page or its size changes; leaving the screen or changing an input drops
 * the pending answer. `error` is the failure's message key.
 */
export function usePagedList<T>(fetchPage: (paging: Paging) => Promise<ListPage<T>>) {
  const [items, setItems] = useState<T[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(20);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const begin = useLatestCall();

  const load = useCallback(async () => {
    const isLatest = begin();
    setError(null);
    setLoading(true);
    try {
      const answer = await fetchPage({ page, pageSize });
      if (!isLatest()) return;
      setItems(Array.isArray(answer?.items) ? answer.items : []);
      setTotal(typeof answer?.total === 'number' ? answer.total : 0);
    } catch (failure) {
      if (isLatest()) setError(errorMessageKey(failure));
    } finally {
      if (isLatest()) setLoading(false);
    }
  }, [fetchPage, page, pageSize, begin]);

  useEffect(() => {
    void load();
  }, [load]);

  // The list's pagination bar: a new page size starts again from the first page.
  const pagination: PaginationProps = {
    currentPage: page,
    totalItems: total,
    pageSize,
    onPageChange: setPage,
    onPageSizeChange: (size) => {
      setPageSize(size);
      setPage(1);
    },
  };

  return { items, total, page, setPage, pageSize, loading, error, load, pagination };
}
