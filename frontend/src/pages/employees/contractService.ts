// Command wrappers of the contract screens (the contracts page and the profile's contracts tab).
// Each sends one JSON object through `invokeCommand` and hands back its promise; `userId` is the
// signed-in user's at the moment of the call.
import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';

export interface Contract {
  id: string;
  reference: string;
  employeeId: string;
  employeeName: string | null;
  employeeMatricule: string | null;
  contractType: string;
  startDate: string;
  endDate: string | null;
  baseSalary: number | null;
  status: string;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface ContractPage {
  items: Contract[];
  total: number;
  page: number;
  pageSize: number;
}

export interface ContractFilters {
  search?: string | null;
  employeeId?: string | null;
  contractType?: string | null;
  status?: string | null;
  page?: number;
  pageSize?: number;
}

/** The terms both records carry after their first field. */
export interface ContractTermsInput {
  contractType: string;
  startDate: string;
  endDate: string | null;
  baseSalary: number | null;
  status: string | null;
  notes: string | null;
}

export interface CreateContractInput extends ContractTermsInput {
  employeeId: string;
}

export interface UpdateContractInput extends ContractTermsInput {
  id: string;
}

/** The stored contract types, with the long label of the dialog and the short label of lists. */
export const CONTRACT_TYPES: ReadonlyArray<{ code: string; dialogKey: string; listKey: string | null }> = [
  { code: 'CDI', dialogKey: 'polish.contractCDI', listKey: null },
  { code: 'CDD', dialogKey: 'polish.contractCDD', listKey: null },
  { code: 'ANAPEC', dialogKey: 'polish.contractANAPEC', listKey: null },
  { code: 'STAGE', dialogKey: 'polish.contractStage', listKey: 'polish.stage' },
  { code: 'INTERIM', dialogKey: 'polish.contractInterim', listKey: 'polish.interim' },
  { code: 'AUTRE', dialogKey: 'polish.other', listKey: 'polish.other' },
];

/** The statuses the contract commands accept, "active" (the default of a creation) first. */
export const CONTRACT_STATUSES = ['active', 'expired', 'terminated', 'archived'] as const;

/** The short label of a type: its key for the listed types that have one, else the code itself. */
export function contractTypeListLabel(code: string, t: (key: string) => string): string {
  const entry = CONTRACT_TYPES.find((type) => type.code === code);
  return entry?.listKey ? t(entry.listKey) : code;
}

const orNull = (value: string | null | undefined) => (value ? value : null);

export const contractService = {
  listContracts: (filters: ContractFilters = {}) =>
    invokeCommand<ContractPage>('list_contracts', {
      userId: currentUserId(),
      search: orNull(filters.search),
      employeeId: orNull(filters.employeeId),
      contractType: orNull(filters.contractType),
      status: orNull(filters.status),
      page: filters.page || 1,
      pageSize: filters.pageSize || 20,
    }),
  createContract: (input: CreateContractInput) =>
    invokeCommand<Contract>('create_contract', { userId: currentUserId(), input }),
  updateContract: (input: UpdateContractInput) =>
    invokeCommand<Contract>('update_contract', { userId: currentUserId(), input }),
  archiveContract: (id: string) => invokeCommand<null>('archive_contract', { userId: currentUserId(), id }),
};
