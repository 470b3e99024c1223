import { useState } from 'react';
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

/** The decisions offered on one leave request and the confirmation of the chosen one. */
export function LeaveDecisionSection({ requestId, status }: { requestId: string; status: string }) {
  const { t } = useTranslation();
  const { hasPermission } = usePermissions();
  const [chosen, setChosen] = useState<LeaveDecision | null>(null);
  const decisions = leaveDecisions(status, hasPermission('leave.approve'));
  if (decisions.length === 0) return null;

  if (chosen === null || !decisions.includes(chosen)) {
    return (
      <div className="flex flex-wrap gap-2">
        {decisions.map((decision) => (
          <Button key={decision} variant={decision === 'approve' ? 'primary' : 'secondary'} onClick={() => setChosen(decision)}>
            {t(`leave.actions.${decision}`)}
          </Button>
        ))}
      </div>
    );
  }

  return (
    <section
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
        onSuccess={() => setChosen(null)}
      >
        {chosen !== 'approve' && <NotesField name="comment" />}
      </LeaveForm>
      <div>
        <Button variant="ghost" onClick={() => setChosen(null)}>
          {t('leave.back')}
        </Button>
      </div>
    </section>
  );
}
