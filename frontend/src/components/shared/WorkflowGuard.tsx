import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useBlocker } from 'react-router';
import { useTranslation } from 'react-i18next';
import { ConfirmDialog } from './ConfirmDialog';

/**
 * A form section: two columns when the section itself is at least 640 px wide (a container
 * query, so a form inside a narrow dialog keeps one column at the dialog's full width). A
 * field spans both columns with the class `form-wide`.
 */
export function FormSection({ title, children }: { title: ReactNode; children: ReactNode }) {
  return (
    <section className="@container rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card">
      <h2 className="mb-4 text-[17px] font-semibold">{title}</h2>
      <div className="grid grid-cols-1 gap-4 @min-[640px]:grid-cols-2 @min-[640px]:[&>.form-wide]:col-span-2">{children}</div>
    </section>
  );
}

export function DetailSection({ title, children }: { title: ReactNode; children: ReactNode }) {
  return (
    <section className="rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card">
      <h2 className="mb-4 text-[17px] font-semibold">{title}</h2>
      {children}
    </section>
  );
}

export function MetadataGrid({ items }: { items: Array<{ term: ReactNode; value: ReactNode }> }) {
  return (
    <dl className="grid grid-cols-1 gap-x-6 gap-y-3 sm:grid-cols-2">
      {items.map((item, index) => (
        <div key={index}>
          <dt className="text-[12px] text-muted">{item.term}</dt>
          <dd className="text-[14px]">{item.value}</dd>
        </div>
      ))}
    </dl>
  );
}

function asText(value: unknown): string {
  return JSON.stringify(value) ?? '';
}

/** While `active`, leaving or reloading the page asks the web view's standard confirmation. */
export function useLeaveWarning(active: boolean) {
  useEffect(() => {
    if (!active) return;
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [active]);
}

/**
 * Tracks whether a form differs from its saved snapshot and asks before its changes are
 * lost: on close(action), on a route change (while enabled) and on leaving the page.
 */
export function useUnsavedChanges<T>(value: T, enabled = true, busy = false, portalTarget?: HTMLElement | null) {
  const { t } = useTranslation();
  const text = asText(value);
  const [snapshot, setSnapshotState] = useState<string | null>(null);
  const [pendingAction, setPendingAction] = useState<(() => void) | null>(null);
  // The same values as of now, for the checks that run in the same handler as a save (a
  // navigation or a close right after markSaved must not wait for the next render).
  const snapshotNow = useRef<string | null>(null);
  const bypassNow = useRef(false);
  const textNow = useRef(text);
  textNow.current = text;
  const setSnapshot = useCallback((next: string | null | ((current: string | null) => string | null)) => {
    snapshotNow.current = typeof next === 'function' ? next(snapshotNow.current) : next;
    setSnapshotState(snapshotNow.current);
  }, []);
  const setBypass = useCallback((next: boolean) => {
    bypassNow.current = next;
  }, []);
  const dirtyNow = () => enabled && snapshotNow.current !== null && textNow.current !== snapshotNow.current;

  useEffect(() => {
    // Only a change of `enabled` takes the snapshot, of the value as it is now.
    if (enabled) setSnapshot((current) => current ?? textNow.current);
    else {
      setSnapshot(null);
      setBypass(false);
    }
  }, [enabled, setSnapshot, setBypass]);

  const dirty = enabled && snapshot !== null && text !== snapshot;

  // A later change that makes the value differ from the snapshot clears the bypass.
  const lastText = useRef(text);
  useEffect(() => {
    if (text !== lastText.current && dirty) setBypass(false);
    lastText.current = text;
  }, [text, dirty, setBypass]);

  useLeaveWarning(dirty);

  const blocker = useBlocker(
    ({ currentLocation, nextLocation }) =>
      enabled &&
      dirtyNow() &&
      !busy &&
      !bypassNow.current &&
      (currentLocation.pathname !== nextLocation.pathname || currentLocation.search !== nextLocation.search),
  );

  const markSaved = useCallback(
    (saved?: T) => {
      setBypass(true);
      setSnapshot(saved === undefined ? textNow.current : asText(saved));
    },
    [setBypass, setSnapshot],
  );

  const reset = useCallback(() => {
    setBypass(false);
    setSnapshot(textNow.current);
  }, [setBypass, setSnapshot]);

  const close = (action: () => void) => {
    if (busy) return;
    if (!dirtyNow()) {
      action();
      return;
    }
    setPendingAction(() => action);
  };

  const open = pendingAction !== null || blocker.state === 'blocked';
  const confirm = () => {
    setBypass(true);
    setSnapshot(text);
    if (pendingAction) {
      const action = pendingAction;
      setPendingAction(null);
      action();
    }
    if (blocker.state === 'blocked') blocker.proceed();
  };
  const cancel = () => {
    setPendingAction(null);
    if (blocker.state === 'blocked') blocker.reset();
  };

  const dialog = (
    <ConfirmDialog
      portalTarget={portalTarget}
      isOpen={open}
      variant="warning"
      title={t('suite.dirtyTitle')}
      message={t('suite.dirtyBody')}
      confirmText={t('suite.leave')}
      cancelText={t('suite.continueEditing')}
      onConfirm={confirm}
      onCancel={cancel}
    />
  );

  return { dirty, markSaved, reset, close, dialog };
}
