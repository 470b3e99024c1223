export const PASSWORD_MIN_BYTES = 10;
export const PASSWORD_MAX_BYTES = 1024;

/** True when the password, encoded in UTF-8, is 10 to 1024 bytes long (bytes, not characters). */
export function passwordPolicy(password: string): boolean {
  const bytes = new TextEncoder().encode(password).length;
  return bytes >= PASSWORD_MIN_BYTES && bytes <= PASSWORD_MAX_BYTES;
}
