import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useAuthStore } from '../stores/authStore';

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
 * state that belongs to an older identity is never returned.
 */
function useIdentityLoad<T>(parts: string[], load: () => Promise<T>, enabled: boolean) {
  const userId = useAuthStore((state) => state.user?.id ?? '');
  const identity = [userId, ...parts, String(enabled)].join(':');
  const [stored, setStored] = useState<Stored<T> | null>(null);
  const loadRef = useRef(load);
  loadRef.current = load;
  const run = useRef(0);

  const start = useCallback(() => {
    const id = ++run.current;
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
        if (run.current === id) setStored({ identity, state: { loading: false, data } });
      },
      (error: unknown) => {
        if (run.current === id) setStored({ identity, state: { loading: false, error } });
      },
    );
  }, [identity, enabled]);

  useEffect(() => {
    start();
    return () => {
      run.current += 1;
    };
  }, [start]);

  const state: QueryState<T> = stored && stored.identity === identity ? stored.state : { loading: enabled };
  return { state, reload: start };
}

export function useQuery<T>(key: string, load: () => Promise<T>, enabled = true): QueryState<T> {
  return useIdentityLoad([key], load, enabled).state;
}

export function useCachedQuery<T>(key: string, load: () => Promise<T>, enabled = true): QueryState<T> & { reload: () => void } {
  const current = useInvalidationVersion();
  const { state, reload } = useIdentityLoad([key, String(current)], load, enabled);
  return { ...state, reload };
}
