/** The application's own name and version, shown on the settings screen. */
export const appIdentity = { name: 'Tavrel Orvanta', version: '1.0.0' } as const;
