import { useTranslation } from 'react-i18next';

/**
 * A count with its unit as every screen draws it ("13 j", "3 / 12 sélectionnées"), laid out in
 * the interface's direction like the durations beside it: in Arabic the number stands at the
 * right and its unit at its left ("13 يوم"), which a left-to-right isolate would swap. One text,
 * so that it reads and copies as a whole.
 */
export function CountText({ children, className = '' }: { children: string; className?: string }) {
  const { i18n } = useTranslation();
  return (
    <bdi dir={i18n.language.startsWith('ar') ? 'rtl' : 'ltr'} data-count="" className={`whitespace-nowrap tabular-nums ${className}`}>
      {children}
    </bdi>
  );
}
