// The model of the employee forms (create and edit), its defaults and the submission rule.
import type { Employee, EmployeeInput } from './employeeService';

export const DEFAULT_GENDER = 'M';
export const DEFAULT_MARITAL_STATUS = 'Célibataire';
export const DEFAULT_NATIONALITY = 'Marocaine';
export const DEFAULT_PAYMENT_METHOD = 'Virement bancaire';
export const DEFAULT_CURRENCY = 'MAD';

export const GENDERS = [
  { value: 'M', labelKey: 'gender.male' },
  { value: 'F', labelKey: 'gender.female' },
] as const;

/** Stored values are these French words, not codes. */
export const MARITAL_STATUSES = [
  { value: 'Célibataire', labelKey: 'polish.single' },
  { value: 'Marié(e)', labelKey: 'polish.married' },
  { value: 'Divorcé(e)', labelKey: 'polish.divorced' },
  { value: 'Veuf/Veuve', labelKey: 'polish.widowed' },
] as const;

/** Every field of the form as the controls hold it. */
export interface EmployeeForm {
  id?: string;
  firstName: string;
  lastName: string;
  firstNameAr: string;
  lastNameAr: string;
  cin: string;
  birthDate: string;
  gender: string;
  maritalStatus: string;
  nationality: string;
  address: string;
  city: string;
  phone: string;
  email: string;
  emergencyContactName: string;
  emergencyContactPhone: string;
  departmentId: string;
  positionId: string;
  managerId: string;
  hireDate: string;
  workLocation: string;
  status: string;
  cnssNumber: string;
  bankName: string;
  rib: string;
  baseSalary: number | null;
  paymentMethod: string;
  currency: string;
  salaryNotes: string;
  notes: string;
}

export function createDefaults(hireDate: string): EmployeeForm {
  return {
    firstName: '',
    lastName: '',
    firstNameAr: '',
    lastNameAr: '',
    cin: '',
    birthDate: '',
    gender: DEFAULT_GENDER,
    maritalStatus: DEFAULT_MARITAL_STATUS,
    nationality: DEFAULT_NATIONALITY,
    address: '',
    city: '',
    phone: '',
    email: '',
    emergencyContactName: '',
    emergencyContactPhone: '',
    departmentId: '',
    positionId: '',
    managerId: '',
    hireDate,
    workLocation: '',
    status: 'active',
    cnssNumber: '',
    bankName: '',
    rib: '',
    baseSalary: null,
    paymentMethod: DEFAULT_PAYMENT_METHOD,
    currency: DEFAULT_CURRENCY,
    salaryNotes: '',
    notes: '',
  };
}

/** The edit page's model: the loaded employee, field by field, with the defaults for gaps. */
export function formFromEmployee(employee: Employee): EmployeeForm {
  const text = (value: string | null | undefined) => value ?? '';
  return {
    id: employee.id,
    firstName: text(employee.firstName),
    lastName: text(employee.lastName),
    firstNameAr: text(employee.firstNameAr),
    lastNameAr: text(employee.lastNameAr),
    cin: text(employee.cin),
    birthDate: text(employee.birthDate),
    gender: employee.gender || DEFAULT_GENDER,
    maritalStatus: employee.maritalStatus || DEFAULT_MARITAL_STATUS,
    nationality: employee.nationality || DEFAULT_NATIONALITY,
    address: text(employee.address),
    city: text(employee.city),
    phone: text(employee.phone),
    email: text(employee.email),
    emergencyContactName: text(employee.emergencyContactName),
    emergencyContactPhone: text(employee.emergencyContactPhone),
    departmentId: text(employee.departmentId),
    positionId: text(employee.positionId),
    managerId: text(employee.managerId),
    hireDate: text(employee.hireDate),
    workLocation: text(employee.workLocation),
    status: employee.status,
    cnssNumber: text(employee.cnssNumber),
    bankName: text(employee.bankName),
    rib: text(employee.rib),
    baseSalary: employee.baseSalary ?? null,
    paymentMethod: employee.paymentMethod || DEFAULT_PAYMENT_METHOD,
    currency: employee.currency || DEFAULT_CURRENCY,
    salaryNotes: text(employee.salaryNotes),
    notes: text(employee.notes),
  };
}

/** Whether the names pass the page's own rule (a name of spaces only does not). */
export function namesPresent(form: EmployeeForm): boolean {
  return form.firstName.trim() !== '' && form.lastName.trim() !== '';
}

/**
 * The `input` sent for a form: the whole model, with trimmed names, the CIN trimmed and
 * upper-cased (null when empty), empty links null and a base salary of 0 sent as null.
 * Every other text goes as it is; the backend applies its own defaults and checks.
 */
export function buildEmployeeInput(form: EmployeeForm): EmployeeInput {
  const cin = form.cin.trim().toUpperCase();
  const salary = form.baseSalary === null ? null : Number(form.baseSalary);
  return {
    ...form,
    firstName: form.firstName.trim(),
    lastName: form.lastName.trim(),
    cin: cin === '' ? null : cin,
    departmentId: form.departmentId || null,
    positionId: form.positionId || null,
    managerId: form.managerId || null,
    baseSalary: salary !== null && Number.isFinite(salary) && salary !== 0 ? salary : null,
  };
}
