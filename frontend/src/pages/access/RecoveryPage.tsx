import { useEffect, useEffectEvent, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowLeft, Copy, Download, FileKey } from 'lucide-react';
import {
  changeRequiredPassword,
  completeSupportRecovery,
  createRecoveryRequest,
  getInstallationId,
  inspectSupportRecoveryFile,
  prepareAdminRecovery,
  prepareSupportRecovery,
  recoverAdminKey,
  saveRecoveryRequest,
  type RecoveryRequest,
} from '../../lib/commands';
import { pickFile, saveFileDialog } from '../../lib/dialogs';
import { fileErrorKey, recoveryErrorKey } from '../../lib/errors';
import { passwordPolicy } from '../../lib/passwordPolicy';
import { useAuthStore } from '../../stores/authStore';
import { usePreferencesStore } from '../../stores/preferencesStore';
import { FormField, PasswordField, inputClass } from '../../components/FormField';
import { RecoveryKeyPanel } from '../../components/RecoveryKeyPanel';
import { Button } from '../../components/Button';
import { BrandMark } from '../../layout/BrandMark';
import { FormAlert } from '../../components/shared/Notice';
import { TextWithCodes } from '../../components/shared/Isolated';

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

interface NewPasswordFieldsProps {
  idPrefix: string;
  password: string;
  confirmation: string;
  busy: boolean;
  onPassword: (value: string) => void;
  onConfirmation: (value: string) => void;
  /** The field the shown error is about, marked invalid and described by the error. */
  invalid?: ProblemField | null;
  errorId?: string;
}

/** The new password, its confirmation and the rule that describes it. */
function NewPasswordFields({
  idPrefix,
  password,
  confirmation,
  busy,
  onPassword,
  onConfirmation,
  invalid = null,
  errorId,
}: NewPasswordFieldsProps) {
  const { t } = useTranslation();
  const ruleId = `${idPrefix}-password-rule`;
  const describe = (field: ProblemField, base?: string) =>
    [base, invalid === field ? errorId : undefined].filter(Boolean).join(' ') || undefined;
  return (
    <>
      <PasswordField label={t('recovery.newPassword')} required busy={busy}>
        <input
          id={`${idPrefix}-new-password`}
          autoComplete="new-password"
          className={inputClass}
          value={password}
          aria-invalid={invalid === 'password' || undefined}
          aria-describedby={describe('password', ruleId)}
          onChange={(event) => onPassword(event.target.value)}
        />
      </PasswordField>
      <PasswordField label={t('recovery.confirm')} required busy={busy}>
        <input
          id={`${idPrefix}-confirm`}
          autoComplete="new-password"
          className={inputClass}
          value={confirmation}
          aria-invalid={invalid === 'confirmation' || undefined}
          aria-describedby={describe('confirmation')}
          onChange={(event) => onConfirmation(event.target.value)}
        />
      </PasswordField>
      <p id={ruleId} className="text-[12px] text-muted">
        <TextWithCodes text={t('recovery.errors.PASSWORD_POLICY')} />
      </p>
    </>
  );
}

/** Account recovery without a session (owner key or Tavrel support), or the forced password change. */
export function RecoveryPage({ forced = false, onBack }: RecoveryPageProps) {
  if (forced) return <ForcedChange onDone={onBack} />;
  return <AccountRecovery onBack={onBack} />;
}

const REQUEST_EXTENSION = 'tavrel-recovery-request';
const ARTIFACT_EXTENSION = 'tavrel-recovery';
const KEY_MAX = 256;
const USERNAME_MAX = 128;

/** The file name suggested for an exported request. */
export function requestFileName(requestId: string): string {
  return `Tavrel-Recovery-Request-${requestId.slice(0, 8)}.${REQUEST_EXTENSION}`;
}

/** The last part of a path chosen in a dialog, whichever separator it uses. */
function lastPathPart(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] ?? '';
}

type ProblemField = 'password' | 'confirmation' | 'key';

/** The field an error key is about, or null when it concerns the whole form. */
export function problemFieldOf(errorKey: string): ProblemField | null {
  switch (errorKey) {
    case 'recovery.errors.PASSWORD_POLICY':
    case 'recovery.errors.PASSWORD_REUSE':
      return 'password';
    case 'recovery.errors.MISMATCH':
      return 'confirmation';
    case 'recovery.errors.RECOVERY_INVALID':
      return 'key';
    default:
      return null;
  }
}

/**
 * Once an error shows and the form is usable again, the focus goes to the field it is
 * about (found by id), else to the error itself.
 */
function useFormError(idPrefix: string) {
  // The key of the shown error (translated when drawn) and a count of the errors raised.
  const [error, setError] = useState('');
  const [raised, setRaised] = useState(0);
  const alert = useRef<HTMLParagraphElement>(null);
  const fail = (key: string) => {
    setError(key);
    setRaised((count) => count + 1);
  };
  const field = error ? problemFieldOf(error) : null;
  const fieldId = (name: ProblemField) => (name === 'key' ? `${idPrefix}-owner-key` : name === 'password' ? `${idPrefix}-new-password` : `${idPrefix}-confirm`);
  const focusError = (busy: boolean) => {
    if (raised === 0 || !error || busy) return;
    const target = (field ? document.getElementById(fieldId(field)) : null) ?? alert.current;
    target?.focus();
  };
  return { error, setError, fail, raised, field, alert, focusError };
}

/** Moves the focus to the field of each newly raised error, once the controls are enabled again. */
function useErrorFocus(form: ReturnType<typeof useFormError>, busy: boolean) {
  const focusError = useEffectEvent(() => form.focusError(busy));
  // Runs for each raised error and when the form becomes usable again.
  useEffect(() => {
    focusError();
  }, [form.raised, busy]);
}

/** The local checks of a new password: the key of the first one that fails, else null. */
function newPasswordProblem(password: string, confirmation: string): string | null {
  if (!passwordPolicy(password)) return 'recovery.errors.PASSWORD_POLICY';
  if (password !== confirmation) return 'recovery.errors.MISMATCH';
  return null;
}

/**
 * One backend call or dialog at a time: `run` drops a call made while another is pending,
 * and `alive` tells whether the screen is still shown, so late answers are not used.
 */
function useExclusiveCall() {
  const [busy, setBusy] = useState(false);
  const pending = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const alive = () => mounted.current;
  const run = async (body: () => Promise<void>, onError: (rejection: unknown) => void) => {
    if (pending.current) return;
    pending.current = true;
    setBusy(true);
    try {
      await body();
    } catch (rejection) {
      if (mounted.current) onError(rejection);
    } finally {
      pending.current = false;
      if (mounted.current) setBusy(false);
    }
  };
  return { busy, pending: () => pending.current, alive, run };
}

function AccountRecovery({ onBack }: { onBack: () => void }) {
  const { t } = useTranslation();
  const [machineId, setMachineId] = useState('');
  const [key, setKey] = useState('');
  const [supportMode, setSupportMode] = useState(false);
  const [username, setUsername] = useState('');
  const [request, setRequest] = useState<RecoveryRequest | null>(null);
  const [status, setStatus] = useState('');
  const [authorization, setAuthorization] = useState('');
  const [authorizationFile, setAuthorizationFile] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const form = useFormError('recovery');
  const { error, setError, fail } = form;
  const [replacementKey, setReplacementKey] = useState('');
  const [stored, setStored] = useState(false);
  const [done, setDone] = useState(false);
  const { busy, pending, alive, run: runExclusive } = useExclusiveCall();
  useErrorFocus(form, busy);

  const askMachineId = useEffectEvent(() => {
    getInstallationId().then(
      (answer) => {
        if (alive()) setMachineId(answer?.machineId ?? '');
      },
      () => {
        if (alive()) setError('recovery.errors.AUTH_STORAGE');
      },
    );
  });
  useEffect(() => {
    // The screen opens with the focus in its first field; the machine's identifier is asked once.
    document.getElementById('recovery-owner-key')?.focus();
    askMachineId();
  }, []);

  // Every control is disabled while a call or dialog is pending; a refusal shows its text.
  const run = (body: () => Promise<void>, errorKey: (rejection: unknown) => string) =>
    runExclusive(body, (rejection) => fail(errorKey(rejection)));

  const switchMode = (support: boolean) => {
    setSupportMode(support);
    setStatus('');
    setError('');
  };

  const changeUsername = (value: string) => {
    setUsername(value);
    setRequest(null);
    setAuthorization('');
    setAuthorizationFile('');
    setStatus('');
  };

  const createRequest = () =>
    run(async () => {
      setError('');
      setRequest(null);
      setStatus('');
      const created = await createRecoveryRequest(username);
      if (!alive()) return;
      setRequest(created);
      setAuthorization('');
      setAuthorizationFile('');
    }, recoveryErrorKey);

  const copyRequest = async () => {
    if (!request) return;
    setStatus('');
    setError('');
    try {
      await navigator.clipboard.writeText(request.code);
      if (alive()) setStatus('recovery.requestCopied');
    } catch {
      if (alive()) fail('recovery.errors.COPY_FAILED');
    }
  };

  const exportRequest = () =>
    run(async () => {
      if (!request) return;
      setStatus('');
      setError('');
      const path = await saveFileDialog({
        defaultPath: requestFileName(request.requestId),
        filters: [{ name: t('recovery.request'), extensions: [REQUEST_EXTENSION] }],
      });
      if (!alive() || path === null || path === '') return;
      await saveRecoveryRequest(request.file, path);
      if (alive()) setStatus('recovery.requestExported');
    }, (rejection) => fileErrorKey(rejection) ?? recoveryErrorKey(rejection));

  const readAuthorization = () =>
    run(async () => {
      const choice = await pickFile({ filters: [{ name: t('recovery.artifact'), extensions: [ARTIFACT_EXTENSION] }] });
      if (!alive() || choice.status === 'cancelled') return;
      setAuthorization('');
      setAuthorizationFile('');
      const inspected = await inspectSupportRecoveryFile(choice.path);
      if (!alive()) return;
      setUsername(inspected.username);
      setAuthorization(inspected.artifact);
      setAuthorizationFile(lastPathPart(choice.path));
      setError('');
    }, (rejection) => fileErrorKey(rejection) ?? recoveryErrorKey(rejection));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (pending()) return;
    const problem = newPasswordProblem(password, confirmation);
    if (problem) {
      fail(problem);
      return;
    }
    void run(async () => {
      setError('');
      const staged = supportMode
        ? await prepareSupportRecovery(authorization, password)
        : await prepareAdminRecovery(key, password);
      if (!alive()) return;
      setStored(false);
      setReplacementKey(staged);
    }, recoveryErrorKey);
  };

  const complete = () =>
    run(async () => {
      if (!stored) return;
      setError('');
      if (supportMode) await completeSupportRecovery(authorization, password, replacementKey);
      else await recoverAdminKey(key, password, replacementKey);
      if (!alive()) return;
      setAuthorization('');
      setAuthorizationFile('');
      setRequest(null);
      setKey('');
      setPassword('');
      setConfirmation('');
      setReplacementKey('');
      setStored(false);
      setDone(true);
    }, recoveryErrorKey);

  if (replacementKey !== '') {
    return (
      <Card>
        <NewKeyView
          replacementKey={replacementKey}
          stored={stored}
          busy={busy}
          error={error}
          alertRef={form.alert}
          onStored={setStored}
          onComplete={() => void complete()}
        />
      </Card>
    );
  }

  const errorLine = error && <FormAlert ref={form.alert} id="recovery-error" messageKey={error} />;

  return (
    <Card>
      <h1 className="text-[20px] font-semibold">{t('recovery.title')}</h1>
      <p className="mt-1 text-muted">{t(supportMode ? 'recovery.steps' : 'recovery.intro')}</p>
      <div className="mt-3 text-[12px] text-muted">
        <span>{t('recovery.machine')}</span>{' '}
        <span dir="ltr" data-testid="recovery-machine-id" className="break-all font-mono text-text">
          {machineId}
        </span>
      </div>
      {done ? (
        <p role="status" className="mt-6 rounded-[var(--radius-card)] bg-inset p-4 text-[14px]">
          {t(supportMode ? 'recovery.done' : 'recovery.keyDone')}
        </p>
      ) : (
        <form className="mt-6 flex flex-col gap-4" onSubmit={submit} noValidate aria-busy={busy || undefined}>
          <label className="flex items-center gap-2 text-[13px] font-medium">
            <input
              id="recovery-support"
              type="checkbox"
              className="size-4 accent-brand-600"
              checked={supportMode}
              disabled={busy}
              onChange={(event) => switchMode(event.target.checked)}
            />
            {t('recovery.support')}
          </label>
          {supportMode ? (
            <>
              <FormField label={t('auth.username')} busy={busy}>
                <input
                  id="recovery-username"
                  dir="ltr"
                  className={inputClass}
                  maxLength={USERNAME_MAX}
                  autoComplete="username"
                  value={username}
                  onChange={(event) => changeUsername(event.target.value)}
                />
              </FormField>
              <Button variant="secondary" disabled={busy || username.trim() === ''} onClick={() => void createRequest()}>
                {t('recovery.request')}
              </Button>
              {request && (
                <RequestBlock
                  request={request}
                  busy={busy}
                  status={status}
                  onCopy={() => void copyRequest()}
                  onExport={() => void exportRequest()}
                />
              )}
              <div className="flex flex-col gap-1">
                <Button variant="secondary" disabled={busy} onClick={() => void readAuthorization()}>
                  <FileKey aria-hidden="true" className="size-4" />
                  <TextWithCodes text={t('recovery.artifact')} />
                </Button>
                {authorizationFile && (
                  <p role="status" dir="ltr" data-testid="recovery-artifact-name" className="text-[12px] text-muted">
                    {authorizationFile}
                  </p>
                )}
              </div>
            </>
          ) : (
            <FormField label={t('recovery.key')} required busy={busy}>
              <input
                id="recovery-owner-key"
                aria-invalid={form.field === 'key' || undefined}
                aria-describedby={form.field === 'key' ? 'recovery-error' : undefined}
                type="password"
                dir="ltr"
                className={inputClass}
                maxLength={KEY_MAX}
                autoComplete="off"
                spellCheck={false}
                value={key}
                onChange={(event) => setKey(event.target.value)}
              />
            </FormField>
          )}
          <NewPasswordFields
            idPrefix="recovery"
            password={password}
            confirmation={confirmation}
            busy={busy}
            onPassword={setPassword}
            onConfirmation={setConfirmation}
            invalid={form.field}
            errorId="recovery-error"
          />
          {errorLine}
          <Button
            type="submit"
            disabled={busy || (supportMode && authorization === '')}
            className="w-full justify-center"
          >
            {busy ? t('common.loading') : t('recovery.recover')}
          </Button>
        </form>
      )}
      {done && errorLine}
      <Button variant="secondary" className="mt-6" disabled={busy} onClick={onBack}>
        <ArrowLeft aria-hidden="true" className="icon-directional size-4" />
        {t('recovery.back')}
      </Button>
    </Card>
  );
}

interface RequestBlockProps {
  request: RecoveryRequest;
  busy: boolean;
  status: string;
  onCopy: () => void;
  onExport: () => void;
}

function RequestBlock({ request, busy, status, onCopy, onExport }: RequestBlockProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-3 rounded-[var(--radius-card)] bg-inset p-4">
      <p className="text-[13px]">{t('recovery.requestNote')}</p>
      <FormField label={t('recovery.requestCode')} readOnly>
        <textarea
          id="recovery-request-code"
          dir="ltr"
          rows={4}
          readOnly
          spellCheck={false}
          className={`${inputClass} h-auto break-all py-2 font-mono text-[12px]`}
          value={request.code}
        />
      </FormField>
      <p className="text-[12px] text-muted">
        {t('recovery.requestId')}{' '}
        <span dir="ltr" data-testid="recovery-request-id" className="break-all font-mono text-text">
          {request.requestId}
        </span>
      </p>
      <div className="flex flex-wrap gap-2">
        <Button variant="secondary" compact disabled={busy} onClick={onCopy}>
          <Copy aria-hidden="true" className="size-4" />
          {t('recovery.copyRequest')}
        </Button>
        <Button variant="secondary" compact disabled={busy} onClick={onExport}>
          <Download aria-hidden="true" className="size-4" />
          {t('recovery.saveRequest')}
        </Button>
      </div>
      <p role="status" aria-live="polite" className="min-h-[1em] text-[12px] text-emerald-700 dark:text-emerald-400">
        {status && t(status)}
      </p>
    </div>
  );
}

interface NewKeyViewProps {
  replacementKey: string;
  stored: boolean;
  busy: boolean;
  error: string;
  alertRef: React.Ref<HTMLParagraphElement>;
  onStored: (stored: boolean) => void;
  onComplete: () => void;
}

function NewKeyView({ replacementKey, stored, busy, error, alertRef, onStored, onComplete }: NewKeyViewProps) {
  const { t } = useTranslation();
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    heading.current?.focus();
  }, []);
  return (
    <>
      <h1 ref={heading} tabIndex={-1} className="text-[20px] font-semibold focus:outline-none">
        {t('recovery.newKeyTitle')}
      </h1>
      <p className="mt-1 mb-4 text-muted">{t('recovery.newKeyNote')}</p>
      <RecoveryKeyPanel key={replacementKey} value={replacementKey} onStored={onStored} replacement />
      {error && <FormAlert ref={alertRef} messageKey={error} className="mt-4" />}
      <Button className="mt-6 w-full justify-center" disabled={!stored || busy} onClick={onComplete}>
        {busy ? t('common.loading') : t('recovery.complete')}
      </Button>
    </>
  );
}

function ForcedChange({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const form = useFormError('forced');
  const { error, setError, fail } = form;
  const { busy, pending, alive, run } = useExclusiveCall();
  useErrorFocus(form, busy);

  useEffect(() => {
    // The screen opens with the focus in its first field.
    document.getElementById('forced-new-password')?.focus();
  }, []);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (pending()) return;
    const problem = newPasswordProblem(password, confirmation);
    if (problem) {
      fail(problem);
      return;
    }
    void run(
      async () => {
        setError('');
        await changeRequiredPassword(password);
        if (!alive()) return;
        setPassword('');
        setConfirmation('');
        useAuthStore.getState().clearSession();
        onDone();
      },
      (rejection) => fail(recoveryErrorKey(rejection)),
    );
  };

  return (
    <Card>
      <h1 className="text-[20px] font-semibold">{t('recovery.forced')}</h1>
      <p className="mt-1 text-muted">{t('recovery.forcedNote')}</p>
      <form className="mt-6 flex flex-col gap-4" onSubmit={submit} noValidate aria-busy={busy || undefined}>
        <NewPasswordFields
          idPrefix="forced"
          password={password}
          confirmation={confirmation}
          busy={busy}
          onPassword={setPassword}
          onConfirmation={setConfirmation}
          invalid={form.field}
          errorId="forced-error"
        />
        {error && <FormAlert ref={form.alert} id="forced-error" messageKey={error} />}
        <Button type="submit" disabled={busy} className="w-full justify-center">
          {busy ? t('common.loading') : t('recovery.change')}
        </Button>
      </form>
    </Card>
  );
}
