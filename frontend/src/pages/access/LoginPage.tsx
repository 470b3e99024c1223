import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowRight, UsersRound } from 'lucide-react';
import { login } from '../../lib/commands';
import { useAuthStore } from '../../stores/authStore';
import { usePreferencesStore } from '../../stores/preferencesStore';
import { FormField, PasswordField, inputClass } from '../../components/FormField';
import { Button } from '../../components/Button';
import { BrandMark } from '../../layout/BrandMark';
import { FormAlert } from '../../components/shared/Notice';
import { RecoveryPage } from './RecoveryPage';

const ERROR_ID = 'login-error';

export function LoginPage({ onSuccess }: { onSuccess: () => void }) {
  const { t } = useTranslation();
  const language = usePreferencesStore((state) => state.language);
  const setLanguage = usePreferencesStore((state) => state.setLanguage);
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [rememberMe, setRememberMe] = useState(true);
  // The key of the error text, translated when drawn so that it follows a language switch.
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [recovery, setRecovery] = useState(false);
  const [capsLock, setCapsLock] = useState(false);
  const pending = useRef(false);
  const usernameRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  const mounted = useRef(true);
  const [focusRequest, setFocusRequest] = useState(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!recovery) usernameRef.current?.focus();
  }, [recovery]);

  // After a failed sign-in the focus goes to the password, once the inputs are enabled again.
  useEffect(() => {
    if (focusRequest > 0 && !busy) passwordRef.current?.focus();
  }, [focusRequest, busy]);

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (pending.current) return;
    pending.current = true;
    setBusy(true);
    setError('');
    try {
      const session = await login(username, password, rememberMe);
      useAuthStore.getState().setSession(session.user, session.sessionId);
      onSuccess();
    } catch {
      if (mounted.current) {
        setError('auth.invalidLogin');
        setFocusRequest((count) => count + 1);
      }
    } finally {
      pending.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  if (recovery) return <RecoveryPage onBack={() => setRecovery(false)} />;

  const onPasswordKeyUp = (event: KeyboardEvent<HTMLInputElement>) => {
    setCapsLock(event.getModifierState?.('CapsLock') ?? false);
  };

  const invalid = error ? true : undefined;
  const describedBy = error ? ERROR_ID : undefined;

  return (
    <div className="flex min-h-screen bg-page text-text" dir={language === 'ar' ? 'rtl' : 'ltr'}>
      <aside className="relative hidden w-[44%] flex-col justify-between bg-brand-700 p-10 text-white md:flex">
        <div className="flex w-fit items-center gap-3" dir="ltr">
          <BrandMark size={44} />
          <span className="text-[18px] tracking-wide">
            TAVREL <strong className="font-bold">ORVANTA</strong>
          </span>
        </div>
        <div className="max-w-md">
          <UsersRound aria-hidden="true" className="mb-6 size-12 text-brand-200" />
          <h2 className="text-[28px] font-semibold leading-tight">{t('auth.brandTitle')}</h2>
          <p className="mt-4 text-brand-100">{t('auth.brandDescription')}</p>
          <ul className="mt-6 flex flex-wrap gap-2">
            {['navigation.personnel', 'navigation.time', 'navigation.reports'].map((key) => (
              <li key={key} className="rounded-full border border-white/30 px-3 py-1 text-[12px]">
                {t(key)}
              </li>
            ))}
          </ul>
        </div>
        <p className="text-[12px] text-brand-200">{t('brand.subtitle')}</p>
      </aside>
      <main className="flex flex-1 items-center justify-center p-6" aria-busy={busy || undefined}>
        <div className="w-full max-w-[420px]">
          <div role="group" aria-label={t('topbar.language')} className="mb-8 flex justify-end gap-2">
            {(['fr', 'ar'] as const).map((code) => (
              <button
                key={code}
                type="button"
                aria-pressed={language === code}
                disabled={busy}
                onClick={() => setLanguage(code)}
                className={`rounded-[var(--radius-control)] border px-3 py-1.5 text-[13px] ${
                  language === code
                    ? 'border-primary-border bg-primary-subtle text-selected-fg'
                    : 'border-border bg-surface text-text hover:bg-hover-tint'
                }`}
              >
                {code === 'fr' ? t('common.languageFrench') : t('common.languageArabic')}
              </button>
            ))}
          </div>
          <p className="text-[13px] font-medium text-primary">{t('auth.workspace')}</p>
          <h1 className="mt-1 text-[24px] font-semibold">{t('auth.loginTitle')}</h1>
          <p className="mt-1 text-muted">{t('auth.loginSubtitle')}</p>
          <form className="mt-6 flex flex-col gap-4" onSubmit={(event) => void submit(event)} noValidate>
            <FormField label={t('auth.username')} required busy={busy}>
              <input
                ref={usernameRef}
                id="login-username"
                name="username"
                autoComplete="username"
                dir="ltr"
                className={inputClass}
                value={username}
                onChange={(event) => setUsername(event.target.value)}
                aria-invalid={invalid}
                aria-describedby={describedBy}
              />
            </FormField>
            <PasswordField label={t('auth.password')} required busy={busy}>
              <input
                ref={passwordRef}
                id="login-password"
                name="password"
                autoComplete="current-password"
                className={inputClass}
                value={password}
                onChange={(event) => setPassword(event.target.value)}
                onKeyUp={onPasswordKeyUp}
                aria-invalid={invalid}
                aria-describedby={describedBy}
              />
            </PasswordField>
            <div className="flex items-center justify-between gap-3">
              <label className="flex items-center gap-2 text-[13px]">
                <input
                  type="checkbox"
                  name="rememberMe"
                  checked={rememberMe}
                  disabled={busy}
                  onChange={(event) => setRememberMe(event.target.checked)}
                  className="size-4 accent-brand-600"
                />
                {t('auth.remember')}
              </label>
              <button
                type="button"
                disabled={busy}
                onClick={() => setRecovery(true)}
                className="text-[13px] text-link underline-offset-2 hover:underline disabled:opacity-60"
              >
                {t('recovery.forgot')}
              </button>
            </div>
            {capsLock && (
              <p role="status" className="text-[12px] text-warning">
                {t('recovery.caps')}
              </p>
            )}
            <FormAlert id={ERROR_ID} messageKey={error} />
            <Button type="submit" disabled={busy} className="mt-2 w-full justify-center">
              {busy ? t('common.loading') : t('auth.login')}
              {!busy && <ArrowRight aria-hidden="true" className="icon-directional size-4" />}
            </Button>
          </form>
        </div>
      </main>
    </div>
  );
}
