import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import { App } from './createApp';
import { installBackend, sessionUser } from '../test/fakeBackend';

vi.mock('../pages/about/AboutPage', () => ({
  default: () => {
    throw new Error('boom');
  },
  AboutPage: () => {
    throw new Error('boom');
  },
}));

describe('App', () => {
  it("a routed page that fails to draw shows the application's error screen, not the router's", async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installBackend({
      restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
      get_user_permissions: () => [],
    });
    render(<App initialPath="/about" />);
    expect(await screen.findByText('Une erreur est survenue')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Réessayer' })).toBeInTheDocument();
    expect(screen.queryByText(/Unexpected Application Error/)).toBeNull();
    expect(screen.queryByText('boom')).toBeNull();
  });
});
