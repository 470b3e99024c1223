import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useLatestCall } from '../hooks/useLatestCall';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { checkAppInitialized, restoreSession } from '../lib/commands';
import { useAuthStore } from '../stores/authStore';
import { Spinner } from '../components/Spinner';
import { Button } from '../components/Button';
import { SetupWizard } from '../pages/access/SetupWizard';
import { LoginPage } from '../pages/access/LoginPage';
import { RecoveryPage } from '../pages/access/RecoveryPage';
import { AppRoutes } from './AppRoutes';
import { requiredPermission } from './navigation';
import { usePermissions } from '../hooks/usePermissions';

export type BootState = 'loading' | 'error' | 'setup' | 'login' | 'app';

/** Decides, when the window opens, which of the wizard, sign-in or application is shown. */
export function AppBootstrap() {
  const [state, setState] = useState<BootState>('loading');
  // Set by a sign-in until the page the window shows has been checked against the user's rights.
  const [landing, setLanding] = useState(false);
  const begin = useLatestCall();
  const user = useAuthStore((store) => store.user);

  const start = useCallback(async () => {
    const current = begin();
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
  }, [begin]);

  // A removed bootstrap drops the late answers of its run.
  useEffect(() => {
    void start();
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
      return (
        <LoginPage
          onSuccess={() => {
            setLanding(true);
            setState('app');
          }}
        />
      );
    case 'app':
      if (!user) return <LoadingScreen />;
      if (user.mustChangePassword) return <RecoveryPage forced onBack={() => setState('login')} />;
      if (landing) return <SignInLanding onDone={() => setLanding(false)} />;
      return <AppRoutes />;
  }
}

/**
 * Right after a sign-in the window still shows the page of the previous session: when the new
 * user may not open it, the application opens on the home page instead of the refusal screen.
 */
function SignInLanding({ onDone }: { onDone: () => void }) {
  const { loading, hasPermission } = usePermissions();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  useEffect(() => {
    if (loading) return;
    const needed = requiredPermission(pathname);
    if (needed !== undefined && !hasPermission(needed)) void navigate('/', { replace: true });
    onDone();
  }, [loading, hasPermission, pathname, navigate, onDone]);
  return <LoadingScreen />;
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
