// The texts of the web engine's own form checks ("required", e-mail, minimum, …) come from the
// dictionaries, in the interface's language, instead of the engine's texts in the machine's
// language. A form check fires "invalid" on each failing field before its bubble is drawn: the
// field then gets the dictionary's text as its message, judged again whenever the value or the
// language may have changed. A message a page sets on its own (setCustomValidity) is left alone.
import type { i18n as I18n } from 'i18next';

type Field = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

/** The fields holding a text given here, with that text. */
const ours = new Map<Field, string>();

function isField(target: EventTarget | null): target is Field {
  return (
    target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement
  );
}

/** The dictionary key and parameters of a failing field's text; nothing when it passes. */
export function validityText(field: Field): { key: string; params?: Record<string, unknown> } | undefined {
  const validity = field.validity;
  const key = (name: string) => `common.fieldValidity.${name}`;
  if (validity.valueMissing) return { key: key(field instanceof HTMLSelectElement ? 'select' : 'required') };
  if (validity.typeMismatch) return { key: key(field.type === 'email' ? 'email' : 'format') };
  if (validity.patternMismatch) return { key: key('format') };
  if (validity.tooShort && 'minLength' in field) return { key: key('tooShort'), params: { count: field.minLength } };
  if (validity.rangeUnderflow && field instanceof HTMLInputElement) return { key: key('min'), params: { value: field.min } };
  if (validity.rangeOverflow && field instanceof HTMLInputElement) return { key: key('max'), params: { value: field.max } };
  if (!validity.valid && !validity.customError) return { key: key('invalid') };
  return undefined;
}

/** Installs the dictionary texts on the document; returns the function that removes them. */
export function installFieldValidityTexts(i18n: I18n, root: Document = document): () => void {
  // Gives a field of ours the text of its present state (none when it passes now).
  const refresh = (field: Field) => {
    ours.delete(field);
    field.setCustomValidity('');
    const text = validityText(field);
    if (!text) return;
    const message = String(i18n.t(text.key, text.params ?? {}));
    field.setCustomValidity(message);
    ours.set(field, message);
  };
  const onInvalid = (event: Event) => {
    const field = event.target;
    if (!isField(field)) return;
    // A message the page set on its own stays.
    if (field.validity.customError && ours.get(field) !== field.validationMessage) return;
    refresh(field);
  };
  // Typed values are judged again at once (a shown bubble keeps the dictionary's text).
  const onEdit = (event: Event) => {
    const field = event.target;
    if (isField(field) && ours.has(field)) refresh(field);
  };
  // Before a click or key can start a form check, the fields of ours are judged again: a value the
  // page set without an input event is never held back by the message of an earlier check.
  const onAction = () => {
    for (const [field, message] of [...ours]) {
      if (!field.isConnected || field.validationMessage !== message) ours.delete(field);
      else refresh(field);
    }
  };
  root.addEventListener('invalid', onInvalid, true);
  root.addEventListener('input', onEdit, true);
  root.addEventListener('change', onEdit, true);
  root.addEventListener('click', onAction, true);
  root.addEventListener('keydown', onAction, true);
  return () => {
    root.removeEventListener('invalid', onInvalid, true);
    root.removeEventListener('input', onEdit, true);
    root.removeEventListener('change', onEdit, true);
    root.removeEventListener('click', onAction, true);
    root.removeEventListener('keydown', onAction, true);
  };
}
