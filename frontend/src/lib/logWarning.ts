export type WarningCode = 'DATA_LOAD_FAILED' | 'NOTIFICATION_PROVIDER_MISSING';

/** The only report the interface makes: a console warning "[Tavrel] CODE". */
export function logWarning(code: WarningCode): void {
  console.warn(`[Tavrel] ${code}`);
}
