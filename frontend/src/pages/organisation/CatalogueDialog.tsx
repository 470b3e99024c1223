import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Briefcase, Building2 } from 'lucide-react';
import { Button } from '../../components/Button';
import { FormField, inputClass, PairOptions } from '../../components/FormField';
import { FormDialogFrame } from '../../components/shared/FormDialogFrame';
import { FormAlert } from '../../components/shared/Notice';
import { useFormDialog } from '../../components/shared/useFormDialog';
import { errorMessageKey } from '../../lib/errors';
import type { CatalogueKind, Row } from './catalogueRows';

interface DialogProps {
  kind: CatalogueKind;
  open: boolean;
  record: Row | null;
  departmentOptions: [string, string][];
  onClose: () => void;
  onSubmit: (label: string, description: string | null, departmentId: string | null) => Promise<void>;
}

/** The creation or edition of a department or a position. */
export function CatalogueDialog({ kind, open, record, departmentOptions, onClose, onSubmit }: DialogProps) {
  const { t } = useTranslation();
  const isDepartments = kind === 'departments';
  const [label, setLabel] = useState('');
  const [description, setDescription] = useState('');
  const [departmentId, setDepartmentId] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  // Set at the first press, before the form is drawn disabled: a double click sends one command.
  const pending = useRef(false);
  const { ref, onKeyDown } = useFormDialog(open, saving, onClose);

  useEffect(() => {
    if (!open) return;
    setLabel(record?.label ?? '');
    setDescription(record?.description ?? '');
    setDepartmentId(record?.departmentId ?? '');
    setError(null);
  }, [open, record]);

  if (!open) return null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (pending.current) return;
    if (label.trim() === '') {
      setError(isDepartments ? 'departments.nameRequired' : 'positions.titleRequired');
      return;
    }
    pending.current = true;
    setSaving(true);
    setError(null);
    try {
      await onSubmit(label.trim(), description.trim() || null, isDepartments ? null : departmentId || null);
    } catch (failure) {
      setError(errorMessageKey(failure));
    } finally {
      pending.current = false;
      setSaving(false);
    }
  };

  const Icon = isDepartments ? Building2 : Briefcase;
  // A position linked to an archived department keeps that link: the option stays listed.
  const options =
    !isDepartments && departmentId && !departmentOptions.some(([id]) => id === departmentId)
      ? [...departmentOptions, [departmentId, record?.departmentName ?? departmentId] as [string, string]]
      : departmentOptions;
  return (
    <FormDialogFrame
      title={t(`${kind}.${record ? 'editTitle' : 'createTitle'}`)}
      subtitle={t(`${kind}.modalSubtitle`)}
      icon={<Icon aria-hidden="true" className="size-6 text-primary" />}
      busy={saving}
      onClose={onClose}
      dialogRef={ref}
      onKeyDown={onKeyDown}
    >
      <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-3">
        {error && <FormAlert messageKey={error} />}
        <FormField label={t(isDepartments ? 'departments.name' : 'positions.titleField')} required>
          <input
            className={inputClass}
            required
            value={label}
            placeholder={t(isDepartments ? 'departments.namePlaceholder' : 'positions.titlePlaceholder')}
            onChange={(event) => setLabel(event.target.value)}
          />
        </FormField>
        {!isDepartments && (
          <FormField label={t('positions.department')}>
            <select className={inputClass} value={departmentId} onChange={(event) => setDepartmentId(event.target.value)}>
              <option value="">{t('positions.noDepartment')}</option>
              <PairOptions pairs={options} />
            </select>
          </FormField>
        )}
        <FormField label={t(`${kind}.description`)}>
          <textarea
            className={`${inputClass} h-auto py-2`}
            rows={3}
            value={description}
            placeholder={t(`${kind}.descriptionPlaceholder`)}
            onChange={(event) => setDescription(event.target.value)}
          />
        </FormField>
        <div className="mt-2 flex justify-end gap-2">
          <Button variant="secondary" disabled={saving} onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" busy={saving}>
            {saving ? t('common.saving') : t(record ? 'common.save' : 'common.create')}
          </Button>
        </div>
      </form>
    </FormDialogFrame>
  );
}
