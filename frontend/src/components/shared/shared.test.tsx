import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

// No pause between keystrokes: the cases are about behaviour, not typing speed.
const user = userEvent.setup({ delay: null });
import { I18nextProvider } from 'react-i18next';
import { i18n } from '../../app/i18n';
import { deferred } from '../../test/fakeBackend';
import { doubleClick } from '../../test/doubleClick';
import { Pagination, paginationRange } from './Pagination';
import { StatusBadge } from './StatusBadge';
import { ListTable, columnVisible } from './ListTable';
import { placeMenu, RowActions } from './RowActions';
import { ConfirmDialog } from './ConfirmDialog';
import { DurationInput } from './DurationInput';
import { DurationText, SurplusDuration } from './DurationText';
import { CountText } from './CountText';
import { IdentifierText, TextWithCodes, splitCodes, stripBidiControls } from './Isolated';

function withI18n(element: React.ReactElement) {
  return render(<I18nextProvider i18n={i18n}>{element}</I18nextProvider>);
}

describe('Pagination', () => {
  it.each([
    { page: 2, total: 57, size: 20, expected: { pages: 3, first: 21, last: 40 } },
    { page: 3, total: 57, size: 20, expected: { pages: 3, first: 41, last: 57 } },
    { page: 1, total: 0, size: 20, expected: { pages: 1, first: 0, last: 0 } },
    { page: 1, total: 20, size: 20, expected: { pages: 1, first: 1, last: 20 } },
  ])('range of page $page of $total by $size', ({ page, total, size, expected }) => {
    expect(paginationRange(page, total, size)).toEqual(expected);
  });

  it('reads "Affichage 21 - 40 sur 57 résultats" in French, page 2 of 57 by 20', () => {
    withI18n(<Pagination currentPage={2} totalItems={57} pageSize={20} onPageChange={vi.fn()} />);
    expect(screen.getByTestId('pagination-summary').textContent).toBe('Affichage 21 - 40 sur 57 résultats');
    expect(screen.getByTestId('pagination-indicator')).toHaveTextContent('2 / 3');
  });

  it.each([{ language: 'fr' }, { language: 'ar' }])(
    'numbers formatted for $language and kept left to right',
    async ({ language }) => {
      await i18n.changeLanguage(language);
      const t = i18n.getFixedT(language);
      const n = (value: number) => new Intl.NumberFormat(language).format(value);
      withI18n(<Pagination currentPage={3} totalItems={57} pageSize={20} onPageChange={vi.fn()} />);
      expect(screen.getByTestId('pagination-summary').textContent).toBe(
        `${t('pagination.showing')} ${n(41)} - ${n(57)} ${t('pagination.of')} ${n(57)} ${t('pagination.results')}`,
      );
      expect(screen.getByTestId('pagination-indicator').textContent).toBe(`${n(3)} / ${n(3)}`);
      expect(screen.getByTestId('pagination-summary').querySelectorAll('bdi[dir="ltr"]')).toHaveLength(3);
      expect(screen.getByRole('button', { name: t('pagination.next') })).toBeDisabled();
      await i18n.changeLanguage('fr');
    },
  );

  it('renders nothing for 0 items, no buttons for one page, a disabled next on the last page', () => {
    const { container, rerender } = withI18n(<Pagination currentPage={1} totalItems={0} pageSize={20} onPageChange={vi.fn()} />);
    expect(container).toBeEmptyDOMElement();
    rerender(
      <I18nextProvider i18n={i18n}>
        <Pagination currentPage={1} totalItems={20} pageSize={20} onPageChange={vi.fn()} />
      </I18nextProvider>,
    );
    expect(screen.queryByRole('button', { name: 'Suivant' })).not.toBeInTheDocument();
    rerender(
      <I18nextProvider i18n={i18n}>
        <Pagination currentPage={3} totalItems={57} pageSize={20} onPageChange={vi.fn()} />
      </I18nextProvider>,
    );
    expect(screen.getByRole('button', { name: 'Suivant' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Précédent' })).toBeEnabled();
  });

  it('brings its focused control back into view when the rows above push the bar down, and leaves the view alone otherwise', () => {
    const scrolled = vi.fn();
    const originalScroll = HTMLElement.prototype.scrollIntoView;
    const originalRect = HTMLElement.prototype.getBoundingClientRect;
    let barTop = 400;
    HTMLElement.prototype.scrollIntoView = scrolled;
    HTMLElement.prototype.getBoundingClientRect = function rect(this: HTMLElement) {
      return { ...originalRect.call(this), top: this.tagName === 'NAV' ? barTop : 0 } as DOMRect;
    };
    try {
      const bar = (size: number) => (
        <I18nextProvider i18n={i18n}>
          <Pagination currentPage={1} totalItems={57} pageSize={size} onPageChange={vi.fn()} onPageSizeChange={vi.fn()} />
        </I18nextProvider>
      );
      const { rerender } = render(bar(20));
      barTop = 1400;
      rerender(bar(50));
      expect(scrolled).not.toHaveBeenCalled();
      const select = screen.getByRole('combobox');
      select.focus();
      rerender(bar(50));
      expect(scrolled).not.toHaveBeenCalled();
      // The rows of the larger page arrive without any change of the bar's own values.
      barTop = 2600;
      rerender(bar(50));
      expect(scrolled).toHaveBeenCalledTimes(1);
      expect(scrolled.mock.contexts[0]).toBe(select);
      expect(scrolled).toHaveBeenCalledWith({ block: 'nearest' });
    } finally {
      HTMLElement.prototype.scrollIntoView = originalScroll;
      HTMLElement.prototype.getBoundingClientRect = originalRect;
    }
  });
});

describe('plurals in both languages', () => {
  it.each([
    { language: 'fr', count: 0, expected: 'Aucun employé sélectionné' },
    { language: 'fr', count: 1, expected: '1 employé sélectionné' },
    { language: 'fr', count: 2, expected: '2 employés sélectionnés' },
    { language: 'ar', count: 0, expected: 'لم يتم اختيار أي موظف' },
    { language: 'ar', count: 1, expected: '1 موظف محدد' },
    { language: 'ar', count: 2, expected: '2 موظفان محددان' },
    { language: 'ar', count: 5, expected: '5 موظفين محددين' },
    { language: 'ar', count: 11, expected: '11 موظفاً محدداً' },
    { language: 'ar', count: 100, expected: '100 من الموظفين المحددين' },
  ])('$language, $count', ({ language, count, expected }) => {
    expect(i18n.getFixedT(language)('targeted.punch.selected', { count })).toBe(expected);
  });
});

describe('StatusBadge', () => {
  it.each([
    { value: 'ACTIVE', label: 'Actif', tone: 'emerald' },
    { value: 'half_day', label: 'Demi-journée', tone: 'purple' },
    { value: 'expired', label: 'Expiré', tone: 'amberStrong' },
    { value: 'wat', label: 'Statut indisponible', tone: 'neutral' },
    { value: null, label: 'Statut indisponible', tone: 'neutral' },
    { value: 'constructor', label: 'Statut indisponible', tone: 'neutral' },
    { value: '__proto__', label: 'Statut indisponible', tone: 'neutral' },
  ])('$value', ({ value, label, tone }) => {
    withI18n(<StatusBadge value={value} />);
    expect(screen.getByText(label).closest('[data-tone]')).toHaveAttribute('data-tone', tone);
  });
});

describe('ListTable', () => {
  const columns = [{ key: 'name', label: 'Nom', render: (row: { id: number; name: string }) => row.name }];
  it.each([
    { name: 'filtered', filtered: true, text: 'Aucun résultat pour les filtres appliqués.', reset: true },
    { name: 'not filtered', filtered: false, text: 'Aucun enregistrement dans cette vue.', reset: false },
  ])('empty and $name', ({ filtered, text, reset }) => {
    withI18n(
      <ListTable rows={[]} columns={columns} rowKey={(row) => row.id} label="Liste" filtered={filtered} reset={vi.fn()} emptyTitle="Vide" />,
    );
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Réinitialiser les filtres' }) !== null).toBe(reset);
  });

  it('shows the error with a retry button and nothing else', async () => {
    const retry = vi.fn();
    withI18n(<ListTable rows={[{ id: 1, name: 'A' }]} columns={columns} rowKey={(row) => row.id} label="Liste" error="Erreur X" retry={retry} emptyTitle="Vide" />);
    expect(screen.getByRole('alert')).toHaveTextContent('Erreur X');
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Réessayer' }));
    expect(retry).toHaveBeenCalled();
  });

  it.each([
    { priority: 1 as const, width: 500, shown: true },
    { priority: 2 as const, width: 800, shown: false },
    { priority: 2 as const, width: 801, shown: true },
    { priority: 3 as const, width: 1100, shown: false },
    { priority: 3 as const, width: 900, shown: false },
    { priority: 3 as const, width: 1101, shown: true },
  ])('priority $priority at $width px: $shown', ({ priority, width, shown }) => {
    expect(columnVisible(priority, width)).toBe(shown);
  });
});

describe('RowActions', () => {
  const trigger = { top: 700, bottom: 732, left: 900, right: 932 };
  it.each([
    { name: 'near the bottom opens upwards', box: trigger, rtl: false, expected: { below: false, top: 700 - 120 - 4, left: 932 - 208 } },
    { name: 'with room opens below', box: { ...trigger, top: 100, bottom: 132 }, rtl: false, expected: { below: true, top: 136, left: 724 } },
    { name: 'right to left aligns with the left edge', box: { ...trigger, top: 100, bottom: 132 }, rtl: true, expected: { below: true, top: 136, left: 900 } },
    { name: 'clamped inside the window', box: { top: 100, bottom: 132, left: 2, right: 34 }, rtl: false, expected: { below: true, top: 136, left: 8 } },
  ])('$name', ({ box, rtl, expected }) => {
    expect(placeMenu(box, 120, { width: 1200, height: 768 }, rtl)).toMatchObject(expected);
  });

  it('opens on click with the focus on the first item; Escape returns to the trigger; choosing runs the action', async () => {
    const edit = vi.fn();
    withI18n(
      <RowActions
        label="Actions — Ali"
        items={[
          { label: 'Modifier', action: edit },
          { label: 'Archiver', action: vi.fn(), danger: true },
        ]}
      />,
    );
    const button = screen.getByRole('button', { name: 'Actions — Ali' });
    await user.click(button);
    expect(screen.getByRole('menuitem', { name: 'Modifier' })).toHaveFocus();
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('menuitem', { name: 'Archiver' })).toHaveFocus();
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('menuitem', { name: 'Modifier' })).toHaveFocus();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
    expect(button).toHaveFocus();
    await user.click(button);
    await user.click(screen.getByRole('menuitem', { name: 'Modifier' }));
    expect(edit).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
  });

  it('draws one separating line, above the first danger item that follows an ordinary one', async () => {
    withI18n(
      <RowActions
        label="Actions — Ali"
        items={[
          { label: 'Modifier', action: vi.fn() },
          { label: 'Archiver', action: vi.fn(), danger: true },
          { label: 'Voir', action: vi.fn() },
          { label: 'Supprimer', action: vi.fn(), danger: true },
        ]}
      />,
    );
    await user.click(screen.getByRole('button', { name: 'Actions — Ali' }));
    const lines = screen.getByRole('menu').querySelectorAll('hr');
    expect(lines).toHaveLength(1);
    expect(lines[0].nextElementSibling).toHaveTextContent('Archiver');
  });

  it('renders nothing without items', () => {
    const { container } = withI18n(<RowActions label="x" items={[]} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe('ConfirmDialog', () => {
  it('Escape cancels, except while loading', async () => {
    const onCancel = vi.fn();
    const props = { isOpen: true, title: 'Supprimer ?', message: 'Définitivement.', onConfirm: vi.fn(), onCancel };
    const { rerender } = withI18n(<ConfirmDialog {...props} isLoading />);
    expect(screen.getByRole('dialog', { name: 'Supprimer ?' })).toHaveFocus();
    expect(screen.getByRole('button', { name: 'Chargement…' })).toBeDisabled();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onCancel).not.toHaveBeenCalled();
    rerender(
      <I18nextProvider i18n={i18n}>
        <ConfirmDialog {...props} />
      </I18nextProvider>,
    );
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('a double click confirms once; loading until the command has answered, then ready again', async () => {
    let answer = deferred<void>();
    const onConfirm = vi.fn(() => answer.promise);
    const onCancel = vi.fn();
    withI18n(<ConfirmDialog isOpen title="Archiver ?" message="Le poste." confirmText="Archiver" onConfirm={onConfirm} onCancel={onCancel} />);
    await doubleClick(screen.getByRole('button', { name: 'Archiver' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    const dialog = screen.getByRole('dialog', { name: 'Archiver ?' });
    expect(dialog).toHaveFocus();
    for (const name of ['Chargement…', 'Annuler', 'Fermer']) expect(screen.getByRole('button', { name })).toBeDisabled();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onCancel).not.toHaveBeenCalled();

    // Refused, say: the page has shown why, and the dialog offers the same choice again.
    await act(async () => {
      answer.resolve();
      await answer.promise;
    });
    const confirm = screen.getByRole('button', { name: 'Archiver' });
    expect(confirm).toBeEnabled();
    answer = deferred<void>();
    await doubleClick(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(2);
  });

  it('opens on its cancel button; Tab cycles to confirm, close and back to cancel', () => {
    withI18n(<ConfirmDialog isOpen title="Archiver ?" message="Le poste." onConfirm={vi.fn()} onCancel={vi.fn()} />);
    const dialog = screen.getByRole('dialog', { name: 'Archiver ?' });
    expect(screen.getByRole('button', { name: 'Annuler' })).toHaveFocus();
    for (const name of ['Confirmer', 'Fermer', 'Annuler']) {
      fireEvent.keyDown(dialog, { key: 'Tab' });
      expect(screen.getByRole('button', { name })).toHaveFocus();
    }
  });
});

describe('DurationInput', () => {
  it('shows hours and minutes, refuses 60 minutes and reports valid totals only', async () => {
    const onChange = vi.fn();
    withI18n(<DurationInput label="Durée" value={75} onChange={onChange} showValidation />);
    const hours = screen.getByLabelText('Durée — Heures');
    const minutes = screen.getByLabelText('Durée — Minutes');
    expect(hours).toHaveValue(1);
    expect(minutes).toHaveValue(15);
    fireEvent.change(minutes, { target: { value: '60' } });
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('alert')).toHaveTextContent('Durée hors limites.');
    fireEvent.change(minutes, { target: { value: '30' } });
    expect(onChange).toHaveBeenLastCalledWith(90);
  });

  it.each([
    { name: 'min 1 refuses 0 h 0', hours: '0', minutes: '0', reported: false },
    { name: 'max 1440 refuses 24 h 1', hours: '24', minutes: '1', reported: false },
    { name: '24 h 0 passes', hours: '24', minutes: '0', reported: true },
  ])('$name', ({ hours, minutes, reported }) => {
    const onChange = vi.fn();
    withI18n(<DurationInput label="Durée" value={60} min={1} max={1440} onChange={onChange} />);
    fireEvent.change(screen.getByLabelText('Durée — Minutes'), { target: { value: minutes } });
    fireEvent.change(screen.getByLabelText('Durée — Heures'), { target: { value: hours } });
    expect(onChange.mock.calls.some(([value]) => value === Number(hours) * 60 + Number(minutes))).toBe(reported);
  });

  it('a signed input with −90 shows −, 1 and 30', () => {
    withI18n(<DurationInput label="Ajustement" value={-90} onChange={vi.fn()} signed />);
    expect(screen.getByLabelText('Ajustement — Signe')).toHaveValue('-1');
    expect(screen.getByLabelText('Ajustement — Heures')).toHaveValue(1);
    expect(screen.getByLabelText('Ajustement — Minutes')).toHaveValue(30);
  });
});

describe('Isolated', () => {
  it.each([
    { input: '\u202EEMP-001\u2069', expected: 'EMP-001' },
    { input: 'A\u061CB\u200E\u200FC', expected: 'ABC' },
    { input: null, expected: '' },
  ])('strips bidirectional controls from $input', ({ input, expected }) => {
    expect(stripBidiControls(input)).toBe(expected);
  });

  it('IdentifierText is a left-to-right isolate', () => {
    render(<IdentifierText value={'\u202EM-7'} />);
    const element = screen.getByText('M-7');
    expect(element.tagName).toBe('BDI');
    expect(element).toHaveAttribute('dir', 'ltr');
  });

  it.each([
    { input: 'ملف موقع .tavrel-recovery', codes: ['.tavrel-recovery'] },
    { input: 'بايت بترميز UTF-8.', codes: ['UTF-8'] },
    { input: 'تاريخ غير صالح (YYYY-MM-DD أو DD/MM/YYYY)', codes: ['YYYY-MM-DD', 'DD/MM/YYYY'] },
    { input: 'مثال: y.elamrani@entreprise.ma', codes: ['y.elamrani@entreprise.ma'] },
    { input: 'مثال: 8000.00', codes: ['8000.00'] },
    { input: 'Peut-être 10 fois, sans code.', codes: [] },
  ])('finds the codes of "$input"', ({ input, codes }) => {
    const parts = splitCodes(input);
    expect(parts.filter((part) => part.code).map((part) => part.text)).toEqual(codes);
    expect(parts.map((part) => part.text).join('')).toBe(input);
  });

  it('TextWithCodes keeps the sentence and isolates its codes left to right', () => {
    const { container } = render(<p>{<TextWithCodes text="ملف موقع .tavrel-recovery" />}</p>);
    expect(container).toHaveTextContent('ملف موقع .tavrel-recovery');
    expect(container.querySelector('bdi[dir="ltr"]')).toHaveTextContent('.tavrel-recovery');
  });
});

describe('DurationText', () => {
  it.each([
    { language: 'fr', minutes: 75, plus: false, dir: 'ltr', text: '1 h 15' },
    { language: 'fr', minutes: -5, plus: false, dir: 'ltr', text: '\u22120 h 05' },
    { language: 'fr', minutes: 130, plus: true, dir: 'ltr', text: '+2 h 10' },
    { language: 'ar', minutes: 75, plus: false, dir: 'rtl', text: '1 س 15 د' },
    { language: 'ar', minutes: 900, plus: true, dir: 'rtl', text: '\u2066+15\u2069 س 00 د' },
    { language: 'ar', minutes: -5, plus: false, dir: 'rtl', text: '\u2066\u22120\u2069 س 05 د' },
    { language: 'ar', minutes: 0, plus: true, dir: 'rtl', text: '0 س 00 د' },
  ])('$minutes minutes in $language: $text, drawn $dir', async ({ language, minutes, plus, dir, text }) => {
    await i18n.changeLanguage(language);
    // Inside a left-to-right isolate, as in a cell of identifiers: the duration sets its own direction.
    const { container } = withI18n(
      <bdi dir="ltr">
        <DurationText minutes={minutes} plus={plus} />
      </bdi>,
    );
    const drawn = container.querySelector('[data-duration]');
    expect(drawn).toHaveAttribute('dir', dir);
    expect(drawn?.textContent).toBe(text);
    await i18n.changeLanguage('fr');
  });

  it('shows a surplus with its sign and a dash for none', () => {
    const { container, rerender } = withI18n(<SurplusDuration minutes={20} />);
    expect(container.textContent).toBe('+0 h 20');
    for (const minutes of [0, -10]) {
      rerender(
        <I18nextProvider i18n={i18n}>
          <SurplusDuration minutes={minutes} />
        </I18nextProvider>,
      );
      expect(container.textContent).toBe('-');
    }
  });
});

describe('CountText', () => {
  it.each([
    { language: 'fr', text: '13 j', dir: 'ltr' },
    { language: 'ar', text: '13 يوم', dir: 'rtl' },
    { language: 'ar', text: '3 / 12 محددة', dir: 'rtl' },
  ])('"$text" in $language is drawn $dir, even inside a left-to-right isolate', async ({ language, text, dir }) => {
    await i18n.changeLanguage(language);
    const { container } = withI18n(
      <bdi dir="ltr">
        <CountText>{text}</CountText>
      </bdi>,
    );
    const drawn = container.querySelector('[data-count]');
    expect(drawn).toHaveAttribute('dir', dir);
    expect(drawn?.textContent).toBe(text);
    await i18n.changeLanguage('fr');
  });
});
