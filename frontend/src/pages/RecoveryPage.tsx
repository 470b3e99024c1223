import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowLeft, Hourglass } from 'lucide-react';
import { changeRequiredPassword } from '../lib/commands';
import { recoveryErrorKey } from '../lib/errors';
import { passwordPolicy } from '../lib/passwordPolicy';
import { useAuthStore } from '../stores/authStore';
import { usePreferencesStore } from '../stores/preferencesStore';
import { PasswordField, inputClass } from '../components/FormField';
import { Button } from '../components/Button';
import { BrandMark } from '../layout/BrandMark';

interface RecoveryPageProps {
  forced?: boolean;
  onBack: () => void;
}

function Card({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const language = usePreferencesStore((state) => state.language);
  return (
    <div className="flex min-h-screen items-center justify-center bg-page p-6 text-text" dir={language === 'ar' ? 'rtl' : 'ltr'}>
      <div className="w-full max-w-[480px] rounded-[var(--radius-card)] border border-border bg-surface p-8 shadow-card">
        <div className="mb-6 flex items-center gap-3">
          <BrandMark size={40} />
          <div>
            <div dir="ltr" className="text-[16px] tracking-wide">
              {'TAVREL '}
              <strong>ORVANTA</strong>
            </div>
            <div className="text-[12px] text-muted">{t('brand.subtitle')}</div>
          </div>
        </div>
        {children}
      </div>
    </div>
  );
}

/** Account recovery: the forced password change here; the other modes come with recovery. */
export function RecoveryPage({ forced = false, onBack }: RecoveryPageProps) {
  if (forced) return <ForcedChange onDone={onBack} />;
  return <RecoveryComing onBack={onBack} />;
}

function RecoveryComing({ onBack }: { onBack: () => void }) {
  const { t } = useTranslation();
  return (
    <Card>
      <h1 className="text-[20px] font-semibold">{t('recovery.title')}</h1>
      <div data-testid="coming-soon" className="mt-4 flex items-start gap-3 rounded-[var(--radius-card)] bg-inset p-4">
        <Hourglass aria-hidden="true" className="mt-0.5 size-5 text-muted" />
        <div>
          <p className="font-medium">{t('common.comingSoon')}</p>
          <p className="text-[13px] text-muted">{t('common.comingSoonDescription')}</p>
        </div>
      </div>
      <Button variant="secondary" className="mt-6" onClick={onBack}>
        <ArrowLeft aria-hidden="true" className="icon-directional size-4" />
        {t('recovery.back')}
      </Button>
    </Card>
  );
}

const RULE_ID = 'forced-password-rule';

function ForcedChange({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const pending = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (pending.current) return;
    if (!passwordPolicy(password)) {
      setError(t('recovery.errors.PASSWORD_POLICY'));
      return;
    }
    if (password !== confirmation) {
      setError(t('recovery.errors.MISMATCH'));
      return;
    }
    pending.current = true;
    setBusy(true);
    setError('');
    try {
      await changeRequiredPassword(password);
      if (!mounted.current) return;
      setPassword('');
      setConfirmation('');
      useAuthStore.getState().clearSession();
      onDone();
    } catch (rejection) {
      if (mounted.current) setError(t(recoveryErrorKey(rejection)));
    } finally {
      pending.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  return (
    <Card>
      <h1 className="text-[20px] font-semibold">{t('recovery.forced')}</h1>
      <p className="mt-1 text-muted">{t('recovery.forcedNote')}</p>
      <form className="mt-6 flex flex-col gap-4" onSubmit={(event) => void submit(event)} noValidate aria-busy={busy || undefined}>
        <PasswordField label={t('recovery.newPassword')} required busy={busy}>
          <input
            id="forced-new-password"
            autoComplete="new-password"
            className={inputClass}
            value={password}
            aria-describedby={RULE_ID}
            onChange={(event) => setPassword(event.target.value)}
          />
        </PasswordField>
        <PasswordField label={t('recovery.confirm')} required busy={busy}>
          <input
            id="forced-confirm"
            autoComplete="new-password"
            className={inputClass}
            value={confirmation}
            onChange={(event) => setConfirmation(event.target.value)}
          />
        </PasswordField>
        <p id={RULE_ID} className="text-[12px] text-muted">
          {t('recovery.errors.PASSWORD_POLICY')}
        </p>
        {error && (
          <p role="alert" className="text-[13px] text-danger">
            {error}
          </p>
        )}
        <Button type="submit" disabled={busy} className="w-full justify-center">
          {busy ? t('common.loading') : t('recovery.change')}
        </Button>
      </form>
    </Card>
  );
}
