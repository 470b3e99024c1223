import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowLeft, ArrowRight, Building2, Check, CircleCheck, Globe, ShieldCheck, User } from 'lucide-react';
import { completeInitialSetup, type SetupInput } from '../../lib/commands';
import { recoveryErrorKey } from '../../lib/errors';
import { passwordPolicy } from '../../lib/passwordPolicy';
import { usePreferencesStore } from '../../stores/preferencesStore';
import { FormField, PasswordField, inputClass } from '../../components/FormField';
import { Button } from '../../components/Button';
import { Spinner } from '../../components/Spinner';
import { RecoveryKeyPanel } from '../../components/RecoveryKeyPanel';
import { BrandMark } from '../../layout/BrandMark';

type Step = 1 | 2 | 3 | 4;
type FieldName = 'companyName' | 'city' | 'fullName' | 'username' | 'password';
// Errors are kept as dictionary keys and translated when drawn, so they follow a language switch.
type FieldErrors = Partial<Record<FieldName, string>>;

// The values typed in the wizard: everything the setup sends but the language.
type Form = Omit<SetupInput, 'language'>;

const EMPTY_FORM: Form = { companyName: '', city: '', phone: '', email: '', fullName: '', username: '', password: '' };

export const USERNAME_MIN_CODE_POINTS = 3;
export const USERNAME_MAX_CODE_POINTS = 128;

const STEPS = [
  { step: 1, label: 'setup.step1', icon: Globe, title: 'setup.title1', subtitle: 'setup.subtitle1' },
  { step: 2, label: 'setup.step2', icon: Building2, title: 'setup.title2', subtitle: 'setup.subtitle2' },
  { step: 3, label: 'setup.step3', icon: User, title: 'setup.title3', subtitle: 'setup.subtitle3' },
  { step: 4, label: 'setup.step4', icon: ShieldCheck, title: 'setup.step4', subtitle: 'setup.subtitle4' },
] as const;

/** The message key of the step-3 user name rule, or undefined when it passes. */
export function usernameRuleKey(username: string): string | undefined {
  if (username === '') return 'setup.required';
  const length = [...username.trim()].length;
  if (length < USERNAME_MIN_CODE_POINTS || length > USERNAME_MAX_CODE_POINTS) return 'recovery.errors.SETUP_USERNAME';
  return undefined;
}

export function SetupWizard({ onComplete }: { onComplete: () => void }) {
  const { t } = useTranslation();
  const language = usePreferencesStore((state) => state.language);
  const setLanguage = usePreferencesStore((state) => state.setLanguage);
  const [form, setForm] = useState<Form>(EMPTY_FORM);
  const [confirmation, setConfirmation] = useState('');
  const [step, setStep] = useState<Step>(1);
  const [error, setError] = useState('');
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const [submitting, setSubmitting] = useState(false);
  const [success, setSuccess] = useState(false);
  const [recoveryKey, setRecoveryKey] = useState('');
  const [stored, setStored] = useState(false);
  const pending = useRef(false);
  const mounted = useRef(true);
  const contentRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const mismatchKey = 'admin.passwordMismatch';
  const hasError = error !== '' || Object.values(fieldErrors).some(Boolean);

  useEffect(() => {
    if (!hasError) return;
    const target = contentRef.current?.querySelector<HTMLElement>('[aria-invalid="true"], [role="alert"]');
    target?.focus();
  }, [error, fieldErrors, step, hasError]);

  // Each step opens with the focus on its first control: the chosen language, the first field,
  // or the heading of the review.
  useEffect(() => {
    const content = contentRef.current;
    if (!content) return;
    const first =
      content.querySelector<HTMLElement>('input:not([disabled]), [aria-pressed="true"]') ??
      content.querySelector<HTMLElement>('h1');
    first?.focus();
  }, [step, success]);

  const set = (name: keyof Form) => (event: { target: { value: string } }) =>
    setForm((current) => ({ ...current, [name]: event.target.value }));

  const checkStep2 = (): boolean => {
    const errors: FieldErrors = {};
    if (form.companyName.trim() === '') errors.companyName = 'recovery.errors.SETUP_COMPANY';
    if (form.city.trim() === '') errors.city = 'recovery.errors.SETUP_CITY';
    setFieldErrors(errors);
    if (Object.keys(errors).length > 0) return false;
    if (form.phone.trim() === '' && form.email.trim() === '') {
      setError('recovery.errors.SETUP_CONTACT');
      return false;
    }
    return true;
  };

  const checkStep3 = (): boolean => {
    if (form.password !== confirmation) {
      setError(mismatchKey);
      return false;
    }
    const errors: FieldErrors = {};
    if (form.fullName.trim() === '') errors.fullName = 'recovery.errors.SETUP_ADMIN';
    const usernameKey = usernameRuleKey(form.username);
    if (usernameKey) errors.username = usernameKey;
    if (form.password === '') errors.password = 'setup.required';
    else if (!passwordPolicy(form.password)) errors.password = 'recovery.errors.PASSWORD_POLICY';
    setFieldErrors(errors);
    return Object.keys(errors).length === 0;
  };

  const submit = async () => {
    if (pending.current) return;
    pending.current = true;
    setSubmitting(true);
    try {
      const answer = await completeInitialSetup({ ...form, language: usePreferencesStore.getState().language });
      if (!mounted.current) return;
      if (answer?.status === 'already_configured') {
        onComplete();
        return;
      }
      setRecoveryKey(typeof answer?.recoveryKey === 'string' ? answer.recoveryKey : '');
      setSuccess(true);
    } catch (rejection) {
      if (mounted.current) setError(recoveryErrorKey(rejection));
    } finally {
      pending.current = false;
      if (mounted.current) setSubmitting(false);
    }
  };

  const forward = () => {
    if (success) {
      setRecoveryKey('');
      onComplete();
      return;
    }
    setError('');
    if (step === 1) {
      setFieldErrors({});
      setStep(2);
    } else if (step === 2) {
      if (checkStep2()) {
        setFieldErrors({});
        setStep(3);
      }
    } else if (step === 3) {
      if (checkStep3()) {
        setFieldErrors({});
        setStep(4);
      }
    } else {
      void submit();
    }
  };

  const back = () => {
    setError('');
    setFieldErrors({});
    setStep((current) => (current > 1 ? ((current - 1) as Step) : current));
  };

  const current = STEPS[step - 1];
  const StageIcon = current.icon;
  const heading = step === 4 && success ? t('setup.title4') : t(current.title);
  const showMismatchUnderField = step === 3 && error === mismatchKey;
  const fieldError = (name: FieldName) => (fieldErrors[name] ? t(fieldErrors[name]) : undefined);
  const finishDisabled = submitting || (success && recoveryKey !== '' && !stored);

  return (
    <div className="flex min-h-screen bg-page text-text" dir={language === 'ar' ? 'rtl' : 'ltr'}>
      <aside className="hidden w-[300px] shrink-0 flex-col gap-10 bg-brand-700 p-8 text-white md:flex">
        <div className="flex items-center gap-3">
          <BrandMark size={40} />
          <div>
            <div dir="ltr" className="text-[16px] tracking-wide">
              TAVREL <strong>ORVANTA</strong>
            </div>
            <div className="text-[12px] text-brand-100">{t('brand.subtitle')}</div>
          </div>
        </div>
        <ol aria-label={t('setup.progressLabel')} className="flex flex-col gap-3">
          {STEPS.map((entry) => {
            const passed = entry.step < step || (entry.step === 4 && success);
            const isCurrent = entry.step === step;
            return (
              <li
                key={entry.step}
                aria-current={isCurrent ? 'step' : undefined}
                data-state={passed ? 'passed' : isCurrent ? 'current' : 'coming'}
                className={`flex items-center gap-3 rounded-[var(--radius-control)] px-3 py-2 ${
                  isCurrent ? 'bg-white/15 font-semibold' : passed ? 'text-white' : 'text-brand-100'
                }`}
              >
                <span className="flex size-7 items-center justify-center rounded-full border border-white/40 text-[13px]">
                  {passed ? <Check aria-hidden="true" className="size-4" /> : entry.step}
                </span>
                {t(entry.label)}
              </li>
            );
          })}
        </ol>
      </aside>
      <main className="flex flex-1 items-center justify-center p-6">
        {/* One form per step: Enter in a field goes forward as "Continuer" does. */}
        <form
          noValidate
          onSubmit={(event) => {
            event.preventDefault();
            if (!finishDisabled) forward();
          }}
          className="w-full max-w-[560px] rounded-[var(--radius-card)] border border-border bg-surface p-8 shadow-card"
        >
          <div ref={contentRef}>
            <div className="flex size-12 items-center justify-center rounded-[var(--radius-card)] bg-primary-subtle text-primary">
              <StageIcon aria-hidden="true" className="size-6" />
            </div>
            <h1 tabIndex={-1} className="mt-4 text-[24px] font-semibold focus:outline-none">
              {heading}
            </h1>
            <p className="mt-1 text-muted">{t(current.subtitle)}</p>

            <div className="mt-6 flex flex-col gap-4">
              {step === 1 && (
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
              )}
              {step === 2 && (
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
              )}
              {step === 3 && (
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
                  <PasswordField label={t('recovery.confirm')} error={showMismatchUnderField ? t(error) : undefined}>
                    <input
                      id="setup-confirm"
                      autoComplete="new-password"
                      className={inputClass}
                      value={confirmation}
                      onChange={(event) => setConfirmation(event.target.value)}
                    />
                  </PasswordField>
                </>
              )}
              {step === 4 && !success && !submitting && (
                <div className="rounded-[var(--radius-card)] border border-border bg-inset p-4">
                  <h2 className="text-[15px] font-semibold">{t('setup.reviewTitle')}</h2>
                  <dl className="mt-3 grid grid-cols-[max-content_1fr] gap-x-6 gap-y-2 text-[13px]">
                    <dt className="text-muted">{t('setup.companyName')}</dt>
                    <dd dir="auto">{form.companyName}</dd>
                    <dt className="text-muted">{t('setup.fullName')}</dt>
                    <dd dir="auto">{form.fullName}</dd>
                  </dl>
                </div>
              )}
              {step === 4 && submitting && (
                <div role="status" className="flex items-center gap-3 text-muted">
                  <Spinner className="size-5 text-primary" />
                  {t('common.loading')}
                </div>
              )}
              {step === 4 && success && (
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
                  {recoveryKey !== '' && <RecoveryKeyPanel value={recoveryKey} onStored={setStored} />}
                </>
              )}
            </div>

            {error && !showMismatchUnderField && (
              <p
                role="alert"
                tabIndex={-1}
                data-testid="setup-error"
                className="mt-4 rounded-[var(--radius-control)] border border-rose-200 bg-rose-50 px-3 py-2 text-[13px] text-rose-700 dark:border-rose-500/20 dark:bg-rose-500/10 dark:text-rose-400"
              >
                {t(error)}
              </p>
            )}
          </div>

          <div className="mt-8 flex items-center justify-between gap-3">
            <Button variant="secondary" onClick={back} disabled={step === 1 || submitting || success}>
              <ArrowLeft aria-hidden="true" className="icon-directional size-4" />
              {t('setup.back')}
            </Button>
            <Button type="submit" disabled={finishDisabled} data-testid="setup-forward">
              {submitting ? t('common.loading') : step === 4 ? t('setup.finish') : t('setup.continue')}
              {!submitting && <ArrowRight aria-hidden="true" className="icon-directional size-4" />}
            </Button>
          </div>
        </form>
      </main>
    </div>
  );
}
