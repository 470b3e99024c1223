import { describe, expect, it } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { deferred, installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { doubleClick } from '../../test/doubleClick';
import { todayKey } from '../../lib/dateUtils';
import { buildEmployeeInput, createDefaults, formFromEmployee } from './employeeForm';
import type { Employee } from './employeeService';
import ar from '../../i18n/ar.json';

const user = userEvent.setup({ delay: null });
// The first render of a file also loads the page's module, which a busy machine makes slow.
const FIRST_LOAD = { timeout: 15_000 };
const RIGHTS = ['employees.view', 'employees.create', 'employees.edit'];

function employee(overrides: Partial<Employee> = {}): Employee {
  return {
    id: 'e-1',
    matricule: 'EMP-00001',
    photoPath: null,
    firstName: 'Karim',
    lastName: 'Tazi',
    firstNameAr: null,
    lastNameAr: null,
    cin: 'AB123',
    birthDate: null,
    gender: null,
    maritalStatus: 'Pacsé',
    nationality: null,
    address: null,
    city: null,
    phone: null,
    email: null,
    emergencyContactName: null,
    emergencyContactPhone: null,
    departmentId: null,
    departmentName: null,
    positionId: null,
    positionTitle: null,
    managerId: null,
    managerName: null,
    hireDate: '2024-03-01',
    workLocation: null,
    status: 'suspended',
    cnssNumber: null,
    bankName: null,
    rib: null,
    baseSalary: null,
    paymentMethod: null,
    currency: null,
    salaryNotes: null,
    notes: null,
    createdAt: '2025-01-01 10:00:00',
    updatedAt: '2025-01-01 10:00:00',
    ...overrides,
  };
}

function signedIn(handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => RIGHTS,
    get_departments_dropdown: () => [['d-1', 'Finance']],
    get_positions_dropdown: () => [],
    get_employees_dropdown: () => [
      { id: 'e-1', matricule: 'EMP-00001', fullName: 'Karim Tazi' },
      { id: 'e-2', matricule: 'EMP-00002', fullName: 'Sara Alaoui' },
    ],
    get_employee: () => employee(),
    get_employee_history: () => [],
    ...handlers,
  });
}

describe('employee form model', () => {
  it.each([
    {
      name: 'create defaults with names only',
      form: { ...createDefaults('2025-06-01'), firstName: ' Sara ', lastName: 'Alaoui' },
      sent: {
        firstName: 'Sara',
        lastName: 'Alaoui',
        cin: null,
        gender: 'M',
        maritalStatus: 'Célibataire',
        nationality: 'Marocaine',
        status: 'active',
        hireDate: '2025-06-01',
        paymentMethod: 'Virement bancaire',
        currency: 'MAD',
        baseSalary: null,
        departmentId: null,
        positionId: null,
        managerId: null,
        email: '',
        bankName: '',
      },
    },
    {
      name: 'CIN trimmed and upper-cased; zero salary sent as null',
      form: { ...createDefaults(''), firstName: 'A', lastName: 'B', cin: ' ab123 ', baseSalary: 0 },
      sent: { cin: 'AB123', baseSalary: null },
    },
    {
      name: 'CIN of spaces is null; a salary is kept',
      form: { ...createDefaults(''), firstName: 'A', lastName: 'B', cin: '   ', baseSalary: 9000.5 },
      sent: { cin: null, baseSalary: 9000.5 },
    },
  ])('$name', ({ form, sent }) => {
    const input = buildEmployeeInput(form);
    expect(input).toMatchObject(sent);
    expect('id' in input).toBe(false);
  });

  it('the edit model keeps what was loaded, salary fields included, and fills the gaps with defaults', () => {
    const form = formFromEmployee(employee({ baseSalary: 9000, bankName: 'BMCE' }));
    expect(form).toMatchObject({
      id: 'e-1',
      gender: 'M',
      maritalStatus: 'Pacsé',
      nationality: 'Marocaine',
      status: 'suspended',
      baseSalary: 9000,
      bankName: 'BMCE',
      rib: '',
      paymentMethod: 'Virement bancaire',
    });
  });
});

describe('employee form pages', () => {
  it('creates with the defaults, shows the success toast and opens the new profile', async () => {
    const backend = signedIn({ create_employee: () => employee({ id: 'e-9', firstName: 'Sara', lastName: 'Alaoui' }) });
    render(<App initialPath="/employees/new" />);
    await user.type(await screen.findByLabelText(/Prénom \(Français\)/, {}, FIRST_LOAD), 'Sara');
    await user.type(screen.getByLabelText(/Nom \(Français\)/), 'Alaoui');
    await user.type(screen.getByLabelText('N° CIN'), ' ab12 ');
    expect(screen.getByLabelText('N° CIN')).toHaveValue(' AB12 ');
    await user.click(screen.getByRole('button', { name: 'Créer la fiche employé' }));
    expect(await screen.findByText('Employé créé avec succès !')).toBeInTheDocument();
    expect(backend.calls('create_employee')).toEqual([
      {
        userId: 'u-1',
        input: expect.objectContaining({ firstName: 'Sara', cin: 'AB12', hireDate: todayKey(), status: 'active' }),
      },
    ]);
    // The profile of the new employee, without a leave question on the way.
    await screen.findByRole('button', { name: 'Historique' }, FIRST_LOAD);
    expect(screen.queryByText('Quitter et abandonner les modifications ?')).not.toBeInTheDocument();
  }, 45_000);

  it('a double click creates one employee, and the form stays disabled until the profile is shown', async () => {
    const created = deferred<Employee>();
    const backend = signedIn({ create_employee: () => created.promise });
    render(<App initialPath="/employees/new" />);
    await user.type(await screen.findByLabelText(/Prénom \(Français\)/, {}, FIRST_LOAD), 'Youssef');
    await user.type(screen.getByLabelText(/Nom \(Français\)/), 'Tazi');
    const submit = screen.getByRole('button', { name: 'Créer la fiche employé' });
    await doubleClick(submit);
    expect(submit).toBeDisabled();
    // From the answer until the profile replaces the form, its button and fields are never
    // drawn enabled again (the "disabled" of the button or its group never changes).
    const group = submit.closest('fieldset')!;
    const enabledAgain: string[] = [];
    const observer = new MutationObserver((records) => {
      for (const record of records) enabledAgain.push((record.target as HTMLElement).tagName);
    });
    for (const element of [submit, group]) observer.observe(element, { attributes: true, attributeFilter: ['disabled'] });
    await act(async () => created.resolve(employee({ id: 'e-9', firstName: 'Youssef', lastName: 'Tazi' })));
    await screen.findByRole('button', { name: 'Historique' }, FIRST_LOAD);
    observer.disconnect();
    expect(enabledAgain).toEqual([]);
    expect(backend.calls('create_employee')).toHaveLength(1);
  }, 45_000);

  it('a refused save is drawn in the language of the moment: a switch to Arabic turns it', async () => {
    signedIn({ create_employee: refuse('Un employé avec ce CIN existe déjà.') });
    render(<App initialPath="/employees/new" />);
    await user.type(await screen.findByLabelText(/Prénom \(Français\)/, {}, FIRST_LOAD), 'Nora');
    await user.type(screen.getByLabelText(/Nom \(Français\)/), 'Tazi');
    await user.type(screen.getByLabelText('N° CIN'), 'AB123456');
    await user.click(screen.getByRole('button', { name: 'Créer la fiche employé' }));
    await waitFor(() =>
      expect(document.getElementById('employee-form-error')).toHaveTextContent('Une valeur identique existe déjà. Vérifiez les identifiants saisis.'),
    );
    await user.click(screen.getByRole('button', { name: 'Langue FR' }));
    await user.click(await screen.findByRole('menuitemradio', { name: `🇲🇦 ${ar.common.languageArabic}` }));
    await waitFor(() => expect(document.getElementById('employee-form-error')).toHaveTextContent(ar.common.errors.duplicate));
  });

  it('a name of spaces is refused in the box and under both name fields; nothing is sent', async () => {
    const backend = signedIn({});
    render(<App initialPath="/employees/new" />);
    await user.type(await screen.findByLabelText(/Prénom \(Français\)/), '  ');
    await user.type(screen.getByLabelText(/Nom \(Français\)/), 'Alaoui');
    await user.click(screen.getByRole('button', { name: 'Créer la fiche employé' }));
    const alerts = await screen.findAllByText('Le prénom et le nom sont obligatoires.');
    expect(alerts).toHaveLength(3);
    expect(screen.getByLabelText(/Prénom \(Français\)/)).toHaveAttribute('aria-invalid', 'true');
    expect(backend.calls('create_employee')).toEqual([]);
  });

  it('edit sends the loaded record back, without the employee in the manager list', async () => {
    const backend = signedIn({
      get_employee: () => employee({ baseSalary: 9000, bankName: 'BMCE' }),
      update_employee: () => employee(),
    });
    render(<App initialPath="/employees/e-1/edit" />);
    const city = await screen.findByLabelText('Ville');
    await waitFor(() => expect(screen.getByRole('option', { name: 'Sara Alaoui (EMP-00002)' })).toBeInTheDocument());
    expect(screen.queryByRole('option', { name: 'Karim Tazi (EMP-00001)' })).not.toBeInTheDocument();
    await user.type(city, 'Rabat');
    await user.click(screen.getByRole('button', { name: 'Enregistrer les modifications' }));
    expect(await screen.findByText('Employé mis à jour avec succès !')).toBeInTheDocument();
    expect(backend.calls('update_employee')).toEqual([
      {
        userId: 'u-1',
        input: expect.objectContaining({
          id: 'e-1',
          city: 'Rabat',
          maritalStatus: 'Pacsé',
          status: 'suspended',
          baseSalary: 9000,
          bankName: 'BMCE',
        }),
      },
    ]);
  });

  it('an edit page whose employee failed to load cannot be submitted', async () => {
    const backend = signedIn({ get_employee: refuse('Employé non trouvé.') });
    render(<App initialPath="/employees/e-1/edit" />);
    await waitFor(() =>
      expect(document.getElementById('employee-form-error')).toHaveTextContent('Cet élément est introuvable. Actualisez la liste.'),
    );
    expect(screen.getByRole('button', { name: 'Enregistrer les modifications' })).toBeDisabled();
    expect(screen.getByLabelText('Ville')).toBeDisabled();
    expect(backend.calls('update_employee')).toEqual([]);
  });

  it('leaving with a changed field asks first; continuing keeps the values', async () => {
    signedIn({});
    render(<App initialPath="/employees/new" />);
    await user.type(await screen.findByLabelText('Ville'), 'Fès');
    await user.click(screen.getByRole('button', { name: 'Retour aux employés' }));
    expect(await screen.findByText('Quitter et abandonner les modifications ?')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Continuer la saisie' }));
    expect(screen.getByLabelText('Ville')).toHaveValue('Fès');
  });
});
