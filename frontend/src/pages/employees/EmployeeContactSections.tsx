import { useTranslation } from 'react-i18next';
import { FormField, inputClass } from '../../components/FormField';
import { FormSection } from '../../components/shared/WorkflowGuard';
import type { EmployeeFields } from './employeeFormFields';

/** How to reach the employee, and whom to call in an emergency. */
export function EmployeeContactSections({ fields }: { fields: EmployeeFields }) {
  const { t } = useTranslation();
  const { text, example } = fields;
  return (
    <>
      <FormSection title={t('employees.contactSection')}>
        <FormField label={t('employees.phone')}>
          <input type="tel" className={inputClass} dir="ltr" {...text('phone')} placeholder={example('polish.phoneExample')} />
        </FormField>
        <FormField label={t('employees.email')}>
          <input type="email" className={inputClass} dir="ltr" {...text('email')} placeholder={example('polish.emailExample')} />
        </FormField>
        <FormField label={t('employees.city')}>
          <input className={inputClass} {...text('city')} placeholder={example('polish.cityExample')} />
        </FormField>
        <FormField label={t('employees.address')}>
          <input className={inputClass} {...text('address')} placeholder={example('polish.addressExample')} />
        </FormField>
      </FormSection>
      <FormSection title={t('employees.emergencySection')}>
        <FormField label={t('employees.emergencyName')}>
          <input className={inputClass} {...text('emergencyContactName')} placeholder={example('polish.contactExample')} />
        </FormField>
        <FormField label={t('employees.emergencyPhone')}>
          <input
            type="tel"
            className={inputClass}
            dir="ltr"
            {...text('emergencyContactPhone')}
            placeholder={example('polish.contactPhoneExample')}
          />
        </FormField>
      </FormSection>
    </>
  );
}
