import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import App from './App';

afterEach(() => {
  delete window.__TAVREL__;
});

describe('App', () => {
  it('shows the name and version that get_app_info answers', async () => {
    const invoke = vi
      .fn()
      .mockResolvedValue({ name: 'Tavrel Orvanta', version: '1.0.0', environment: 'Production' });
    window.__TAVREL__ = { invoke };
    render(<App />);
    expect(await screen.findByTestId('app-name')).toHaveTextContent('Tavrel Orvanta');
    expect(screen.getByTestId('app-version')).toHaveTextContent('1.0.0');
    expect(invoke).toHaveBeenCalledWith('get_app_info', {});
  });

  it('shows the error when the call is refused', async () => {
    window.__TAVREL__ = { invoke: vi.fn().mockRejectedValue({ code: 'FORBIDDEN' }) };
    render(<App />);
    expect(await screen.findByRole('alert')).toHaveTextContent('FORBIDDEN');
  });
});
