import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { usePermissions } from '../../hooks/usePermissions';
import {
  LeaveForm,
  NotesField,
  approveLeaveRequest,
  cancelLeaveRequest,
  formText,
  leaveDecisions,
  rejectLeaveRequest,
  type LeaveDecision,
} from './components';

/** Sends one decision; an empty comment is left unset. */
export function sendLeaveDecision(decision: LeaveDecision, requestId: string, data: FormData): Promise<unknown> {
  const comment = formText(data, 'comment') || undefined;
  if (decision === 'approve') return approveLeaveRequest(requestId);
  if (decision === 'reject') return rejectLeaveRequest(requestId, comment);
  return cancelLeaveRequest(requestId, comment);
}

/**
 * A decision made: the focus goes to the modal's close button, never to a decision that a second
 * Enter would press by surprise. The modal may still be finishing its save (the section reloads
 * with the request): meanwhile the modal holds the focus, and the button takes it once enabled.
 */
function focusCloseOf(dialog: HTMLElement | null) {
  if (!dialog?.isConnected) return;
  const close = dialog.querySelector<HTMLButtonElement>('button[data-dialog-close]');
  if (!close || !close.disabled) {
    (close ?? dialog).focus();
    return;
  }
  dialog.focus();
  const observer = new MutationObserver(() => {
    if (close.disabled) return;
    observer.disconnect();
    const active = document.activeElement;
    if (active === dialog || active === document.body || active === null) close.focus();
  });
  observer.observe(close, { attributes: true, attributeFilter: ['disabled'] });
  setTimeout(() => observer.disconnect(), 10_000);
}

interface FocusStep {
  step: 'confirm' | 'choices';
  decision: LeaveDecision | null;
}

/** The decisions offered on one leave request and the confirmation of the chosen one. */
export function LeaveDecisionSection({ requestId, status }: { requestId: string; status: string }) {
  const { t } = useTranslation();
  const { hasPermission } = usePermissions();
  const [chosen, setChosen] = useState<LeaveDecision | null>(null);
  // Where the focus goes once the section has changed: each step replaces the button pressed.
  const [focusNext, setFocusNext] = useState<FocusStep | null>(null);
  const rootRef = useRef<HTMLElement | null>(null);
  // The modal around the section, kept: once decided, the section may be gone.
  const dialogRef = useRef<HTMLElement | null>(null);
  const setRoot = (element: HTMLElement | null) => {
    rootRef.current = element;
    if (element) dialogRef.current = element.closest<HTMLElement>('[role="dialog"]');
  };
  const decisions = leaveDecisions(status, hasPermission('leave.approve'));

  useEffect(() => {
    if (focusNext === null) return;
    setFocusNext(null);
    const root = rootRef.current;
    const dialog = dialogRef.current?.isConnected ? dialogRef.current : null;
    let target: HTMLElement | null = null;
    if (focusNext.step === 'confirm' && root) {
      // The comment when one is asked for, otherwise the confirm button itself.
      target = root.querySelector<HTMLElement>('textarea:not([disabled]), button[type="submit"]:not([disabled])');
    } else if (focusNext.step === 'choices' && root) {
      target = root.querySelector<HTMLElement>(`button[data-decision="${focusNext.decision}"]`);
    }
    (target ?? dialog)?.focus();
  }, [focusNext]);

  if (decisions.length === 0) return null;

  const choose = (decision: LeaveDecision | null) => {
    setChosen(decision);
    setFocusNext(decision === null ? { step: 'choices', decision: chosen } : { step: 'confirm', decision });
  };

  if (chosen === null || !decisions.includes(chosen)) {
    return (
      <div ref={setRoot} className="flex flex-wrap gap-2">
        {decisions.map((decision) => (
          <Button
            key={decision}
            data-decision={decision}
            variant={decision === 'approve' ? 'primary' : 'secondary'}
            onClick={() => choose(decision)}
          >
            {t(`leave.actions.${decision}`)}
          </Button>
        ))}
      </div>
    );
  }

  return (
    <section
      ref={setRoot}
      aria-label={t('leave.confirm')}
      className="flex flex-col gap-3 rounded-[var(--radius-card)] border border-border bg-inset p-4"
    >
      <h3 className="text-[15px] font-semibold">
        {t('leave.confirm')} — {t(`leave.actions.${chosen}`)}
      </h3>
      <p className="text-[13px] text-muted">{t(chosen === 'cancel' ? 'leave.cancelHint' : 'leave.confirmHint')}</p>
      <LeaveForm
        key={chosen}
        submitLabel="confirm"
        submit={(data: FormData) => sendLeaveDecision(chosen, requestId, data)}
        onSuccess={() => {
          setChosen(null);
          focusCloseOf(dialogRef.current);
        }}
      >
        {chosen !== 'approve' && <NotesField name="comment" />}
      </LeaveForm>
      <div>
        <Button variant="ghost" onClick={() => choose(null)}>
          {t('leave.back')}
        </Button>
      </div>
    </section>
  );
}
