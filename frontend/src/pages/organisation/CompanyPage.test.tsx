import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';

const user = userEvent.setup({ delay: null });

const PROFILE = {
  id: 'c-1',
  name: 'Atlas SARL',
  legalName: null,
  ice: null,
  ifNumber: null,
  rc: null,
  cnssNumber: null,
  address: null,
  city: 'Rabat',
  phone: null,
  email: null,
  logoPath: null as string | null,
};

function signedIn(handlers: Record<string, Handler>, permissions = ['settings.manage']) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    ...handlers,
  });
}

const saveButton = () => screen.findByRole('button', { name: 'Enregistrer les modifications' });

describe('company page', () => {
  it('opens a profile with null fields as empty texts, saves them whole, and keeps the loaded city box', async () => {
    const backend = signedIn({ get_company: () => PROFILE, update_company: () => ({}) });
    render(<App initialPath="/company" />);
    const city = await screen.findByLabelText(/^Ville/, { selector: 'input' });
    expect(screen.getByLabelText('Raison sociale')).toHaveValue('');
    expect(backend.calls('get_display_image')).toEqual([]);
    expect(screen.queryByRole('img', { name: 'Logo de l’entreprise' })).not.toBeInTheDocument();
    await user.clear(city);
    await user.type(city, 'Fès');
    await user.click(await saveButton());
    expect(await screen.findByRole('status')).toHaveTextContent('Modifications enregistrées avec succès.');
    expect(backend.calls('update_company')).toEqual([
      {
        input: {
          name: 'Atlas SARL',
          legalName: '',
          ice: '',
          ifNumber: '',
          rc: '',
          cnssNumber: '',
          address: '',
          city: 'Fès',
          phone: '',
          email: '',
        },
      },
    ]);
    expect(screen.getByTestId('loaded-city')).toHaveTextContent('Rabat');
  });

  it.each([
    { field: /^Nom de l'entreprise/, label: 'name' },
    { field: /^Ville/, label: 'city' },
  ])('an emptied $label shows "Ce champ est obligatoire." and sends nothing', async ({ field }) => {
    const backend = signedIn({ get_company: () => PROFILE, update_company: () => ({}) });
    render(<App initialPath="/company" />);
    await user.clear(await screen.findByLabelText(field, { selector: 'input' }));
    await user.click(await saveButton());
    expect(await screen.findByText('Ce champ est obligatoire.')).toBeInTheDocument();
    expect(backend.calls('update_company')).toEqual([]);
  });

  it('a failed load shows the load error and cannot be submitted, so stored identifiers are not blanked', async () => {
    const backend = signedIn({ get_company: refuse('Unable to complete the requested operation.'), update_company: () => ({}) });
    render(<App initialPath="/company" />);
    expect(await screen.findByRole('alert')).toHaveTextContent("Impossible de charger les informations de l'entreprise.");
    const save = await saveButton();
    expect(save).toBeDisabled();
    expect(screen.getByLabelText(/^Nom de l'entreprise/)).toBeDisabled();
    await user.click(save);
    expect(backend.calls('update_company')).toEqual([]);
  });

  it('a refused save shows the save error and keeps the typed values', async () => {
    signedIn({ get_company: () => PROFILE, update_company: refuse('Unable to complete the requested operation.') });
    render(<App initialPath="/company" />);
    await user.type(await screen.findByLabelText('Raison sociale'), 'Atlas');
    await user.click(await saveButton());
    expect(await screen.findByRole('alert')).toHaveTextContent("Impossible d'enregistrer les modifications.");
    expect(screen.getByLabelText('Raison sociale')).toHaveValue('Atlas');
  });

  it.each([
    {
      name: 'cancelling the file dialog changes nothing and shows no banner',
      dialog: (() => null) as Handler,
      save: (() => ({})) as Handler,
      banner: null,
      saved: 0,
    },
    {
      name: 'a refused file shows the logo error',
      dialog: (() => '/home/u/logo.gif') as Handler,
      save: refuse('Format de logo non pris en charge.'),
      banner: { role: 'alert', text: 'Impossible de changer le logo.' },
      saved: 1,
    },
    {
      name: 'a failing file dialog shows the logo error',
      dialog: refuse({ code: 'FILE_READ_ERROR' }),
      save: (() => ({})) as Handler,
      banner: { role: 'alert', text: 'Impossible de changer le logo.' },
      saved: 0,
    },
    {
      name: 'a chosen image is saved and shown',
      dialog: (() => '/home/u/logo.png') as Handler,
      save: (() => ({})) as Handler,
      banner: { role: 'status', text: 'Logo mis à jour.' },
      saved: 1,
    },
  ])('$name', async ({ dialog, save, banner, saved }) => {
    const backend = signedIn({
      get_company: () => PROFILE,
      'plugin:dialog|open': dialog,
      save_company_logo: save,
      get_display_image: () => 'data:image/png;base64,AAAA',
    });
    render(<App initialPath="/company" />);
    await user.click(await screen.findByRole('button', { name: 'Changer le logo' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Changer le logo' })).toBeEnabled());
    expect(backend.calls('save_company_logo')).toHaveLength(saved);
    if (saved) expect(backend.calls('save_company_logo')[0]).toEqual({ sourcePath: expect.stringMatching(/^\/home\/u\/logo/) });
    if (!banner) {
      expect(screen.queryByRole('alert')).not.toBeInTheDocument();
      expect(screen.queryByRole('status')).not.toBeInTheDocument();
      return;
    }
    expect(await screen.findByRole(banner.role)).toHaveTextContent(banner.text);
    if (banner.role === 'status') {
      expect(screen.getByRole('img', { name: 'Logo de l’entreprise' })).toHaveAttribute('src', 'data:image/png;base64,AAAA');
      expect(backend.calls('get_display_image').at(-1)).toEqual({ userId: 'u-1', employeeId: null });
    }
  });
});

describe('settings page', () => {
  it('switches theme and language at once, shows the identity and the backup link', async () => {
    signedIn({}, ['settings.manage', 'backup.manage']);
    render(<App initialPath="/settings" />);
    const dark = await screen.findByRole('button', { name: 'Sombre' });
    expect(screen.getByRole('button', { name: 'Système' })).toHaveAttribute('aria-pressed', 'true');
    await user.click(dark);
    expect(dark).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByText('Tavrel Orvanta · 1.0.0')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Sauvegarde & restauration' })).toHaveAttribute('href', '/backup');
    await user.click(screen.getByRole('button', { name: /العربية/ }));
    await waitFor(() => expect(document.documentElement.dir).toBe('rtl'));
    const main = screen.getByRole('heading', { level: 1 });
    expect(within(main).queryByText('Paramètres')).not.toBeInTheDocument();
  });
});
