import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowLeft, ArrowRight } from 'lucide-react';
import { completeInitialSetup } from '../../lib/commands';
import { recoveryErrorKey } from '../../lib/errors';
import { passwordPolicy } from '../../lib/passwordPolicy';
import { usePreferencesStore } from '../../stores/preferencesStore';
import { Button } from '../../components/Button';
import { Spinner } from '../../components/Spinner';
import { SETUP_STEPS, SetupProgress, type SetupStep } from './SetupProgress';
import {
  SetupAdminFields,
  SetupCompanyFields,
  SetupDone,
  SetupLanguageChoice,
  SetupReview,
  type SetupFieldSetter,
  type SetupForm,
} from './SetupStepFields';

type FieldName = 'companyName' | 'city' | 'fullName' | 'username' | 'password';
// Errors are kept as dictionary keys and translated when drawn, so they follow a language switch.
type FieldErrors = Partial<Record<FieldName, string>>;

const EMPTY_FORM: SetupForm = { companyName: '', city: '', phone: '', email: '', fullName: '', username: '', password: '' };

export const USERNAME_MIN_CODE_POINTS = 3;
export const USERNAME_MAX_CODE_POINTS = 128;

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
  const [form, setForm] = useState<SetupForm>(EMPTY_FORM);
  const [confirmation, setConfirmation] = useState('');
  const [step, setStep] = useState<SetupStep>(1);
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

  const set: SetupFieldSetter = (name) => (event: { target: { value: string } }) =>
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
    setStep((current) => (current > 1 ? ((current - 1) as SetupStep) : current));
  };

  const current = SETUP_STEPS[step - 1];
  const StageIcon = current.icon;
  const heading = step === 4 && success ? t('setup.title4') : t(current.title);
  const showMismatchUnderField = step === 3 && error === mismatchKey;
  const fieldError = (name: FieldName) => (fieldErrors[name] ? t(fieldErrors[name]) : undefined);
  const finishDisabled = submitting || (success && recoveryKey !== '' && !stored);

  return (
    <div className="flex min-h-screen bg-page text-text" dir={language === 'ar' ? 'rtl' : 'ltr'}>
      <SetupProgress step={step} success={success} />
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
              {step === 1 && <SetupLanguageChoice language={language} setLanguage={setLanguage} />}
              {step === 2 && <SetupCompanyFields form={form} set={set} fieldError={fieldError} />}
              {step === 3 && (
                <SetupAdminFields
                  form={form}
                  set={set}
                  fieldError={fieldError}
                  confirmation={confirmation}
                  setConfirmation={setConfirmation}
                  mismatchError={showMismatchUnderField ? t(error) : undefined}
                />
              )}
              {step === 4 && !success && !submitting && <SetupReview form={form} />}
              {step === 4 && submitting && (
                <div role="status" className="flex items-center gap-3 text-muted">
                  <Spinner className="size-5 text-primary" />
                  {t('common.loading')}
                </div>
              )}
              {step === 4 && success && <SetupDone form={form} recoveryKey={recoveryKey} onStored={setStored} />}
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
