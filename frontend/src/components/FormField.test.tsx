import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { FormField } from './FormField';
import { createI18n } from '../i18n';

describe('FormField text direction', () => {
  it.each([
    { name: 'a plain text input', input: <input />, dir: 'auto' },
    { name: 'a text area', input: <textarea />, dir: 'auto' },
    { name: 'an input written left to right', input: <input dir="ltr" />, dir: 'ltr' },
    { name: 'an e-mail input', input: <input type="email" />, dir: null },
    { name: 'a search input', input: <input type="search" />, dir: null },
  ])('$name gets dir $dir', ({ input, dir }) => {
    render(
      <I18nextProvider i18n={createI18n()}>
        <FormField label="Nom">{input}</FormField>
      </I18nextProvider>,
    );
    const field = screen.getByLabelText('Nom');
    if (dir === null) expect(field).not.toHaveAttribute('dir');
    else expect(field).toHaveAttribute('dir', dir);
  });
});
