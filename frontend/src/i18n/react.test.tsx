import { describe, expect, it } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import { I18nextProvider, initReactI18next, useTranslation } from 'react-i18next';
import { createI18n, directionOf } from './index';

function Dialog() {
  const { t, i18n } = useTranslation();
  return (
    <div role="dialog" dir={directionOf(i18n.language)} aria-label={t('suite.dirtyTitle')}>
      <p>{t('suite.dirtyBody')}</p>
      <button type="button">{t('suite.leave')}</button>
    </div>
  );
}

describe('translation in the rendering layer', () => {
  it('switches the texts and direction of an open dialog at once', async () => {
    const instance = createI18n([initReactI18next]);
    render(
      <I18nextProvider i18n={instance}>
        <Dialog />
      </I18nextProvider>,
    );
    const dialog = screen.getByRole('dialog', { name: 'Modifications non enregistrées' });
    expect(dialog).toHaveAttribute('dir', 'ltr');
    expect(screen.getByRole('button')).toHaveTextContent('Quitter');

    await act(async () => {
      await instance.changeLanguage('ar');
    });
    expect(screen.getByRole('dialog', { name: 'تعديلات غير محفوظة' })).toHaveAttribute('dir', 'rtl');
    expect(screen.getByRole('button')).toHaveTextContent('مغادرة');
  });

  it('shows a value holding markup as literal characters', () => {
    const instance = createI18n([initReactI18next]);
    function Confirm() {
      const { t } = useTranslation();
      return <p data-testid="text">{t('lists.confirmRecord', { name: '<b>Amal</b>' })}</p>;
    }
    render(
      <I18nextProvider i18n={instance}>
        <Confirm />
      </I18nextProvider>,
    );
    const text = screen.getByTestId('text');
    expect(text).toHaveTextContent('Confirmer l’action pour <b>Amal</b>');
    expect(text.querySelector('b')).toBeNull();
  });
});
