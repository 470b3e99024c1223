import type { ReactNode } from 'react';

interface PageHeaderProps {
  title: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
  context?: ReactNode;
}

export function PageHeader({ title, description, actions, context }: PageHeaderProps) {
  return (
    <header className="mb-6 flex flex-wrap items-start justify-between gap-4">
      <div className="min-w-0">
        <h1 className="text-[24px] font-semibold leading-tight text-text max-[900px]:text-[20px]">{title}</h1>
        {description && <p className="mt-1 text-muted">{description}</p>}
        {context && <p className="mt-1 text-[12px] text-muted">{context}</p>}
      </div>
      {actions && <div className="flex flex-wrap items-center gap-2">{actions}</div>}
    </header>
  );
}
