import { useTranslation } from 'react-i18next';
import { FormField, inputClass } from '../../components/FormField';

/** A list's search filter: its hint names the field to screen readers too. */
export function ListSearchField({ hint, value, onChange }: { hint: string; value: string; onChange: (value: string) => void }) {
  const { t } = useTranslation();
  return (
    <FormField label={t('suite.search')}>
      <input
        type="search"
        className={inputClass}
        aria-label={hint}
        placeholder={hint}
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
    </FormField>
  );
}
