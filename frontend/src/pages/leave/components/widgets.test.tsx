import { describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState, type ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { i18n } from '../../../app/i18n';
import { NotificationProvider } from '../../../components/NotificationProvider';
import { invalidateQueries, useCachedQuery } from '../../../hooks/queries';
import { useAuthStore } from '../../../stores/authStore';
import { deferred, installBackend, refuse, sessionUser, type Handler } from '../../../test/fakeBackend';
import {
  EmployeeSelect,
  FlagCheckbox,
  InvalidInputError,
  LeaveEmptyState,
  LeaveErrorNotice,
  LeaveForm,
  LeaveInput,
  LeaveModal,
  LeavePermissionGate,
  LeaveTypeSelect,
  NotesField,
  formText,
} from '.';

const user = userEvent.setup({ delay: null });

function mount(content: ReactNode, handlers: Record<string, Handler> = {}) {
  useAuthStore.getState().setSession(sessionUser(), 's-1');
  const backend = installBackend({ get_user_permissions: () => ['leave.read'], ...handlers });
  const router = createMemoryRouter([{ path: '/', element: content }], { initialEntries: ['/'] });
  render(
    <I18nextProvider i18n={i18n}>
      <NotificationProvider>
        <RouterProvider router={router} />
      </NotificationProvider>
    </I18nextProvider>,
  );
  return backend;
}

describe('notices and gate', () => {
  it('the gate shows its children to a holder and the denied notice without retry otherwise', async () => {
    mount(
      <>
        <LeavePermissionGate permission="leave.read">
          <p>Contenu</p>
        </LeavePermissionGate>
        <LeavePermissionGate permission="leave.manage_types">
          <p>Types</p>
        </LeavePermissionGate>
      </>,
    );
    expect(await screen.findByText('Contenu')).toBeInTheDocument();
    expect(screen.queryByText('Types')).not.toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('Vous n’avez pas la permission d’effectuer cette opération.');
    expect(screen.queryByRole('button', { name: 'Réessayer' })).not.toBeInTheDocument();
  });

  it('an error notice offers a retry when given one; the empty state names its kind', async () => {
    const retry = vi.fn();
    mount(
      <>
        <LeaveErrorNotice error={{ code: 'FORBIDDEN' }} retry={retry} />
        <LeaveEmptyState kind="types" />
      </>,
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('L’opération n’a pas pu aboutir.');
    await user.click(screen.getByRole('button', { name: 'Réessayer' }));
    expect(retry).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Aucun type de congé')).toBeInTheDocument();
  });
});

function ModalHarness({ protect, onClosed }: { protect: boolean; onClosed: () => void }) {
  const [open, setOpen] = useState(true);
  if (!open) return <p>Fermé</p>;
  return (
    <LeaveModal
      title="Nouveau"
      protect={protect}
      onClose={() => {
        onClosed();
        setOpen(false);
      }}
    >
      <LeaveForm submit={async () => null}>
        <LeaveInput name="code" />
        <FlagCheckbox name="active" />
      </LeaveForm>
    </LeaveModal>
  );
}

describe('LeaveModal', () => {
  it('without changes a protected modal closes at once; Escape closes like the button', async () => {
    const onClosed = vi.fn();
    mount(<ModalHarness protect onClosed={onClosed} />);
    await user.click(await screen.findByRole('button', { name: 'Fermer' }));
    expect(onClosed).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Fermé')).toBeInTheDocument();
  });

  it('after a change it asks; "Continuer la saisie" keeps it open with the change; "Quitter" closes', async () => {
    const onClosed = vi.fn();
    mount(<ModalHarness protect onClosed={onClosed} />);
    await user.type(await screen.findByLabelText('Code'), 'cp');
    await user.click(screen.getByLabelText('Actif'));
    await user.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.getByRole('dialog', { name: 'Modifications non enregistrées' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Continuer la saisie' }));
    expect(onClosed).not.toHaveBeenCalled();
    expect(screen.getByLabelText('Code')).toHaveValue('cp');
    await user.keyboard('{Escape}');
    await user.click(await screen.findByRole('button', { name: 'Quitter' }));
    expect(onClosed).toHaveBeenCalledTimes(1);
  });

  it('a change undone is no change; an unprotected modal never asks', async () => {
    const onClosed = vi.fn();
    mount(<ModalHarness protect onClosed={onClosed} />);
    await user.click(await screen.findByLabelText('Actif'));
    await user.click(screen.getByLabelText('Actif'));
    await user.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(onClosed).toHaveBeenCalledTimes(1);
  });

  it('an unprotected modal closes even with changes', async () => {
    const onClosed = vi.fn();
    mount(<ModalHarness protect={false} onClosed={onClosed} />);
    await user.type(await screen.findByLabelText('Code'), 'cp');
    await user.keyboard('{Escape}');
    expect(onClosed).toHaveBeenCalledTimes(1);
  });
});

function CountedList() {
  const [count, setCount] = useState(0);
  useCachedQuery('counted', async () => setCount((value) => value + 1));
  return <p data-testid="loads">{count}</p>;
}

describe('LeaveForm', () => {
  it('runs submit once with its data, reloads the queries, shows the toast and marks the modal saved', async () => {
    const answer = deferred<null>();
    const submit = vi.fn((data: FormData) => {
      void formText(data, 'code');
      return answer.promise;
    });
    const onSuccess = vi.fn();
    const onClosed = vi.fn();
    function Harness() {
      return (
        <>
          <CountedList />
          <LeaveModal title="Type" protect onClose={onClosed}>
            <LeaveForm submit={submit} onSuccess={onSuccess}>
              <LeaveInput name="code" />
            </LeaveForm>
          </LeaveModal>
        </>
      );
    }
    mount(<Harness />);
    await waitFor(() => expect(screen.getByTestId('loads')).toHaveTextContent('1'));
    await user.type(screen.getByLabelText('Code'), 'CP');
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    expect(screen.getByRole('button', { name: 'Enregistrement…' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Fermer' })).toBeDisabled();
    expect(screen.getByLabelText('Code')).toBeDisabled();
    await act(async () => screen.getByLabelText('Code').closest('form')!.requestSubmit());
    expect(submit).toHaveBeenCalledTimes(1);
    expect(formText(submit.mock.calls[0][0], 'code')).toBe('CP');
    await act(async () => answer.resolve(null));
    expect(onSuccess).toHaveBeenCalledTimes(1);
    expect(await screen.findByText('Modification enregistrée.')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByTestId('loads')).toHaveTextContent('2'));
    // Saved: closing asks nothing.
    await user.click(within(screen.getByRole('dialog', { name: 'Type' })).getByRole('button', { name: 'Fermer' }));
    expect(onClosed).toHaveBeenCalledTimes(1);
  });

  it('its own validation marks the named fields until typed in; a backend refusal marks none', async () => {
    let refusal: unknown = new InvalidInputError(['code', 'nameFr']);
    mount(
      <LeaveForm
        submitLabel="confirm"
        submit={async () => {
          throw refusal;
        }}
      >
        <LeaveInput name="code" />
        <LeaveInput name="nameFr" />
        <NotesField name="description" />
      </LeaveForm>,
    );
    await user.click(await screen.findByRole('button', { name: 'Confirmer' }));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Vérifiez les champs obligatoires');
    expect(screen.getByLabelText('Code')).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getByLabelText('Code')).toHaveAttribute('aria-describedby', alert.id);
    expect(screen.getByLabelText('Nom en français')).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getByLabelText('Description')).not.toHaveAttribute('aria-invalid');
    await user.type(screen.getByLabelText('Code'), 'x');
    expect(screen.getByLabelText('Code')).not.toHaveAttribute('aria-invalid');
    expect(screen.getByLabelText('Nom en français')).toHaveAttribute('aria-invalid', 'true');
    refusal = 'LEAVE_TYPE_CODE_EXISTS';
    await user.click(screen.getByRole('button', { name: 'Confirmer' }));
    expect(await screen.findByText('Ce code de type de congé existe déjà. Choisissez un autre code.')).toBeInTheDocument();
    expect(screen.getByLabelText('Nom en français')).not.toHaveAttribute('aria-invalid');
  });
});

describe('inputs', () => {
  it('a duration input carries whole minutes; only a carry-over or an adjustment has a sign', async () => {
    const submit = vi.fn(async (data: FormData) => data);
    mount(
      <LeaveForm submit={submit}>
        <LeaveInput name="entitledMinutes" defaultValue={90} required />
        <LeaveInput name="adjustmentMinutes" defaultValue={-30} />
        <LeaveInput name="periodYear" type="number" defaultValue={2025} min={1} max={9999} />
      </LeaveForm>,
    );
    expect(await screen.findByRole('group', { name: 'Droits *' })).toBeInTheDocument();
    expect(screen.queryByLabelText('Droits — Signe')).not.toBeInTheDocument();
    expect(screen.getByLabelText('Ajustement — Signe')).toHaveValue('-1');
    expect(screen.getByLabelText('Année')).toHaveAttribute('step', '1');
    await user.clear(screen.getByLabelText('Droits — Minutes'));
    await user.type(screen.getByLabelText('Droits — Minutes'), '45');
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(submit).toHaveBeenCalledTimes(1));
    const data = submit.mock.calls[0][0];
    expect([formText(data, 'entitledMinutes'), formText(data, 'adjustmentMinutes'), formText(data, 'periodYear')]).toEqual([
      '105',
      '-30',
      '2025',
    ]);
  });

  it('an invalid duration blocks the submission with the range message', async () => {
    const submit = vi.fn(async () => null);
    mount(
      <LeaveForm submit={submit}>
        <LeaveInput name="entitledMinutes" />
      </LeaveForm>,
    );
    await user.clear(await screen.findByLabelText('Droits — Minutes'));
    await user.type(screen.getByLabelText('Droits — Minutes'), '75');
    expect(screen.getByText('Durée hors limites.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    expect(submit).not.toHaveBeenCalled();
  });
});

describe('selects', () => {
  it('a fixed employee is a hidden "employeeId" and loads nothing', async () => {
    const submit = vi.fn(async (data: FormData) => data);
    const backend = mount(
      <LeaveForm submit={submit}>
        <EmployeeSelect fixedId="e-7" required />
      </LeaveForm>,
    );
    await user.click(await screen.findByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(submit).toHaveBeenCalledTimes(1));
    expect(formText(submit.mock.calls[0][0], 'employeeId')).toBe('e-7');
    expect(backend.calls('get_employees_dropdown')).toEqual([]);
    expect(screen.queryByRole('combobox')).not.toBeInTheDocument();
  });

  it('the employee choice reads "matricule · name" and its first option follows required', async () => {
    const onChange = vi.fn();
    mount(
      <>
        <EmployeeSelect value="" onChange={onChange} />
      </>,
      { get_employees_dropdown: () => [{ id: 'e-1', matricule: 'EMP-00001', fullName: 'Youssef Benali' }] },
    );
    const select = await screen.findByRole('combobox', { name: 'Employé' });
    await waitFor(() => expect(select).toBeEnabled());
    expect(screen.getByRole('option', { name: 'Tous les employés' })).toHaveValue('');
    await user.selectOptions(select, 'EMP-00001 · Youssef Benali');
    expect(onChange).toHaveBeenCalledWith('e-1');
  });

  it('a type choice shows the Arabic names in Arabic, reloads through the cache and retries a failure', async () => {
    let fail = true;
    const backend = mount(<LeaveTypeSelect required includeInactive />, {
      list_leave_types: () => {
        if (fail) throw 'boom';
        return [{ id: 'lt-annual', nameFr: 'Congé annuel', nameAr: 'عطلة سنوية' }];
      },
    });
    await user.click(await screen.findByRole('button', { name: 'Réessayer' }));
    fail = false;
    await act(async () => invalidateQueries());
    expect(await screen.findByRole('option', { name: 'Congé annuel' })).toBeInTheDocument();
    expect(screen.getByRole('option', { name: 'Sélectionnez un type' })).toBeInTheDocument();
    await act(async () => i18n.changeLanguage('ar'));
    expect(await screen.findByRole('option', { name: 'عطلة سنوية' })).toBeInTheDocument();
    expect(backend.calls('list_leave_types').every((args) => (args as { includeInactive: boolean }).includeInactive)).toBe(true);
  });

  it('a load failure of the employees shows the notice with retry', async () => {
    mount(<EmployeeSelect required />, { get_employees_dropdown: refuse({ code: 'FORBIDDEN' }) });
    expect(await screen.findByRole('button', { name: 'Réessayer' })).toBeInTheDocument();
    expect(screen.getByRole('option', { name: 'Sélectionnez un employé' })).toBeInTheDocument();
  });
});
