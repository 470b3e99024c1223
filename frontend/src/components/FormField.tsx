import {
  cloneElement,
  isValidElement,
  useId,
  useState,
  type ReactElement,
  type ReactNode,
  type InputHTMLAttributes,
} from 'react';
import { useTranslation } from 'react-i18next';
import { Eye, EyeOff } from 'lucide-react';
import { withIsolatedCodes } from './shared/Isolated';

type InputProps = InputHTMLAttributes<HTMLInputElement> & { id?: string };

export const inputClass =
  'block w-full h-[38px] rounded-[var(--radius-control)] border border-control-border bg-surface px-3 text-[14px] text-text ' +
  'placeholder:text-muted disabled:cursor-not-allowed disabled:opacity-60 aria-[invalid=true]:border-danger ' +
  'focus:border-primary focus:outline-none focus:ring-2 focus:ring-primary/30';

const FREE_TEXT_TYPES = new Set([undefined, 'text']);

/**
 * Free text (names, addresses, descriptions) is written in its own direction: an Arabic name
 * reads right to left on a French screen. Inputs that set their own direction keep it.
 */
function textDirection(child: ReactElement<InputProps> | null): 'auto' | undefined {
  if (!child || child.props.dir !== undefined) return undefined;
  if (child.type === 'textarea') return 'auto';
  return child.type === 'input' && FREE_TEXT_TYPES.has(child.props.type) ? 'auto' : undefined;
}

interface FieldFrameProps {
  label: ReactNode;
  help?: ReactNode;
  error?: ReactNode;
  required?: boolean;
  busy?: boolean;
  disabled?: boolean;
  readOnly?: boolean;
  children: ReactElement<InputProps>;
}

/** A label bound to its input, an optional help line and an error line (an alert). */
export function FormField({ label, help, error, required, busy, disabled, readOnly, children }: FieldFrameProps) {
  const generated = useId();
  const child = isValidElement(children) ? children : null;
  const id = child?.props.id ?? `field-${generated}`;
  const helpId = help ? `${id}-help` : undefined;
  const errorId = error ? `${id}-error` : undefined;
  const describedBy = [child?.props['aria-describedby'], helpId, errorId].filter(Boolean).join(' ') || undefined;
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-[13px] font-medium text-text">
        {label}
        {required && (
          <span aria-hidden="true" className="text-danger">
            {' *'}
          </span>
        )}
      </label>
      {child &&
        cloneElement(child, {
          id,
          dir: child.props.dir ?? textDirection(child),
          disabled: Boolean(busy || disabled || child.props.disabled),
          readOnly: readOnly || child.props.readOnly,
          required: required || child.props.required,
          'aria-invalid': error ? true : child.props['aria-invalid'],
          'aria-describedby': describedBy,
        })}
      {help && (
        <p id={helpId} className="text-[12px] text-muted">
          {withIsolatedCodes(help)}
        </p>
      )}
      {error && (
        <p id={errorId} role="alert" className="text-[12px] text-danger">
          {withIsolatedCodes(error)}
        </p>
      )}
    </div>
  );
}

interface PasswordFieldProps {
  label: ReactNode;
  error?: ReactNode;
  busy?: boolean;
  required?: boolean;
  help?: ReactNode;
  children: ReactElement<InputProps>;
}

/** A password input written left to right with a show/hide button beside it. */
export function PasswordField({ label, error, busy, required, help, children }: PasswordFieldProps) {
  const { t } = useTranslation();
  const generated = useId();
  const [shown, setShown] = useState(false);
  const child = isValidElement(children) ? children : null;
  const id = child?.props.id ?? `password-${generated}`;
  const errorId = error ? `${id}-error` : undefined;
  const helpId = help ? `${id}-help` : undefined;
  const describedBy = [child?.props['aria-describedby'], helpId, errorId].filter(Boolean).join(' ') || undefined;
  const toggleLabel = shown ? t('common.hidePassword') : t('common.showPassword');
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className={`text-[13px] font-medium text-text ${required ? 'required-mark' : ''}`}>
        {label}
      </label>
      <div className="relative" dir="ltr">
        {child &&
          cloneElement(child, {
            id,
            type: shown ? 'text' : 'password',
            dir: 'ltr',
            disabled: Boolean(busy || child.props.disabled),
            required: required || child.props.required,
            'aria-invalid': error ? true : child.props['aria-invalid'],
            'aria-describedby': describedBy,
            className: `${child.props.className ?? inputClass} pe-10`,
          })}
        <button
          type="button"
          className="absolute inset-y-0 end-0 flex w-10 items-center justify-center text-muted hover:text-text disabled:opacity-60"
          aria-label={toggleLabel}
          title={toggleLabel}
          aria-pressed={shown}
          aria-controls={id}
          disabled={busy}
          onClick={() => setShown((value) => !value)}
        >
          {shown ? <EyeOff aria-hidden="true" className="size-4" /> : <Eye aria-hidden="true" className="size-4" />}
        </button>
      </div>
      {help && (
        <p id={helpId} className="text-[12px] text-muted">
          {withIsolatedCodes(help)}
        </p>
      )}
      {error && (
        <p id={errorId} role="alert" className="text-[12px] text-danger">
          {withIsolatedCodes(error)}
        </p>
      )}
    </div>
  );
}

interface EmptyStateProps {
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ icon, title, description, action }: EmptyStateProps) {
  return (
    <div className="flex flex-col items-center justify-center px-6 py-12 text-center">
      {icon && (
        <div className="mb-4 flex size-12 items-center justify-center rounded-[var(--radius-control)] bg-inset text-muted">
          {icon}
        </div>
      )}
      <h2 className="text-[17px] font-semibold text-text">{title}</h2>
      {description && <p className="mt-1 max-w-md text-muted">{description}</p>}
      {action && <div className="mt-4 flex justify-center">{action}</div>}
    </div>
  );
}

/** The options of a select filled from [id, label] pairs, in their order. */
export function PairOptions({ pairs }: { pairs: readonly (readonly [string, string])[] }) {
  return (
    <>
      {pairs.map(([id, label]) => (
        <option key={id} value={id}>
          {label}
        </option>
      ))}
    </>
  );
}
