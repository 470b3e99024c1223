import '@testing-library/jest-dom/vitest';
import { afterEach, beforeEach } from 'vitest';
import { cleanup, configure } from '@testing-library/react';

// Lazily loaded pages can take more than a second to arrive on a busy machine.
configure({ asyncUtilTimeout: 5000 });

beforeEach(async () => {
  // Every test starts signed out, in French, with empty storage.
  window.localStorage.clear();
  window.sessionStorage.clear();
  const { useAuthStore } = await import('../stores/authStore');
  const { usePreferencesStore } = await import('../stores/preferencesStore');
  const { i18n } = await import('../app/i18n');
  useAuthStore.setState({ user: null, sessionId: null });
  usePreferencesStore.setState({ theme: 'system', language: 'fr' });
  window.localStorage.clear();
  await i18n.changeLanguage('fr');
  document.documentElement.className = '';
  document.documentElement.lang = 'fr';
  document.documentElement.dir = 'ltr';
});

afterEach(() => {
  cleanup();
  delete window.__TAVREL__;
});
