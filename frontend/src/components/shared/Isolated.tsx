import type { ReactNode } from 'react';

// U+061C, U+200E, U+200F, U+202A–U+202E, U+2066–U+2069.
const BIDI_CONTROLS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

/** Removes the bidirectional control characters; accepts null (gives the empty text). */
export function stripBidiControls(text: string | null | undefined): string {
  return (text ?? '').replace(BIDI_CONTROLS, '');
}

/** An identifier, code or number: an isolated left-to-right run in tabular figures. */
export function IdentifierText({ value, className = '' }: { value: string | number | null | undefined; className?: string }) {
  return (
    <bdi dir="ltr" className={`whitespace-nowrap tabular-nums ${className}`}>
      {stripBidiControls(value === null || value === undefined ? '' : String(value))}
    </bdi>
  );
}

/** A name in either script, isolated with the direction of its own first strong character. */
export function AutoDirectionText({ children, className = '' }: { children: ReactNode; className?: string }) {
  return (
    <bdi dir="auto" className={className}>
      {children}
    </bdi>
  );
}
