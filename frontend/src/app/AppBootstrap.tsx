import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { checkAppInitialized, restoreSession } from '../lib/commands';
import { useAuthStore } from '../stores/authStore';
import { Spinner } from '../components/Spinner';
import { Button } from '../components/Button';
import { SetupWizard } from '../pages/access/SetupWizard';
import { LoginPage } from '../pages/access/LoginPage';
import { RecoveryPage } from '../pages/access/RecoveryPage';
import { AppRoutes } from '../layout/AppRoutes';

export type BootState = 'loading' | 'error' | 'setup' | 'login' | 'app';

/** Decides, when the window opens, which of the wizard, sign-in or application is shown. */
export function AppBootstrap() {
  const [state, setState] = useState<BootState>('loading');
  const run = useRef(0);
  const user = useAuthStore((store) => store.user);

  const start = useCallback(async () => {
    const id = ++run.current;
    const current = () => run.current === id;
    setState('loading');
    try {
      const session = await restoreSession();
      if (!current()) return;
      useAuthStore.getState().setSession(session.user, session.sessionId);
      setState('app');
      return;
    } catch {
      if (!current()) return;
      useAuthStore.getState().clearSession();
    }
    try {
      const initialized = await checkAppInitialized();
      if (!current()) return;
      if (initialized === true) setState('login');
      else if (initialized === false) setState('setup');
      else setState('error');
    } catch {
      if (current()) setState('error');
    }
  }, []);

  useEffect(() => {
    void start();
    return () => {
      // A removed bootstrap drops the late answers of its run.
      run.current += 1;
    };
  }, [start]);

  // Leaving the application as soon as the session is gone (sign-out, forced change done).
  useEffect(() => {
    if (state === 'app' && !user) setState('login');
  }, [state, user]);

  switch (state) {
    case 'loading':
      return <LoadingScreen />;
    case 'error':
      return <ErrorScreen onRetry={() => void start()} />;
    case 'setup':
      return <SetupWizard onComplete={() => setState('login')} />;
    case 'login':
      return <LoginPage onSuccess={() => setState('app')} />;
    case 'app':
      if (!user) return <LoadingScreen />;
      if (user.mustChangePassword) return <RecoveryPage forced onBack={() => setState('login')} />;
      return <AppRoutes />;
  }
}

function Centered({ children }: { children: ReactNode }) {
  return <div className="flex min-h-screen items-center justify-center bg-page p-6 text-text">{children}</div>;
}

function LoadingScreen() {
  const { t } = useTranslation();
  return (
    <Centered>
      <div role="status" className="flex flex-col items-center gap-3 text-muted">
        <Spinner className="size-8 text-primary" />
        <span>{t('common.loading')}</span>
      </div>
    </Centered>
  );
}

function ErrorScreen({ onRetry }: { onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <Centered>
      <div className="w-full max-w-md rounded-[var(--radius-card)] border border-border bg-surface p-8 text-center shadow-card">
        <h1 className="text-xl font-semibold">{t('common.errorTitle')}</h1>
        <p role="alert" className="mt-2 text-muted">
          {t('common.errorDescription')}
        </p>
        <Button className="mt-6" onClick={onRetry}>
          {t('common.retry')}
        </Button>
      </div>
    </Centered>
  );
}
