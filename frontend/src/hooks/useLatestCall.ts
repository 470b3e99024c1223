import { useCallback, useEffect, useRef } from 'react';

/**
 * For loads whose answers may arrive out of order: `begin()` starts a new call and returns
 * a check that stays true only while that call is the newest and the component is shown,
 * so an older answer arriving late is dropped.
 */
export function useLatestCall(): () => () => boolean {
  const sequence = useRef(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  return useCallback(() => {
    const id = ++sequence.current;
    return () => mounted.current && id === sequence.current;
  }, []);
}
