import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { FilePen } from 'lucide-react';
import { IdentifierText } from '../../components/shared/Isolated';
import { todayKey } from '../../lib/dateUtils';
import { ContractForm, amountOf, type ContractFormValues } from './ContractForm';
import { contractService, type Contract } from './contractService';

/** The dialog's values when it opens: the contract's, or those of a new contract dated today. */
export function initialContractValues(contract: Contract | null, today: string): ContractFormValues {
  if (!contract) {
    return { employeeId: '', contractType: 'CDI', startDate: today, endDate: '', baseSalary: '', status: 'active', notes: '' };
  }
  return {
    employeeId: contract.employeeId,
    contractType: contract.contractType,
    startDate: contract.startDate,
    endDate: contract.endDate ?? '',
    baseSalary: contract.baseSalary === null || contract.baseSalary === 0 ? '' : String(contract.baseSalary),
    status: contract.status,
    notes: contract.notes ?? '',
  };
}

interface ContractModalProps {
  /** The contract being edited; null for a creation. */
  contract: Contract | null;
  canViewSalary: boolean;
  onClose: () => void;
  /** Called after a successful save, before the dialog closes. */
  onSaved: (created: boolean) => void;
}

/** The contract dialog of the contracts page; mounted while open, so its values start anew each time. */
export function ContractModal({ contract, canViewSalary, onClose, onSaved }: ContractModalProps) {
  const { t } = useTranslation();
  const creating = contract === null;
  const [values, setValues] = useState<ContractFormValues>(() => initialContractValues(contract, todayKey()));

  const save = async (saved: ContractFormValues) => {
    const terms = {
      contractType: saved.contractType,
      startDate: saved.startDate,
      endDate: saved.endDate || null,
      // Without salary.view the amount the list returned (null) goes back, and the stored one is kept.
      baseSalary: canViewSalary ? amountOf(saved.baseSalary) : (contract?.baseSalary ?? null),
      status: saved.status,
      notes: saved.notes.trim() || null,
    };
    if (creating) await contractService.createContract({ employeeId: saved.employeeId, ...terms });
    else await contractService.updateContract({ id: contract.id, ...terms });
  };

  return (
    <ContractForm
      creating={creating}
      values={values}
      setValues={setValues}
      subtitle={creating ? t('contracts.createSubtitle') : <IdentifierText value={contract.reference} />}
      icon={<FilePen aria-hidden="true" className="size-6 text-primary" />}
      chooseEmployee={creating}
      chooseStatus
      canViewSalary={canViewSalary}
      salaryPlaceholder={t('polish.salaryExample')}
      guardThroughSave
      save={save}
      onSaved={() => {
        onSaved(creating);
        onClose();
      }}
      onClose={onClose}
    />
  );
}
