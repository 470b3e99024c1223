import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';

export interface Department {
  id: string;
  name: string;
  description: string | null;
  status: string;
  employeeCount: number;
}

export interface Position {
  id: string;
  title: string;
  description: string | null;
  departmentId: string | null;
  departmentName: string | null;
  status: string;
  employeeCount: number;
}

export interface Paged<T> {
  items: T[];
  total: number;
}

export interface CatalogueFilters {
  search?: string;
  status?: string;
  departmentId?: string;
  page?: number;
  pageSize?: number;
}

const orNull = (value: string | undefined) => (value ? value : null);

function listArgs(filters: CatalogueFilters) {
  return {
    userId: currentUserId(),
    search: orNull(filters.search),
    status: orNull(filters.status),
    page: filters.page || 1,
    pageSize: filters.pageSize || 20,
  };
}

export const departmentService = {
  listDepartments: (filters: CatalogueFilters = {}) =>
    invokeCommand<Paged<Department>>('list_departments', listArgs(filters)),
  createDepartment: (input: { name: string; description: string | null }) =>
    invokeCommand('create_department', { userId: currentUserId(), input }),
  updateDepartment: (input: { id: string; name: string; description: string | null }) =>
    invokeCommand('update_department', { userId: currentUserId(), input }),
  archiveDepartment: (id: string) => invokeCommand('archive_department', { userId: currentUserId(), id }),
  restoreDepartment: (id: string) => invokeCommand('restore_department', { userId: currentUserId(), id }),
  getDepartmentsDropdown: () => invokeCommand<[string, string][]>('get_departments_dropdown'),
};

export const positionService = {
  listPositions: (filters: CatalogueFilters = {}) => {
    const { userId, search, status, page, pageSize } = listArgs(filters);
    return invokeCommand<Paged<Position>>('list_positions', {
      userId,
      search,
      departmentId: orNull(filters.departmentId),
      status,
      page,
      pageSize,
    });
  },
  createPosition: (input: { title: string; description: string | null; departmentId: string | null }) =>
    invokeCommand('create_position', { userId: currentUserId(), input }),
  updatePosition: (input: { id: string; title: string; description: string | null; departmentId: string | null }) =>
    invokeCommand('update_position', { userId: currentUserId(), input }),
  archivePosition: (id: string) => invokeCommand('archive_position', { userId: currentUserId(), id }),
  restorePosition: (id: string) => invokeCommand('restore_position', { userId: currentUserId(), id }),
  getPositionsDropdown: () => invokeCommand<[string, string][]>('get_positions_dropdown'),
};
