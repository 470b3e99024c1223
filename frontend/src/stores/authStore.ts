// The signed-in session, in memory only: nothing of it is ever written to web storage.
// A reload starts signed out and gets the session back only through `restore_session`.
import { create } from 'zustand';
import type { SessionUser } from '../lib/commands';
import { LEGACY_AUTH_KEY, purgeLegacyAuthStorage } from '../lib/legacyAuthStorage';

export { LEGACY_AUTH_KEY, purgeLegacyAuthStorage };

export interface AuthState {
  user: SessionUser | null;
  sessionId: string | null;
  setSession: (user: SessionUser, sessionId: string) => void;
  clearSession: () => void;
}

export const useAuthStore = create<AuthState>()((set) => ({
  user: null,
  sessionId: null,
  setSession: (user, sessionId) => set({ user, sessionId }),
  clearSession: () => {
    purgeLegacyAuthStorage();
    set({ user: null, sessionId: null });
  },
}));

/** The id that commands carrying `userId` send: the signed-in user's, or "" when none. */
export function currentUserId(): string {
  return useAuthStore.getState().user?.id ?? '';
}
