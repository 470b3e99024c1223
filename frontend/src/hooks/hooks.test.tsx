import { describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/react';
import { usePermissions } from './usePermissions';
import { invalidateQueries, useCachedQuery, useQuery } from './queries';
import { usePagedList, type ListPage, type Paging } from './usePagedList';
import { useAuthStore } from '../stores/authStore';
import { deferred, installBackend, sessionUser } from '../test/fakeBackend';

function Permissions() {
  const { permissions, loading, hasPermission } = usePermissions();
  return (
    <p data-testid="perm">
      {loading ? 'loading' : `${permissions.join(',')}|${hasPermission('users.view')}`}
    </p>
  );
}

describe('usePermissions', () => {
  it('drops an older answer that arrives after a newer one', async () => {
    useAuthStore.getState().setSession(sessionUser(), 's');
    const answers = [deferred<string[]>(), deferred<string[]>()];
    let call = 0;
    installBackend({ get_user_permissions: () => answers[Math.min(call++, 1)].promise });
    render(<Permissions />);
    act(() => {
      window.dispatchEvent(new Event('permissions-changed'));
    });
    await act(async () => answers[1].resolve(['users.view']));
    expect(screen.getByTestId('perm')).toHaveTextContent('users.view|true');
    await act(async () => answers[0].resolve([]));
    expect(screen.getByTestId('perm')).toHaveTextContent('users.view|true');
  });

  it('a BACKUP_BUSY answer keeps the list; another refusal empties it and warns', async () => {
    useAuthStore.getState().setSession(sessionUser(), 's');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    let answer: () => unknown = () => ['users.view'];
    installBackend({ get_user_permissions: () => answer() });
    render(<Permissions />);
    await waitFor(() => expect(screen.getByTestId('perm')).toHaveTextContent('users.view|true'));
    answer = () => {
      throw { code: 'BACKUP_BUSY' };
    };
    await act(async () => window.dispatchEvent(new Event('focus')));
    expect(screen.getByTestId('perm')).toHaveTextContent('users.view|true');
    answer = () => {
      throw { code: 'FORBIDDEN' };
    };
    await act(async () => window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(screen.getByTestId('perm')).toHaveTextContent('|false'));
    expect(warn).toHaveBeenCalledWith('[Tavrel] DATA_LOAD_FAILED');
    warn.mockRestore();
  });

  it("never answers with another user's list", async () => {
    useAuthStore.getState().setSession(sessionUser({ id: 'a' }), 's');
    const second = deferred<string[]>();
    installBackend({
      get_user_permissions: (args) => (args.userId === 'a' ? ['users.view'] : second.promise),
    });
    render(<Permissions />);
    await waitFor(() => expect(screen.getByTestId('perm')).toHaveTextContent('users.view|true'));
    act(() => useAuthStore.getState().setSession(sessionUser({ id: 'b' }), 's2'));
    expect(screen.getByTestId('perm')).toHaveTextContent('loading');
    await act(async () => second.resolve([]));
    expect(screen.getByTestId('perm')).toHaveTextContent('|false');
  });
});

function Query({ name, load }: { name: string; load: () => Promise<string> }) {
  const state = useQuery(name, load);
  return <p data-testid="q">{state.loading ? 'loading' : (state.data ?? 'error')}</p>;
}

describe('useQuery', () => {
  it('a late answer of a superseded key never overwrites the newer one', async () => {
    const slow = deferred<string>();
    const { rerender } = render(<Query name="a" load={() => slow.promise} />);
    rerender(<Query name="b" load={() => Promise.resolve('B')} />);
    await waitFor(() => expect(screen.getByTestId('q')).toHaveTextContent('B'));
    await act(async () => slow.resolve('A'));
    expect(screen.getByTestId('q')).toHaveTextContent('B');
  });

  it("a change of user never shows the former user's data", async () => {
    useAuthStore.getState().setSession(sessionUser({ id: 'a' }), 's');
    const next = deferred<string>();
    const load = vi.fn(() => (useAuthStore.getState().user?.id === 'a' ? Promise.resolve('A data') : next.promise));
    render(<Query name="list" load={load} />);
    await waitFor(() => expect(screen.getByTestId('q')).toHaveTextContent('A data'));
    act(() => useAuthStore.getState().setSession(sessionUser({ id: 'b' }), 's2'));
    expect(screen.getByTestId('q')).toHaveTextContent('loading');
    await act(async () => next.resolve('B data'));
    expect(screen.getByTestId('q')).toHaveTextContent('B data');
  });
});

function Cached({ load }: { load: () => Promise<number> }) {
  const state = useCachedQuery('k', load);
  return <p data-testid="c">{state.loading ? 'loading' : String(state.data)}</p>;
}

describe('useCachedQuery', () => {
  it('invalidateQueries loads every mounted query again', async () => {
    let count = 0;
    render(<Cached load={() => Promise.resolve(++count)} />);
    await waitFor(() => expect(screen.getByTestId('c')).toHaveTextContent('1'));
    act(() => invalidateQueries());
    await waitFor(() => expect(screen.getByTestId('c')).toHaveTextContent('2'));
  });
});

function CachedData({ load }: { load: () => Promise<string> }) {
  const state = useCachedQuery('shown', load);
  return (
    <p data-testid="shown">
      {state.loading ? 'reloading:' : 'ready:'}
      {state.data ?? 'none'}
    </p>
  );
}

describe('useCachedQuery while it reloads', () => {
  it('keeps showing the previous data until the new answer arrives', async () => {
    const second = deferred<string>();
    let call = 0;
    render(<CachedData load={() => (call++ === 0 ? Promise.resolve('first') : second.promise)} />);
    await waitFor(() => expect(screen.getByTestId('shown')).toHaveTextContent('ready:first'));
    act(() => invalidateQueries());
    expect(screen.getByTestId('shown')).toHaveTextContent('reloading:first');
    await act(async () => second.resolve('second'));
    expect(screen.getByTestId('shown')).toHaveTextContent('ready:second');
  });
});

describe('usePagedList', () => {
  function List({ fetchPage }: { fetchPage: (paging: Paging) => Promise<ListPage<string>> }) {
    const { items, total, page, setPage, loading, error } = usePagedList(fetchPage);
    return (
      <>
        <p data-testid="list">{loading ? 'loading' : error ? `error:${error}` : `${page}:${items.join(',')}/${total}`}</p>
        <button onClick={() => setPage(2)}>next</button>
      </>
    );
  }

  it('keeps the answer of the newest page only, and a failure as its message key', async () => {
    const answers = new Map<number, ReturnType<typeof deferred<ListPage<string>>>>();
    const fetchPage = vi.fn(({ page }: Paging) => {
      const answer = deferred<ListPage<string>>();
      answers.set(page, answer);
      return answer.promise;
    });
    render(<List fetchPage={fetchPage} />);
    act(() => screen.getByRole('button', { name: 'next' }).click());
    expect(fetchPage).toHaveBeenLastCalledWith({ page: 2, pageSize: 20 });
    await act(async () => answers.get(2)!.resolve({ items: ['b'], total: 21 }));
    expect(screen.getByTestId('list')).toHaveTextContent('2:b/21');
    await act(async () => answers.get(1)!.resolve({ items: ['a'], total: 21 }));
    expect(screen.getByTestId('list')).toHaveTextContent('2:b/21');

    const failing = () => Promise.reject({ code: 'BACKUP_BUSY', message: 'busy' });
    render(<List fetchPage={failing} />);
    await waitFor(() => expect(screen.getAllByTestId('list')[1]).toHaveTextContent(/^error:.+/));
  });
});
