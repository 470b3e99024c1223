import { departmentService, positionService, type Department, type Position } from './organisationService';

export type CatalogueKind = 'departments' | 'positions';

/** One row of either catalogue, with the position's own fields when present. */
export interface Row {
  id: string;
  label: string;
  description: string | null;
  departmentId: string | null;
  departmentName: string | null;
  status: string;
  employeeCount: number;
}

export function toRow(kind: CatalogueKind, record: Department | Position): Row {
  if (kind === 'departments') {
    const d = record as Department;
    return { ...d, label: d.name, departmentId: null, departmentName: null };
  }
  const p = record as Position;
  return { ...p, label: p.title };
}

/** The commands of one catalogue, with the same arguments for both. */
export function catalogueCommands(kind: CatalogueKind) {
  return kind === 'departments'
    ? {
        list: departmentService.listDepartments,
        create: (label: string, description: string | null) =>
          departmentService.createDepartment({ name: label, description }),
        update: (id: string, label: string, description: string | null) =>
          departmentService.updateDepartment({ id, name: label, description }),
        archive: departmentService.archiveDepartment,
        restore: departmentService.restoreDepartment,
      }
    : {
        list: positionService.listPositions,
        create: (label: string, description: string | null, departmentId: string | null) =>
          positionService.createPosition({ title: label, description, departmentId }),
        update: (id: string, label: string, description: string | null, departmentId: string | null) =>
          positionService.updatePosition({ id, title: label, description, departmentId }),
        archive: positionService.archivePosition,
        restore: positionService.restorePosition,
      };
}
