import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { ASSIGNED_CLOSE_DELAY_MS } from './SchedulesConfigPage';
import { leadingInteger, newScheduleForm, schedulePayload } from './scheduleModel';

const user = userEvent.setup({ delay: null });
const FIRST_LOAD = { timeout: 15_000 };

afterEach(() => vi.useRealTimers());

function schedule(id: string, name: string, overrides: Record<string, unknown> = {}) {
  const days: Record<string, unknown> = {};
  for (const day of ['monday', 'tuesday', 'wednesday', 'thursday', 'friday']) {
    Object.assign(days, { [`${day}_start`]: '08:00', [`${day}_end`]: '17:00', [`${day}_break_minutes`]: 60, [`${day}_is_workday`]: true });
  }
  Object.assign(days, { saturday_start: null, saturday_end: null, saturday_break_minutes: 0, saturday_is_workday: false });
  Object.assign(days, { sunday_start: null, sunday_end: null, sunday_break_minutes: 0, sunday_is_workday: false });
  return {
    id,
    name,
    description: null,
    schedule_type: 'standard',
    weekly_hours: 2640,
    grace_period_late_minutes: 15,
    grace_period_early_leave_minutes: 5,
    ...days,
    is_active: true,
    is_default: false,
    created_at: '2025-01-01 10:00:00',
    updated_at: '2025-01-01 10:00:00',
    ...overrides,
  };
}

const SEED = schedule('w-1', 'Horaire standard', { is_default: true, description: 'Bureaux' });
const NIGHT = schedule('w-2', 'Équipe B', { schedule_type: 'shift', saturday_is_workday: true, saturday_start: '08:00', saturday_end: '12:00' });

function signedIn(handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => ['attendance.view'],
    list_work_schedules: () => [SEED, NIGHT],
    get_employees_dropdown: () => [{ id: 'e-1', matricule: 'EMP-00001', fullName: 'Amal Bennani' }],
    save_work_schedule: () => null,
    assign_employee_schedule: () => 'a-1',
    ...handlers,
  });
}

describe('schedule form model', () => {
  it.each([
    ['12.5', 12],
    ['', 0],
    ['abc', 0],
    ['-3', -3],
    [' 45 min', 45],
  ])('reads the break %j as %i', (text, minutes) => {
    expect(leadingInteger(text)).toBe(minutes);
  });

  it('sends a new schedule with Saturday morning worked and Sunday off, without id', () => {
    const payload = schedulePayload({ ...newScheduleForm(), name: 'Bureaux' });
    expect(payload).not.toHaveProperty('id');
    expect(payload).toMatchObject({
      name: 'Bureaux',
      description: '',
      schedule_type: 'standard',
      weekly_hours: 2640,
      grace_period_late_minutes: 15,
      grace_period_early_leave_minutes: 5,
      monday_start: '08:30',
      friday_end: '17:30',
      friday_break_minutes: 60,
      saturday_start: '08:30',
      saturday_end: '12:30',
      saturday_break_minutes: 0,
      saturday_is_workday: true,
      sunday_start: '',
      sunday_end: '',
      sunday_is_workday: false,
      is_active: true,
      is_default: false,
    });
    expect(Object.keys(payload)).toHaveLength(6 + 7 * 4 + 2);
  });
});

describe('work schedules page', () => {
  it('shows each schedule as a card', async () => {
    signedIn({});
    render(<App initialPath="/attendance/schedules" />);
    const seed = await screen.findByRole('article', { name: 'Horaire standard' }, FIRST_LOAD);
    expect(within(seed).getByText('Par Défaut')).toBeInTheDocument();
    expect(within(seed).getByText('Bureaux')).toBeInTheDocument();
    expect(within(seed).getByText('44 h 00')).toBeInTheDocument();
    expect(within(seed).getByText('0 h 15')).toBeInTheDocument();
    expect(within(seed).getByText('Régime: Standard (Discontinu)')).toBeInTheDocument();
    expect(within(seed).getByText('08:00 - 17:00')).toBeInTheDocument();
    expect(within(seed).getByText('Non travaillé')).toBeInTheDocument();
    expect(within(seed).getByText('Repos hebdomadaire')).toBeInTheDocument();
    const other = screen.getByRole('article', { name: 'Équipe B' });
    expect(within(other).getByText('Régime: Autre')).toBeInTheDocument();
    expect(within(other).getByText('08:00 - 12:00')).toBeInTheDocument();
    expect(within(other).queryByText('Par Défaut')).not.toBeInTheDocument();
  });

  it('creates a schedule, stopping a blank name and showing a refusal in the form', async () => {
    let refuseNext = true;
    const backend = signedIn({
      save_work_schedule: () => {
        if (refuseNext) {
          refuseNext = false;
          throw 'Les horaires traversant minuit nécessitent un traitement spécifique et ne sont pas pris en charge.';
        }
        return null;
      },
    });
    render(<App initialPath="/attendance/schedules" />);
    await user.click(await screen.findByRole('button', { name: 'Nouveau Planning' }, FIRST_LOAD));
    const form = screen.getByRole('dialog', { name: 'Nouveau planning de travail' });
    await user.type(within(form).getByRole('textbox', { name: /Nom du planning/ }), '   ');
    await user.click(within(form).getByRole('button', { name: 'Enregistrer' }));
    expect(within(form).getByRole('alert')).toHaveTextContent('Le nom du planning est obligatoire.');
    expect(backend.calls('save_work_schedule')).toHaveLength(0);

    await user.type(within(form).getByRole('textbox', { name: /Nom du planning/ }), 'Atelier');
    await user.click(within(form).getByRole('checkbox', { name: 'Travaillé — Samedi' }));
    expect(within(form).getByRole('textbox', { name: 'Pause — Samedi' })).toBeDisabled();
    const mondayBreak = within(form).getByRole('textbox', { name: 'Pause — Lundi' });
    await user.clear(mondayBreak);
    await user.type(mondayBreak, ' 45 ');
    await user.click(within(form).getByRole('checkbox', { name: 'Définir comme planning par défaut' }));
    await user.click(within(form).getByRole('button', { name: 'Enregistrer' }));
    expect(await within(form).findByRole('alert')).toHaveTextContent('Une erreur est survenue.');

    const listsBefore = backend.calls('list_work_schedules').length;
    await user.click(within(form).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(backend.calls('list_work_schedules')).toHaveLength(listsBefore + 1);
    const sent = backend.calls('save_work_schedule').at(-1) as { userId: string; payload: Record<string, unknown> };
    expect(sent.userId).toBe('u-1');
    expect(sent.payload).toMatchObject({
      name: '   Atelier',
      monday_break_minutes: 45,
      saturday_is_workday: false,
      saturday_start: '08:30',
      saturday_end: '12:30',
      is_default: true,
    });
  });

  it.each([
    ['late grace hours holding a letter', 'spinbutton', 'Tolérance de retard — Heures', 'x'],
    ['late grace minutes emptied', 'spinbutton', 'Tolérance de retard — Minutes', ''],
    ['Monday start typed half-way', 'time', 'Début — Lundi', ''],
    ['Monday break with a letter', 'textbox', 'Pause — Lundi', '4a'],
    ['Monday break with a fraction', 'textbox', 'Pause — Lundi', '12.5'],
  ])('does not send a form whose %s, and marks that field', async (_name, role, label, text) => {
    const backend = signedIn({});
    render(<App initialPath="/attendance/schedules" />);
    await user.click(await screen.findByRole('button', { name: 'Nouveau Planning' }, FIRST_LOAD));
    const form = screen.getByRole('dialog', { name: 'Nouveau planning de travail' });
    await user.type(within(form).getByRole('textbox', { name: /Nom du planning/ }), 'Atelier');
    // A time field is not a role of its own; a number field drops what is not a number.
    const field = role === 'time' ? within(form).getByLabelText(label) : within(form).getByRole(role, { name: label });
    fireEvent.change(field, { target: { value: text } });
    await user.click(within(form).getByRole('button', { name: 'Enregistrer' }));
    expect(within(form).getAllByRole('alert').at(-1)).toHaveTextContent('Vérifiez les champs obligatoires et les valeurs saisies.');
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(backend.calls('save_work_schedule')).toHaveLength(0);

    // Once it reads again, the form is sent with what is shown.
    fireEvent.change(field, { target: { value: role === 'time' ? '09:00' : '7' } });
    await user.click(within(form).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(backend.calls('save_work_schedule')).toHaveLength(1));
  });

  it('edits a copy of the schedule, filling a missing time with the usual one', async () => {
    const backend = signedIn({});
    render(<App initialPath="/attendance/schedules" />);
    await user.click(await screen.findByRole('button', { name: 'Modifier — Équipe B' }, FIRST_LOAD));
    const form = screen.getByRole('dialog', { name: 'Modifier le planning de travail' });
    expect(within(form).getByRole('textbox', { name: /Nom du planning/ })).toHaveValue('Équipe B');
    await user.click(within(form).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(backend.calls('save_work_schedule')).toHaveLength(1));
    const { payload } = backend.calls('save_work_schedule')[0] as { payload: Record<string, unknown> };
    expect(payload).toMatchObject({ id: 'w-2', description: '', schedule_type: 'shift', sunday_start: '', sunday_end: '', monday_start: '08:00' });
    expect(payload).not.toHaveProperty('created_at');
  });

  it('assigns, closes a moment later, and keeps the choices for the next opening', async () => {
    const backend = signedIn({});
    render(<App initialPath="/attendance/schedules" />);
    await user.click(await screen.findByRole('button', { name: 'Assigner à un collaborateur — Horaire standard' }, FIRST_LOAD));
    let dialog = screen.getByRole('dialog', { name: 'Assigner le planning au collaborateur' });
    await user.click(within(dialog).getByRole('button', { name: 'Valider' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Veuillez sélectionner un collaborateur.');
    expect(backend.calls('assign_employee_schedule')).toHaveLength(0);

    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Collaborateur *' }), 'e-1');
    const date = within(dialog).getByLabelText("Date d'effet (Début) *");
    await user.clear(date);
    await user.type(date, '2025-06-10');
    await user.click(within(dialog).getByRole('button', { name: 'Valider' }));
    expect(await within(dialog).findByText('Planning assigné avec succès !')).toBeInTheDocument();
    // Until it closes, the dialog takes no second press (nor Enter in a field).
    expect(within(dialog).getByRole('button', { name: 'Valider' })).toBeDisabled();
    await user.type(date, '{Enter}');
    expect(backend.calls('assign_employee_schedule')).toEqual([
      { userId: 'u-1', payload: { employee_id: 'e-1', schedule_id: 'w-1', start_date: '2025-06-10' } },
    ]);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument(), { timeout: ASSIGNED_CLOSE_DELAY_MS + 2000 });

    await user.click(screen.getByRole('button', { name: 'Assigner à un collaborateur — Équipe B' }));
    dialog = screen.getByRole('dialog', { name: 'Assigner le planning au collaborateur' });
    expect(within(dialog).queryByText('Planning assigné avec succès !')).not.toBeInTheDocument();
    expect(within(dialog).getByRole('combobox', { name: 'Collaborateur *' })).toHaveValue('e-1');
    expect(within(dialog).getByLabelText("Date d'effet (Début) *")).toHaveValue('2025-06-10');
  });

  it('does not let the delayed close of a closed dialog shut the next one', async () => {
    // The clock moves on its own (the queries poll) and jumps past the close delay below.
    vi.useFakeTimers({ shouldAdvanceTime: true });
    signedIn({});
    render(<App initialPath="/attendance/schedules" />);
    await user.click(await screen.findByRole('button', { name: 'Assigner à un collaborateur — Horaire standard' }, FIRST_LOAD));
    const first = screen.getByRole('dialog', { name: 'Assigner le planning au collaborateur' });
    await user.selectOptions(within(first).getByRole('combobox', { name: 'Collaborateur *' }), 'e-1');
    await user.click(within(first).getByRole('button', { name: 'Valider' }));
    await within(first).findByText('Planning assigné avec succès !');
    await user.click(within(first).getByRole('button', { name: 'Annuler' }));
    await user.click(screen.getByRole('button', { name: 'Assigner à un collaborateur — Équipe B' }));
    act(() => vi.advanceTimersByTime(ASSIGNED_CLOSE_DELAY_MS + 300));
    expect(screen.getByRole('dialog', { name: 'Assigner le planning au collaborateur' })).toHaveTextContent('Équipe B');
  });

  it.each([
    ['a refused right', 'Accès non autorisé.', 'Accès non autorisé.'],
    ['invalid dates', 'Dates de planning invalides.', 'Vérifiez les champs obligatoires et les valeurs saisies.'],
  ])('shows %s in the assign dialog', async (_name, error, shown) => {
    signedIn({ assign_employee_schedule: refuse(error) });
    render(<App initialPath="/attendance/schedules" />);
    await user.click(await screen.findByRole('button', { name: 'Assigner à un collaborateur — Horaire standard' }, FIRST_LOAD));
    const dialog = screen.getByRole('dialog');
    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Collaborateur *' }), 'e-1');
    await user.click(within(dialog).getByRole('button', { name: 'Valider' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(shown);
  });

  it('shows the list failure and the empty text', async () => {
    signedIn({ list_work_schedules: refuse('Accès non autorisé.') });
    const { unmount } = render(<App initialPath="/attendance/schedules" />);
    expect(await screen.findByRole('alert', {}, FIRST_LOAD)).toHaveTextContent('Accès non autorisé.');
    unmount();
    signedIn({ list_work_schedules: () => [] });
    render(<App initialPath="/attendance/schedules" />);
    expect(await screen.findByText('Aucun planning configuré.')).toBeInTheDocument();
  });
});
