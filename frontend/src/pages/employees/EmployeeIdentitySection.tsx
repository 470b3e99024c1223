import { useTranslation } from 'react-i18next';
import { FormField, inputClass } from '../../components/FormField';
import { FormSection } from '../../components/shared/WorkflowGuard';
import { DEFAULT_GENDER, DEFAULT_MARITAL_STATUS, DEFAULT_NATIONALITY, GENDERS, MARITAL_STATUSES } from './employeeForm';
import type { EmployeeFields } from './employeeFormFields';

// Sample names shown in the two Arabic name inputs of the create page.
const ARABIC_FIRST_NAME_SAMPLE = 'مثال: يوسف';
const ARABIC_LAST_NAME_SAMPLE = 'مثال: بنعلي';

/** Names in both scripts, identity card, birth date, gender, marital status and nationality. */
export function EmployeeIdentitySection({ fields, nameError }: { fields: EmployeeFields; nameError: string | undefined }) {
  const { t } = useTranslation();
  const { form, set, text, example, isEdit } = fields;
  return (
    <FormSection title={t('employees.identitySection')}>
      <FormField label={t('employees.firstNameFr')} required error={nameError}>
        <input className={inputClass} {...text('firstName')} placeholder={example('polish.firstNameExample')} />
      </FormField>
      <FormField label={t('employees.lastNameFr')} required error={nameError}>
        <input className={inputClass} {...text('lastName')} placeholder={example('polish.lastNameExample')} />
      </FormField>
      <FormField label={t('employees.firstNameAr')}>
        <input
          className={`${inputClass} font-arabic`}
          dir="rtl"
          {...text('firstNameAr')}
          placeholder={isEdit ? undefined : ARABIC_FIRST_NAME_SAMPLE}
        />
      </FormField>
      <FormField label={t('employees.lastNameAr')}>
        <input
          className={`${inputClass} font-arabic`}
          dir="rtl"
          {...text('lastNameAr')}
          placeholder={isEdit ? undefined : ARABIC_LAST_NAME_SAMPLE}
        />
      </FormField>
      <FormField label={t('employees.cin')}>
        <input
          className={`${inputClass} font-mono`}
          dir="ltr"
          name="cin"
          value={form.cin}
          onChange={(event) => set('cin', event.target.value.toUpperCase())}
          placeholder={example('polish.cinExample')}
        />
      </FormField>
      <FormField label={t('employees.birthDate')}>
        <input type="date" className={inputClass} dir="ltr" {...text('birthDate')} />
      </FormField>
      <FormField label={t('employees.gender')}>
        <select className={inputClass} name="gender" value={form.gender || DEFAULT_GENDER} onChange={(event) => set('gender', event.target.value)}>
          {GENDERS.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {t(entry.labelKey)}
            </option>
          ))}
        </select>
      </FormField>
      <FormField label={t('employees.maritalStatus')}>
        <select
          className={inputClass}
          name="maritalStatus"
          value={form.maritalStatus || DEFAULT_MARITAL_STATUS}
          onChange={(event) => set('maritalStatus', event.target.value)}
        >
          {MARITAL_STATUSES.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {t(entry.labelKey)}
            </option>
          ))}
          {form.maritalStatus && !MARITAL_STATUSES.some((entry) => entry.value === form.maritalStatus) && (
            <option value={form.maritalStatus}>{form.maritalStatus}</option>
          )}
        </select>
      </FormField>
      <FormField label={t('employees.nationality')}>
        <input
          className={inputClass}
          name="nationality"
          value={form.nationality === '' ? DEFAULT_NATIONALITY : form.nationality}
          onChange={(event) => set('nationality', event.target.value)}
        />
      </FormField>
    </FormSection>
  );
}
