import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { i18n } from '../app/i18n';
import { installFieldValidityTexts } from './fieldValidity';

let remove: () => void;
beforeEach(() => {
  remove = installFieldValidityTexts(i18n);
});
afterEach(() => {
  remove();
  document.body.innerHTML = '';
});

function field(html: string): HTMLInputElement | HTMLSelectElement {
  document.body.innerHTML = `<form>${html}</form>`;
  return document.querySelector('input, select') as HTMLInputElement | HTMLSelectElement;
}

describe('the texts of the form checks', () => {
  it.each([
    {
      html: '<input required>',
      fr: 'Veuillez renseigner ce champ.',
      ar: 'يرجى ملء هذا الحقل.',
    },
    {
      html: '<select required><option value="">—</option><option value="a">A</option></select>',
      fr: 'Veuillez choisir un élément de la liste.',
      ar: 'يرجى اختيار عنصر من القائمة.',
    },
    {
      html: '<input type="email" value="rh@">',
      fr: 'Saisissez une adresse e-mail valide.',
      ar: 'أدخل عنوانًا صالحًا في البريد الالكتروني.',
    },
    { html: '<input pattern="[0-9]+" value="x1">', fr: 'Le format de cette valeur n’est pas valide.', ar: 'صيغة هذه القيمة غير صالحة.' },
    {
      html: '<input type="number" min="1" value="0">',
      fr: 'La valeur doit être supérieure ou égale à 1.',
      ar: 'يجب أن تكون القيمة أكبر من 1 أو مساوية لها.',
    },
    {
      html: '<input type="number" max="24" value="25">',
      fr: 'La valeur doit être inférieure ou égale à 24.',
      ar: 'يجب أن تكون القيمة أصغر من 24 أو مساوية لها.',
    },
  ])('$html reads the dictionary in French and Arabic', async ({ html, fr, ar }) => {
    const input = field(html);
    expect(input.form!.checkValidity()).toBe(false);
    expect(input.validationMessage).toBe(fr);
    await i18n.changeLanguage('ar');
    expect(input.checkValidity()).toBe(false);
    expect(input.validationMessage).toBe(ar);
  });

  it('a typed value is judged again at once; a value the page sets passes the next check', () => {
    const input = field('<input required pattern="[0-9]+">') as HTMLInputElement;
    input.form!.checkValidity();
    expect(input.validationMessage).toBe('Veuillez renseigner ce champ.');
    // A shown bubble follows the typing with the dictionary's texts.
    input.value = 'x';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    expect(input.validationMessage).toBe('Le format de cette valeur n’est pas valide.');
    input.value = '12';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    expect(input.checkValidity()).toBe(true);
    input.value = '';
    input.form!.checkValidity();
    // Set by the page, with no input event: the next click frees the field before any check.
    input.value = '20';
    document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(input.form!.checkValidity()).toBe(true);
  });

  it("a message the page sets itself is left alone", () => {
    const input = field('<input required>') as HTMLInputElement;
    input.setCustomValidity('Heures entre 0 et 24.');
    expect(input.checkValidity()).toBe(false);
    expect(input.validationMessage).toBe('Heures entre 0 et 24.');
    document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(input.validationMessage).toBe('Heures entre 0 et 24.');
  });
});
