import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { CircleAlert, CircleCheck, Info, X } from 'lucide-react';
import { logWarning } from '../lib/logWarning';
import { withIsolatedCodes } from './shared/Isolated';

export type ToastType = 'info' | 'success' | 'error';

/**
 * What a toast says: a dictionary key with its parameters, or a text made from the translation
 * function, both drawn in the language of the moment (a toast raised before a language switch
 * follows the switch), or a finished text shown as it is.
 */
export type ToastText = string | { key: string; params?: Record<string, unknown> } | ((t: TFunction) => string);

export interface Toast {
  id: string;
  type: ToastType;
  message: ToastText;
}

export interface Notifications {
  showToast: (message: ToastText, type?: ToastType) => void;
  success: (message: ToastText) => void;
  error: (message: ToastText) => void;
  info: (message: ToastText) => void;
}

/** The toast's text in the current language. */
export function toastText(message: ToastText, t: TFunction): string {
  if (typeof message === 'string') return message;
  if (typeof message === 'function') return message(t);
  return String(t(message.key, message.params ?? {}));
}

export const TOAST_DURATION_MS = 4000;

const NotificationContext = createContext<Notifications | null>(null);

const missingProvider: Notifications = {
  showToast: () => logWarning('NOTIFICATION_PROVIDER_MISSING'),
  success: () => logWarning('NOTIFICATION_PROVIDER_MISSING'),
  error: () => logWarning('NOTIFICATION_PROVIDER_MISSING'),
  info: () => logWarning('NOTIFICATION_PROVIDER_MISSING'),
};

export function useNotifications(): Notifications {
  return useContext(NotificationContext) ?? missingProvider;
}

function newToastId(): string {
  let id = '';
  while (id.length < 7) id += Math.floor(Math.random() * 36).toString(36);
  return id;
}

interface TimerRecord {
  timer?: ReturnType<typeof setTimeout>;
  deadline?: number;
  remaining?: number;
}

export function NotificationProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const records = useRef(new Map<string, TimerRecord>());

  const dismiss = useCallback((id: string) => {
    const record = records.current.get(id);
    if (record?.timer !== undefined) clearTimeout(record.timer);
    records.current.delete(id);
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  const start = useCallback(
    (id: string, delay: number) => {
      const record = records.current.get(id) ?? {};
      record.deadline = Date.now() + delay;
      record.remaining = undefined;
      record.timer = setTimeout(() => dismiss(id), delay);
      records.current.set(id, record);
    },
    [dismiss],
  );

  const pause = useCallback((id: string) => {
    const record = records.current.get(id);
    if (!record || record.timer === undefined || record.deadline === undefined) return;
    record.remaining = Math.max(0, record.deadline - Date.now());
    clearTimeout(record.timer);
    record.timer = undefined;
    record.deadline = undefined;
  }, []);

  const resume = useCallback(
    (id: string) => {
      const record = records.current.get(id);
      if (!record || record.timer !== undefined) return;
      start(id, record.remaining ?? TOAST_DURATION_MS);
    },
    [start],
  );

  const showToast = useCallback(
    (message: ToastText, type: ToastType = 'info') => {
      const id = newToastId();
      setToasts((list) => [...list, { id, type, message }]);
      start(id, TOAST_DURATION_MS);
    },
    [start],
  );

  useEffect(() => {
    const current = records.current;
    return () => {
      for (const record of current.values()) if (record.timer !== undefined) clearTimeout(record.timer);
      current.clear();
    };
  }, []);

  const value = useMemo<Notifications>(
    () => ({
      showToast,
      success: (message) => showToast(message, 'success'),
      error: (message) => showToast(message, 'error'),
      info: (message) => showToast(message, 'info'),
    }),
    [showToast],
  );

  return (
    <NotificationContext.Provider value={value}>
      {children}
      <ToastStack toasts={toasts} onDismiss={dismiss} onPause={pause} onResume={resume} />
    </NotificationContext.Provider>
  );
}

const TOAST_STYLE: Record<ToastType, string> = {
  success: 'border-emerald-200 bg-emerald-50 text-emerald-700 dark:border-emerald-500/20 dark:bg-emerald-500/10 dark:text-emerald-400',
  error: 'border-rose-200 bg-rose-50 text-rose-700 dark:border-rose-500/20 dark:bg-rose-500/10 dark:text-rose-400',
  info: 'border-blue-200 bg-blue-50 text-blue-700 dark:border-blue-500/20 dark:bg-blue-500/10 dark:text-blue-400',
};

function ToastStack({
  toasts,
  onDismiss,
  onPause,
  onResume,
}: {
  toasts: Toast[];
  onDismiss: (id: string) => void;
  onPause: (id: string) => void;
  onResume: (id: string) => void;
}) {
  return (
    <div className="pointer-events-none fixed bottom-4 end-4 z-[1000] flex w-full max-w-[28rem] flex-col gap-2">
      {toasts.map((toast) => (
        <ToastItem key={toast.id} toast={toast} onDismiss={onDismiss} onPause={onPause} onResume={onResume} />
      ))}
    </div>
  );
}

function ToastItem({
  toast,
  onDismiss,
  onPause,
  onResume,
}: {
  toast: Toast;
  onDismiss: (id: string) => void;
  onPause: (id: string) => void;
  onResume: (id: string) => void;
}) {
  const { t } = useTranslation();
  const ref = useRef<HTMLDivElement>(null);
  const hovered = useRef(false);
  const Icon = toast.type === 'success' ? CircleCheck : toast.type === 'error' ? CircleAlert : Info;
  return (
    <div
      ref={ref}
      role={toast.type === 'error' ? 'alert' : 'status'}
      data-toast-type={toast.type}
      className={`pointer-events-auto flex items-start gap-3 rounded-[var(--radius-card)] border p-3 shadow-card ${TOAST_STYLE[toast.type]}`}
      onMouseEnter={() => {
        hovered.current = true;
        onPause(toast.id);
      }}
      onMouseLeave={() => {
        hovered.current = false;
        if (!ref.current?.contains(document.activeElement)) onResume(toast.id);
      }}
      onFocus={() => onPause(toast.id)}
      onBlur={(event) => {
        const next = event.relatedTarget as Node | null;
        if (next && ref.current?.contains(next)) return;
        if (!hovered.current) onResume(toast.id);
      }}
    >
      <Icon aria-hidden="true" className="mt-0.5 size-5 shrink-0" />
      <p className="flex-1 text-[13px]">{withIsolatedCodes(toastText(toast.message, t))}</p>
      <button
        type="button"
        className="rounded p-1 hover:bg-black/5"
        aria-label={t('common.close')}
        title={t('common.close')}
        onClick={() => onDismiss(toast.id)}
      >
        <X aria-hidden="true" className="size-4" />
      </button>
    </div>
  );
}
