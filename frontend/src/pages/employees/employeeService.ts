// Command wrappers of the employee screens. Each sends one JSON object through `invokeCommand`
// and hands back its promise; `userId` is the signed-in user's at the moment of the call.
import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';

export const EMPLOYEE_STATUSES = ['active', 'suspended', 'terminated', 'archived'] as const;
export type EmployeeStatus = 'active' | 'inactive' | 'suspended' | 'terminated' | 'archived';

export interface EmployeeListItem {
  id: string;
  matricule: string;
  photoPath: string | null;
  firstName: string;
  lastName: string;
  firstNameAr: string | null;
  lastNameAr: string | null;
  cin: string | null;
  phone: string | null;
  email: string | null;
  departmentId: string | null;
  departmentName: string | null;
  positionId: string | null;
  positionTitle: string | null;
  hireDate: string | null;
  status: string;
  baseSalary: number | null;
}

export interface Employee {
  id: string;
  matricule: string;
  photoPath: string | null;
  firstName: string;
  lastName: string;
  firstNameAr: string | null;
  lastNameAr: string | null;
  cin: string | null;
  birthDate: string | null;
  gender: string | null;
  maritalStatus: string | null;
  nationality: string | null;
  address: string | null;
  city: string | null;
  phone: string | null;
  email: string | null;
  emergencyContactName: string | null;
  emergencyContactPhone: string | null;
  departmentId: string | null;
  departmentName: string | null;
  positionId: string | null;
  positionTitle: string | null;
  managerId: string | null;
  managerName: string | null;
  hireDate: string | null;
  workLocation: string | null;
  status: string;
  cnssNumber: string | null;
  bankName: string | null;
  rib: string | null;
  baseSalary: number | null;
  paymentMethod: string | null;
  currency: string | null;
  salaryNotes: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

/** The `input` of create_employee (update_employee adds `id`). */
export interface EmployeeInput {
  id?: string;
  firstName: string;
  lastName: string;
  firstNameAr: string;
  lastNameAr: string;
  cin: string | null;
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
  departmentId: string | null;
  positionId: string | null;
  managerId: string | null;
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

export interface EmployeeHistoryEntry {
  id: string;
  employeeId: string;
  action: string;
  description: string | null;
  userId: string | null;
  userName: string | null;
  createdAt: string;
}

export interface EmployeeOption {
  id: string;
  matricule: string;
  fullName: string;
}

export interface EmployeePage {
  items: EmployeeListItem[];
  total: number;
  page: number;
  pageSize: number;
}

export interface EmployeeFilters {
  search?: string | null;
  departmentId?: string | null;
  positionId?: string | null;
  status?: string | null;
  page?: number;
  pageSize?: number;
}

const orNull = (value: string | null | undefined) => (value ? value : null);

export const employeeService = {
  listEmployees: (filters: EmployeeFilters = {}) =>
    invokeCommand<EmployeePage>('list_employees', {
      userId: currentUserId(),
      search: orNull(filters.search),
      departmentId: orNull(filters.departmentId),
      positionId: orNull(filters.positionId),
      status: orNull(filters.status),
      page: filters.page || 1,
      pageSize: filters.pageSize || 20,
    }),
  getEmployee: (id: string) => invokeCommand<Employee>('get_employee', { userId: currentUserId(), id }),
  createEmployee: (input: EmployeeInput) =>
    invokeCommand<Employee>('create_employee', { userId: currentUserId(), input }),
  updateEmployee: (input: EmployeeInput) =>
    invokeCommand<Employee>('update_employee', { userId: currentUserId(), input }),
  updateEmployeeStatus: (id: string, status: string) =>
    invokeCommand<null>('update_employee_status', { userId: currentUserId(), id, status }),
  archiveEmployee: (id: string) => invokeCommand<null>('archive_employee', { userId: currentUserId(), id }),
  restoreEmployee: (id: string) => invokeCommand<null>('restore_employee', { userId: currentUserId(), id }),
  getEmployeeHistory: (employeeId: string) =>
    invokeCommand<EmployeeHistoryEntry[]>('get_employee_history', { userId: currentUserId(), employeeId }),
  saveEmployeePhoto: (employeeId: string, sourcePath: string) =>
    invokeCommand<null>('save_employee_photo', { userId: currentUserId(), employeeId, sourcePath }),
  getEmployeesDropdown: () => invokeCommand<EmployeeOption[]>('get_employees_dropdown', {}),
};

export const imageService = {
  getDisplayImage: (employeeId?: string | null) =>
    invokeCommand<string | null>('get_display_image', { userId: currentUserId(), employeeId: employeeId ?? null }),
};
