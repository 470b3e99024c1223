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

// A code inside a sentence: Latin letters and digits joined by ".", "-", "_", "/", "@" or ":",
// or led by a dot (".tavrel-recovery", "UTF-8", "YYYY-MM-DD", "8000.00", "rh@atlas.ma").
const CODE_IN_TEXT = /\.?[A-Za-z0-9]+(?:[._\-/@:][A-Za-z0-9]+)+|\.[A-Za-z0-9]+/g;

/** The text cut into plain runs and codes, in order. */
export function splitCodes(text: string): Array<{ code: boolean; text: string }> {
  const parts: Array<{ code: boolean; text: string }> = [];
  let last = 0;
  for (const match of text.matchAll(CODE_IN_TEXT)) {
    const start = match.index ?? 0;
    if (start > last) parts.push({ code: false, text: text.slice(last, start) });
    parts.push({ code: true, text: match[0] });
    last = start + match[0].length;
  }
  if (last < text.length) parts.push({ code: false, text: text.slice(last) });
  return parts;
}

/**
 * A sentence whose codes are shown as left-to-right isolates, so that in Arabic their dots and
 * hyphens stay on their own side and the sentence's punctuation on the sentence's.
 */
export function TextWithCodes({ text }: { text: string }) {
  return (
    <>
      {splitCodes(text).map((part, index) =>
        part.code ? (
          <bdi key={index} dir="ltr">
            {part.text}
          </bdi>
        ) : (
          part.text
        ),
      )}
    </>
  );
}

/** A text node with its codes isolated; any other content unchanged. */
export function withIsolatedCodes(content: ReactNode): ReactNode {
  return typeof content === 'string' ? <TextWithCodes text={content} /> : content;
}
