import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { useEffect, useRef, useState } from 'react';
import { i18n } from '../app/i18n';
import { NotificationProvider, useNotifications, type ToastText } from './NotificationProvider';
import { AppErrorBoundary } from './AppErrorBoundary';

function Shooter({ messages }: { messages: Array<[ToastText, 'info' | 'success' | 'error']> }) {
  const notify = useNotifications();
  const fired = useRef(false);
  useEffect(() => {
    // Once, at mount.
    if (fired.current) return;
    fired.current = true;
    for (const [message, type] of messages) notify.showToast(message, type);
  }, [messages, notify]);
  return null;
}

function renderToasts(messages: Array<[ToastText, 'info' | 'success' | 'error']>) {
  return render(
    <I18nextProvider i18n={i18n}>
      <NotificationProvider>
        <Shooter messages={messages} />
      </NotificationProvider>
    </I18nextProvider>,
  );
}

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('stack in order, errors as alerts, and go after 4 s', () => {
    renderToasts([
      ['Enregistré', 'success'],
      ['Échec', 'error'],
      ['Note', 'info'],
    ]);
    const shown = screen.getAllByText(/Enregistré|Échec|Note/).map((element) => element.textContent);
    expect(shown).toEqual(['Enregistré', 'Échec', 'Note']);
    expect(screen.getByRole('alert')).toHaveTextContent('Échec');
    expect(screen.getAllByRole('status')).toHaveLength(2);
    act(() => vi.advanceTimersByTime(3999));
    expect(screen.getByText('Note')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('Note')).not.toBeInTheDocument();
  });

  it('raised in French, are read in Arabic once the language switches (a finished text stays as it is)', async () => {
    renderToasts([
      [{ key: 'employees.archivedSuccess' }, 'success'],
      [{ key: 'dataImport.required', params: { fields: 'CIN' } }, 'error'],
      [(t) => `${t('common.close')} 3`, 'info'],
      ['EMP-00003', 'info'],
    ]);
    const texts = () => [...document.querySelectorAll('[data-toast-type] p')].map((toast) => toast.textContent);
    expect(texts()).toEqual(['Employé archivé.', 'Champs requis : CIN', 'Fermer 3', 'EMP-00003']);
    await act(async () => {
      await i18n.changeLanguage('ar');
    });
    expect(texts()).toEqual(['تمت أرشفة الموظف.', 'الحقول الإلزامية: CIN', 'إغلاق 3', 'EMP-00003']);
  });

  it('hovered at 3.9 s and left at once, disappears 0.1 s later', () => {
    renderToasts([['Bonjour', 'info']]);
    const toast = screen.getByRole('status');
    act(() => vi.advanceTimersByTime(3900));
    fireEvent.mouseEnter(toast);
    act(() => vi.advanceTimersByTime(10_000));
    expect(screen.getByText('Bonjour')).toBeInTheDocument();
    fireEvent.mouseLeave(toast);
    act(() => vi.advanceTimersByTime(99));
    expect(screen.getByText('Bonjour')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('Bonjour')).not.toBeInTheDocument();
  });

  it('stays while its close button has the focus; the close button dismisses it', () => {
    renderToasts([['Focalisé', 'info']]);
    const close = screen.getByRole('button', { name: 'Fermer' });
    act(() => close.focus());
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.getByText('Focalisé')).toBeInTheDocument();
    fireEvent.click(close);
    expect(screen.queryByText('Focalisé')).not.toBeInTheDocument();
  });

  it('outside the provider only warns "[Tavrel] NOTIFICATION_PROVIDER_MISSING"', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    function Lonely() {
      useNotifications().success('x');
      return null;
    }
    render(<Lonely />);
    expect(warn).toHaveBeenCalledWith('[Tavrel] NOTIFICATION_PROVIDER_MISSING');
    warn.mockRestore();
  });
});

describe('AppErrorBoundary', () => {
  it('shows the error screen and draws again on "Réessayer"', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    let broken = true;
    function Fragile() {
      const [, setTick] = useState(0);
      if (broken) throw new Error('boom');
      return <button onClick={() => setTick(1)}>OK</button>;
    }
    render(
      <AppErrorBoundary>
        <Fragile />
      </AppErrorBoundary>,
    );
    expect(screen.getByRole('heading', { name: 'Une erreur est survenue' })).toBeInTheDocument();
    expect(screen.getByText("L'application a rencontré un problème inattendu. Vous pouvez réessayer.")).toBeInTheDocument();
    broken = false;
    fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
    expect(screen.getByRole('button', { name: 'OK' })).toBeInTheDocument();
    error.mockRestore();
  });
});
