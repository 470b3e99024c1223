import type { ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { CircleCheck } from 'lucide-react';
import { FormField, PasswordField, inputClass } from '../../components/FormField';
import { RecoveryKeyPanel } from '../../components/RecoveryKeyPanel';
import type { SetupInput } from '../../lib/commands';

// The values typed in the wizard: everything the setup sends but the language.
export type SetupForm = Omit<SetupInput, 'language'>;

/** The change handler of one field of the form. */
export type SetupFieldSetter = (name: keyof SetupForm) => (event: ChangeEvent<HTMLInputElement>) => void;

/** The first step: French or Arabic, applied at once. */
export function SetupLanguageChoice({ language, setLanguage }: { language: string; setLanguage: (code: 'fr' | 'ar') => void }) {
  const { t } = useTranslation();
  return (
    <div className="grid grid-cols-2 gap-3">
      {(['fr', 'ar'] as const).map((code) => (
        <button
          key={code}
          type="button"
          aria-pressed={language === code}
          onClick={() => setLanguage(code)}
          className={`rounded-[var(--radius-card)] border-2 px-4 py-6 text-[16px] font-medium ${
            language === code
              ? 'border-primary-border bg-primary-subtle text-selected-fg'
              : 'border-border hover:bg-hover-tint'
          }`}
        >
          {code === 'fr' ? `🇫🇷 ${t('common.languageFrench')}` : `🇲🇦 ${t('common.languageArabic')}`}
        </button>
      ))}
    </div>
  );
}

interface SetupCompanyFieldsProps {
  form: SetupForm;
  set: SetupFieldSetter;
  fieldError: (name: 'companyName' | 'city') => string | undefined;
}

/** The second step: the company's name and city, and a phone number or an address to reach it. */
export function SetupCompanyFields({ form, set, fieldError }: SetupCompanyFieldsProps) {
  const { t } = useTranslation();
  return (
    <>
      <FormField label={t('setup.companyName')} required error={fieldError('companyName')}>
        <input id="setup-company" className={inputClass} value={form.companyName} onChange={set('companyName')} />
      </FormField>
      <FormField label={t('setup.city')} required error={fieldError('city')}>
        <input id="setup-city" className={inputClass} value={form.city} onChange={set('city')} />
      </FormField>
      <div className="grid gap-4 sm:grid-cols-2">
        <FormField label={t('setup.phone')}>
          <input id="setup-phone" type="tel" dir="ltr" className={inputClass} value={form.phone} onChange={set('phone')} />
        </FormField>
        <FormField label={t('setup.email')}>
          <input id="setup-email" type="email" dir="ltr" className={inputClass} value={form.email} onChange={set('email')} />
        </FormField>
      </div>
    </>
  );
}

interface SetupAdminFieldsProps {
  form: SetupForm;
  set: SetupFieldSetter;
  fieldError: (name: 'fullName' | 'username' | 'password') => string | undefined;
  confirmation: string;
  setConfirmation: (confirmation: string) => void;
  /** Shown under the confirmation field when the two passwords differ. */
  mismatchError: string | undefined;
}

/** The third step: the administrator's name, user name and password twice. */
export function SetupAdminFields({ form, set, fieldError, confirmation, setConfirmation, mismatchError }: SetupAdminFieldsProps) {
  const { t } = useTranslation();
  return (
    <>
      <FormField label={t('setup.fullName')} required error={fieldError('fullName')}>
        <input id="setup-fullname" autoComplete="name" className={inputClass} value={form.fullName} onChange={set('fullName')} />
      </FormField>
      <FormField label={t('auth.username')} required error={fieldError('username')}>
        <input
          id="setup-username"
          autoComplete="username"
          dir="ltr"
          className={inputClass}
          value={form.username}
          onChange={set('username')}
        />
      </FormField>
      <PasswordField label={t('auth.password')} required error={fieldError('password')}>
        <input id="setup-password" autoComplete="new-password" className={inputClass} value={form.password} onChange={set('password')} />
      </PasswordField>
      <PasswordField label={t('recovery.confirm')} error={mismatchError}>
        <input
          id="setup-confirm"
          autoComplete="new-password"
          className={inputClass}
          value={confirmation}
          onChange={(event) => setConfirmation(event.target.value)}
        />
      </PasswordField>
    </>
  );
}

/** The last step before the setup runs: what it will record. */
export function SetupReview({ form }: { form: SetupForm }) {
  const { t } = useTranslation();
  return (
    <div className="rounded-[var(--radius-card)] border border-border bg-inset p-4">
      <h2 className="text-[15px] font-semibold">{t('setup.reviewTitle')}</h2>
      <dl className="mt-3 grid grid-cols-[max-content_1fr] gap-x-6 gap-y-2 text-[13px]">
        <dt className="text-muted">{t('setup.companyName')}</dt>
        <dd dir="auto">{form.companyName}</dd>
        <dt className="text-muted">{t('setup.fullName')}</dt>
        <dd dir="auto">{form.fullName}</dd>
      </dl>
    </div>
  );
}

interface SetupDoneProps {
  form: SetupForm;
  recoveryKey: string;
  onStored: (stored: boolean) => void;
}

/** The setup done: the company and administrator recorded, and the recovery key to keep. */
export function SetupDone({ form, recoveryKey, onStored }: SetupDoneProps) {
  const { t } = useTranslation();
  return (
    <>
      <div className="flex items-start gap-3 rounded-[var(--radius-card)] border border-emerald-200 bg-emerald-50 p-4 text-emerald-700 dark:border-emerald-500/20 dark:bg-emerald-500/10 dark:text-emerald-400">
        <CircleCheck aria-hidden="true" className="size-6 shrink-0" />
        <div>
          <p className="font-semibold">{t('setup.ready')}</p>
          <p className="text-[13px]">
            <bdi>{form.companyName}</bdi>
            {' · '}
            <bdi>{form.fullName}</bdi>
          </p>
        </div>
      </div>
      {recoveryKey !== '' && <RecoveryKeyPanel value={recoveryKey} onStored={onStored} />}
    </>
  );
}
