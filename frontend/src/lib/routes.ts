/**
 * Whether a route that came from the backend (an alert's action, for instance) may be
 * followed inside the interface: only an in-app path beginning with "/" (never "//host",
 * a scheme or a backslash form). Anything else is not followed. Accepts null.
 */
export function isInAppRoute(route: string | null | undefined): route is string {
  if (typeof route !== 'string' || !route.startsWith('/')) return false;
  return !route.startsWith('//') && !route.startsWith('/\\');
}
