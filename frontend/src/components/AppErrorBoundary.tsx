import { Component, type ReactNode } from 'react';
import { RefreshCw, TriangleAlert } from 'lucide-react';
import { i18n } from '../app/i18n';

interface State {
  failed: boolean;
}

/** The last-resort screen when drawing any part of the interface fails. Nothing is logged. */
export class AppErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(): void {
    // Deliberately silent: the failure is neither logged nor reported.
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="flex min-h-screen items-center justify-center bg-page p-6 text-text">
        <div className="w-full max-w-md rounded-[var(--radius-card)] border border-border bg-surface p-8 text-center shadow-card">
          <TriangleAlert aria-hidden="true" className="mx-auto size-10 text-danger" />
          <h1 className="mt-4 text-xl font-semibold">{i18n.t('common.errorTitle')}</h1>
          <p className="mt-2 text-muted">{i18n.t('common.errorDescription')}</p>
          <button
            type="button"
            className="mt-6 inline-flex items-center gap-2 rounded-[var(--radius-control)] bg-action px-4 py-2 text-[13px] font-medium text-action-fg hover:bg-action-hover"
            onClick={() => this.setState({ failed: false })}
          >
            <RefreshCw aria-hidden="true" className="size-4" />
            {i18n.t('common.retry')}
          </button>
        </div>
      </div>
    );
  }
}
