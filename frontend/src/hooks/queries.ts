import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useAuthStore } from '../stores/authStore';
import { useLatestCall } from './useLatestCall';

export interface QueryState<T> {
  loading: boolean;
  data?: T;
  error?: unknown;
}

// One version counter for the whole interface; `invalidateQueries` bumps it.
let version = 0;
const listeners = new Set<() => void>();

export function invalidateQueries(): void {
  version += 1;
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useInvalidationVersion(): number {
  return useSyncExternalStore(subscribe, () => version, () => version);
}

interface Stored<T> {
  identity: string;
  state: QueryState<T>;
}

/**
 * Runs `load` for an identity (user id, key, extra parts, enabled) and keeps only the
 * answer of the current identity: a late answer of a superseded load is dropped, and a
 * state that belongs to an older identity is never returned. A change of `refresh` loads
 * the same identity again and keeps its data shown until the new answer arrives.
 */
function useIdentityLoad<T>(parts: string[], load: () => Promise<T>, enabled: boolean, refresh = 0) {
  const userId = useAuthStore((state) => state.user?.id ?? '');
  const identity = [userId, ...parts, String(enabled)].join(':');
  const [stored, setStored] = useState<Stored<T> | null>(null);
  const loadRef = useRef(load);
  loadRef.current = load;
  const begin = useLatestCall();

  const start = useCallback(() => {
    const isLatest = begin();
    if (!enabled) {
      setStored({ identity, state: { loading: false } });
      return;
    }
    setStored((previous) =>
      previous && previous.identity === identity
        ? { identity, state: { ...previous.state, loading: true } }
        : { identity, state: { loading: true } },
    );
    let promise: Promise<T>;
    try {
      promise = Promise.resolve(loadRef.current());
    } catch (error) {
      promise = Promise.reject(error);
    }
    promise.then(
      (data) => {
        if (isLatest()) setStored({ identity, state: { loading: false, data } });
      },
      (error: unknown) => {
        if (isLatest()) setStored({ identity, state: { loading: false, error } });
      },
    );
    // `refresh` is a reason to run again, not an input of the load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [identity, enabled, refresh, begin]);

  useEffect(() => {
    start();
  }, [start]);

  const state: QueryState<T> = stored && stored.identity === identity ? stored.state : { loading: enabled };
  return { state, reload: start };
}

export function useQuery<T>(key: string, load: () => Promise<T>, enabled = true): QueryState<T> {
  return useIdentityLoad([key], load, enabled).state;
}

export function useCachedQuery<T>(key: string, load: () => Promise<T>, enabled = true): QueryState<T> & { reload: () => void } {
  const current = useInvalidationVersion();
  const { state, reload } = useIdentityLoad([key], load, enabled, current);
  return { ...state, reload };
}
