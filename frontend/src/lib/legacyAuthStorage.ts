export const LEGACY_AUTH_KEY = 'tavrel-auth';

function purgeFrom(getStorage: () => Storage): void {
  try {
    getStorage().removeItem(LEGACY_AUTH_KEY);
  } catch {
    // A storage that is missing or refuses access is skipped.
  }
}

/** Removes the session entry an earlier version kept in local and session storage. */
export function purgeLegacyAuthStorage(): void {
  purgeFrom(() => window.localStorage);
  purgeFrom(() => window.sessionStorage);
}
