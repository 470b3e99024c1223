import { useEffectEvent, useId, useLayoutEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { invalidateQueries } from '../../../hooks/queries';
import { useNotifications } from '../../../components/NotificationProvider';
import { Button } from '../../../components/Button';
import { useLeaveModalLink } from './leaveModalContext';
import { InvalidInputError } from './leaveRules';
import { LeaveErrorNotice } from './LeaveWidgets';

export interface LeaveFormProps {
  children: ReactNode;
  submit: (data: FormData) => Promise<unknown>;
  onSuccess?: () => void;
  submitLabel?: string;
}

type Field = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

function namedFields(form: HTMLFormElement, name: string): Field[] {
  return Array.from(form.elements).filter((element): element is Field => (element as Field).name === name);
}

/**
 * A form that runs `submit` with its data, one submission at a time. Success reloads every
 * cached query, shows the saved toast and marks the enclosing modal saved; a failure is shown
 * above the fields, and the fields its own validation refused are marked until typed in.
 */
export function LeaveForm({ children, submit, onSuccess, submitLabel = 'save' }: LeaveFormProps) {
  const { t } = useTranslation();
  const notifications = useNotifications();
  const modal = useLeaveModalLink();
  const errorId = useId();
  const formRef = useRef<HTMLFormElement>(null);
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const marked = useRef<Field[]>([]);

  const formShown = useEffectEvent(() => modal?.formShown());
  useLayoutEffect(() => {
    // Only the form's first showing sets the saved state.
    formShown();
  }, []);

  const clearMarks = () => {
    for (const field of marked.current) {
      field.removeAttribute('aria-invalid');
      field.removeAttribute('aria-describedby');
    }
    marked.current = [];
  };

  const mark = (form: HTMLFormElement, names: string[]) => {
    for (const name of names) {
      for (const field of namedFields(form, name)) {
        // A hidden carrier marks nothing a user can see; its visible fields carry the mark.
        if (field instanceof HTMLInputElement && field.type === 'hidden') continue;
        field.setAttribute('aria-invalid', 'true');
        field.setAttribute('aria-describedby', errorId);
        marked.current.push(field);
      }
    }
  };

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (running.current) return;
    const form = event.currentTarget;
    const data = new FormData(form);
    running.current = true;
    setBusy(true);
    modal?.setBusy(true);
    setError(null);
    clearMarks();
    try {
      await submit(data);
      invalidateQueries();
      notifications.success({ key: 'leave.saved' });
      modal?.markSaved();
      onSuccess?.();
    } catch (failure) {
      setError(failure);
      if (failure instanceof InvalidInputError) mark(form, failure.fields);
    } finally {
      running.current = false;
      setBusy(false);
      modal?.setBusy(false);
    }
  };

  const onInput = (event: FormEvent<HTMLFormElement>) => {
    const target = event.target as Field;
    if (target.getAttribute('aria-invalid') !== 'true') return;
    target.removeAttribute('aria-invalid');
    target.removeAttribute('aria-describedby');
    marked.current = marked.current.filter((field) => field !== target);
  };

  return (
    <form ref={formRef} onSubmit={onSubmit} onInput={onInput} onChange={onInput} className="flex flex-col gap-4">
      {error !== null && <LeaveErrorNotice id={errorId} error={error} />}
      <fieldset disabled={busy} className="flex min-w-0 flex-col gap-4">
        {children}
      </fieldset>
      <div className="flex justify-end">
        <Button type="submit" busy={busy}>
          {busy ? t('leave.saving') : t(`leave.${submitLabel}`)}
        </Button>
      </div>
    </form>
  );
}
