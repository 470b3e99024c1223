import type { ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { EmployeeForm } from './employeeForm';

/** How a section of the employee form reads and writes its fields. */
export interface EmployeeFields {
  form: EmployeeForm;
  set: <K extends keyof EmployeeForm>(key: K, value: EmployeeForm[K]) => void;
  /** The name, value and change handler of a text field. */
  text: (key: keyof EmployeeForm) => { name: string; value: string; onChange: (event: ChangeEvent<HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement>) => void };
  /** A sample value shown while creating; nothing while editing. */
  example: (key: string) => string | undefined;
  isEdit: boolean;
}

export function useEmployeeFields(form: EmployeeForm, setForm: (update: (current: EmployeeForm) => EmployeeForm) => void, isEdit: boolean): EmployeeFields {
  const { t } = useTranslation();
  const set = <K extends keyof EmployeeForm>(key: K, value: EmployeeForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));
  const text = (key: keyof EmployeeForm) => ({
    name: key,
    value: (form[key] as string | null | undefined) ?? '',
    onChange: (event: { target: { value: string } }) => set(key, event.target.value as never),
  });
  const example = (key: string) => (isEdit ? undefined : t(key));
  return { form, set, text, example, isEdit };
}
