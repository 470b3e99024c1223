import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';

export interface Company {
  id: string;
  name: string;
  legalName: string | null;
  ice: string | null;
  ifNumber: string | null;
  rc: string | null;
  cnssNumber: string | null;
  address: string | null;
  city: string;
  phone: string | null;
  email: string | null;
  logoPath: string | null;
}

export interface CompanyUpdateInput {
  name: string;
  legalName: string;
  ice: string;
  ifNumber: string;
  rc: string;
  cnssNumber: string;
  address: string;
  city: string;
  phone: string;
  email: string;
}

export const COMPANY_FIELDS: ReadonlyArray<keyof CompanyUpdateInput> = [
  'name',
  'legalName',
  'ice',
  'ifNumber',
  'rc',
  'cnssNumber',
  'address',
  'city',
  'phone',
  'email',
];

export function emptyCompanyInput(): CompanyUpdateInput {
  return { name: '', legalName: '', ice: '', ifNumber: '', rc: '', cnssNumber: '', address: '', city: '', phone: '', email: '' };
}

/** The form values of a profile: every null field becomes the empty text. */
export function companyInputOf(company: Company): CompanyUpdateInput {
  const input = emptyCompanyInput();
  for (const field of COMPANY_FIELDS) input[field] = company[field] ?? '';
  return input;
}

export const getCompany = () => invokeCommand<Company>('get_company', {});
export const updateCompany = (input: CompanyUpdateInput) => invokeCommand('update_company', { input: { ...input } });
export const saveCompanyLogo = (sourcePath: string) => invokeCommand('save_company_logo', { sourcePath });
export const getCompanyLogo = () =>
  invokeCommand<string | null>('get_display_image', { userId: currentUserId(), employeeId: null });
