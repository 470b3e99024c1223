import { useEffect, useState } from 'react';
import { invokeCommand, isCodeError } from './lib/ipc';

interface AppInfo {
  name: string;
  version: string;
  environment: string;
}

type State =
  | { kind: 'loading' }
  | { kind: 'ready'; info: AppInfo }
  | { kind: 'failed'; message: string };

function describeError(error: unknown): string {
  if (typeof error === 'string') return error;
  if (isCodeError(error)) return error.code;
  if (error instanceof Error) return error.message;
  return String(error);
}

export default function App() {
  const [state, setState] = useState<State>({ kind: 'loading' });

  useEffect(() => {
    let active = true;
    invokeCommand<AppInfo>('get_app_info')
      .then((info) => {
        if (active) setState({ kind: 'ready', info });
      })
      .catch((error: unknown) => {
        if (active) setState({ kind: 'failed', message: describeError(error) });
      });
    return () => {
      active = false;
    };
  }, []);

  return (
    <main className="flex min-h-screen items-center justify-center bg-slate-50 text-slate-900">
      <section className="rounded-lg border border-slate-200 bg-white p-8 shadow-sm" data-testid="app-info">
        {state.kind === 'loading' && <p>Chargement…</p>}
        {state.kind === 'ready' && (
          <>
            <h1 className="text-2xl font-semibold" data-testid="app-name">
              {state.info.name}
            </h1>
            <p className="mt-2 text-slate-600" data-testid="app-version">
              {state.info.version}
            </p>
          </>
        )}
        {state.kind === 'failed' && (
          <p role="alert" className="text-red-700">
            {state.message}
          </p>
        )}
      </section>
    </main>
  );
}
