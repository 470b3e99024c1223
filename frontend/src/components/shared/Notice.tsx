import { forwardRef } from 'react';
import { useTranslation } from 'react-i18next';
import { TextWithCodes } from './Isolated';

/**
 * A message kept as its dictionary key and values, never as translated text, so that it
 * follows a language switch: it is translated each time it is drawn.
 */
export interface Notice {
  tone: 'success' | 'error' | 'info';
  key: string;
  values?: Record<string, string | number>;
}

export const successNotice = (key: string, values?: Notice['values']): Notice => ({ tone: 'success', key, values });
export const errorNotice = (key: string, values?: Notice['values']): Notice => ({ tone: 'error', key, values });

const TONE: Record<Notice['tone'], string> = {
  success:
    'border-emerald-200 bg-emerald-50 text-emerald-700 dark:border-emerald-500/20 dark:bg-emerald-500/10 dark:text-emerald-400',
  error: 'border-rose-200 bg-rose-50 text-rose-700 dark:border-rose-500/20 dark:bg-rose-500/10 dark:text-rose-400',
  info: 'border-blue-200 bg-blue-50 text-blue-700 dark:border-blue-500/20 dark:bg-blue-500/10 dark:text-blue-400',
};

/** A page's notice above its content: errors as alerts, the others as status messages. */
export function NoticeBanner({ notice, className = 'mb-4' }: { notice: Notice | null; className?: string }) {
  const { t } = useTranslation();
  if (!notice) return null;
  return (
    <div
      role={notice.tone === 'error' ? 'alert' : 'status'}
      className={`rounded-[var(--radius-card)] border px-4 py-3 text-[13px] ${TONE[notice.tone]} ${className}`}
    >
      <TextWithCodes text={t(notice.key, notice.values)} />
    </div>
  );
}

/**
 * The boxed error of a form (the sign-in error's look), translated when drawn. It can take
 * the focus (tab index −1) so a form may move the focus to it.
 */
export const FormAlert = forwardRef<HTMLParagraphElement, { id?: string; messageKey: string; values?: Notice['values']; className?: string }>(
  function FormAlert({ id, messageKey, values, className = '' }, ref) {
    const { t } = useTranslation();
    if (!messageKey) return null;
    return (
      <p
        ref={ref}
        id={id}
        role="alert"
        tabIndex={-1}
        className={`rounded-[var(--radius-control)] border px-3 py-2 text-[13px] ${TONE.error} ${className}`}
      >
        <TextWithCodes text={t(messageKey, values)} />
      </p>
    );
  },
);
