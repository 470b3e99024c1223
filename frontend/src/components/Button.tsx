import { forwardRef, type ButtonHTMLAttributes } from 'react';
import { Spinner } from './Spinner';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger' | 'icon';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  busy?: boolean;
  compact?: boolean;
}

const VARIANT: Record<ButtonVariant, string> = {
  primary: 'bg-action text-action-fg hover:bg-action-hover active:bg-action-active border border-transparent',
  secondary: 'bg-surface text-text border border-control-border hover:bg-hover-tint',
  ghost: 'bg-transparent text-text border border-transparent hover:bg-hover-tint',
  danger: 'bg-rose-700 text-white border border-transparent hover:bg-rose-500',
  icon: 'size-8 justify-center bg-transparent text-muted border border-transparent hover:bg-hover-tint hover:text-text',
};

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'primary', busy = false, compact = false, type = 'button', className = '', disabled, children, ...rest },
  ref,
) {
  const size =
    variant === 'icon' ? '' : compact ? 'h-8 px-2 py-1' : variant === 'primary' ? 'h-10 px-3 py-[7px]' : 'h-[38px] px-3 py-[7px]';
  return (
    <button
      ref={ref}
      type={type}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
      className={`inline-flex items-center gap-2 rounded-[var(--radius-control)] text-[13px] font-medium disabled:cursor-not-allowed disabled:opacity-60 ${size} ${VARIANT[variant]} ${className}`}
      {...rest}
    >
      {busy && <Spinner />}
      {children}
    </button>
  );
});
