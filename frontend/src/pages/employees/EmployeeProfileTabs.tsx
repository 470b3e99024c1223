import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { History } from 'lucide-react';
import { Button } from '../../components/Button';
import { EmptyState } from '../../components/FormField';
import { Spinner } from '../../components/Spinner';
import { DetailSection, MetadataGrid } from '../../components/shared/WorkflowGuard';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { EMPTY_VALUE, formatDateKey, formatTimestamp } from '../../lib/dateUtils';
import { logWarning } from '../../lib/logWarning';
import { DEFAULT_NATIONALITY, MARITAL_STATUSES } from './employeeForm';
import { employeeService, type Employee, type EmployeeHistoryEntry } from './employeeService';

function orDash(value: string | null | undefined) {
  return value ? <AutoDirectionText>{value}</AutoDirectionText> : EMPTY_VALUE;
}
function ltrOrDash(value: string | null | undefined, className = '') {
  return value ? <IdentifierText value={value} className={className} /> : EMPTY_VALUE;
}

function useLanguageCode() {
  const { i18n } = useTranslation();
  return i18n.language.startsWith('ar') ? 'ar-MA' : 'fr-MA';
}

export function PersonalTab({ employee }: { employee: Employee }) {
  const { t } = useTranslation();
  const language = useLanguageCode();
  const gender = employee.gender === 'M' ? t('gender.male') : employee.gender === 'F' ? t('gender.female') : EMPTY_VALUE;
  const marital = MARITAL_STATUSES.find((entry) => entry.value === employee.maritalStatus);
  const arabicName = employee.firstNameAr && employee.lastNameAr ? `${employee.firstNameAr} ${employee.lastNameAr}` : null;
  return (
    <div className="flex flex-col gap-4">
      <DetailSection title={t('employees.identityInfo')}>
        <MetadataGrid
          items={[
            { term: t('employees.fullNameFr'), value: orDash(`${employee.firstName} ${employee.lastName}`) },
            { term: t('employees.fullNameAr'), value: orDash(arabicName) },
            { term: t('employees.cin'), value: ltrOrDash(employee.cin) },
            { term: t('employees.birthDate'), value: formatDateKey(employee.birthDate, language) },
            { term: t('employees.gender'), value: gender },
            { term: t('employees.maritalStatus'), value: marital ? t(marital.labelKey) : orDash(employee.maritalStatus) },
            { term: t('employees.nationality'), value: employee.nationality || DEFAULT_NATIONALITY },
          ]}
        />
      </DetailSection>
      <DetailSection title={t('employees.contactInfo')}>
        <MetadataGrid
          items={[
            { term: t('employees.phone'), value: ltrOrDash(employee.phone) },
            { term: t('employees.email'), value: ltrOrDash(employee.email) },
            { term: t('employees.city'), value: orDash(employee.city) },
            { term: t('employees.address'), value: orDash(employee.address) },
          ]}
        />
      </DetailSection>
      <DetailSection title={t('employees.emergencyContact')}>
        <MetadataGrid
          items={[
            { term: t('employees.emergencyName'), value: orDash(employee.emergencyContactName) },
            { term: t('employees.emergencyPhone'), value: ltrOrDash(employee.emergencyContactPhone) },
          ]}
        />
      </DetailSection>
    </div>
  );
}

export function ProfessionalTab({ employee }: { employee: Employee }) {
  const { t } = useTranslation();
  const language = useLanguageCode();
  return (
    <div className="flex flex-col gap-4">
      <DetailSection title={t('employees.jobAssignment')}>
        <MetadataGrid
          items={[
            { term: t('employees.position'), value: orDash(employee.positionTitle) },
            { term: t('employees.department'), value: orDash(employee.departmentName) },
            { term: t('employees.manager'), value: orDash(employee.managerName) },
            { term: t('employees.hireDate'), value: formatDateKey(employee.hireDate, language) },
            { term: t('employees.workLocation'), value: orDash(employee.workLocation) },
            { term: t('employees.status'), value: <StatusBadge value={employee.status} /> },
          ]}
        />
      </DetailSection>
      <DetailSection title={t('employees.administrativeData')}>
        <MetadataGrid items={[{ term: t('employees.cnssNumber'), value: ltrOrDash(employee.cnssNumber, 'font-mono') }]} />
      </DetailSection>
      {employee.notes && (
        <DetailSection title={t('employees.internalNotes')}>
          <p className="whitespace-pre-line">{employee.notes}</p>
        </DetailSection>
      )}
    </div>
  );
}

type HistoryState = { status: 'loading' } | { status: 'failed' } | { status: 'loaded'; entries: EmployeeHistoryEntry[] };

export function HistoryTab({ employeeId }: { employeeId: string }) {
  const { t, i18n } = useTranslation();
  const [state, setState] = useState<HistoryState>({ status: 'loading' });
  const latest = useRef(0);

  const load = useCallback(() => {
    const request = ++latest.current;
    setState({ status: 'loading' });
    employeeService
      .getEmployeeHistory(employeeId)
      .then((entries) => {
        if (request === latest.current) setState({ status: 'loaded', entries: Array.isArray(entries) ? entries : [] });
      })
      .catch(() => {
        logWarning('DATA_LOAD_FAILED');
        if (request === latest.current) setState({ status: 'failed' });
      });
  }, [employeeId]);

  useEffect(() => {
    load();
    return () => {
      // An answer after the tab closed is dropped.
      latest.current += 1;
    };
  }, [load]);

  const locale = i18n.language.startsWith('ar') ? 'ar-MA' : 'fr-MA';
  return (
    <DetailSection title={t('history.title')}>
      <p className="-mt-3 mb-4 text-muted">{t('history.subtitle')}</p>
      {state.status === 'loading' && (
        <div role="status" className="flex items-center gap-2 text-muted">
          <Spinner />
          {t('common.loading')}
        </div>
      )}
      {state.status === 'failed' && (
        <div className="flex flex-col items-start gap-3">
          <p role="alert" className="text-danger">
            {t('common.errorOccurred')}
          </p>
          <Button variant="secondary" onClick={load}>
            {t('common.retry')}
          </Button>
        </div>
      )}
      {state.status === 'loaded' && state.entries.length === 0 && (
        <EmptyState icon={<History aria-hidden="true" className="size-6" />} title={t('history.emptyTitle')} description={t('history.emptyDesc')} />
      )}
      {state.status === 'loaded' && state.entries.length > 0 && (
        <ol aria-label={t('history.title')} className="flex flex-col gap-4 border-s border-border ps-4">
          {state.entries.map((entry) => (
            <li key={entry.id} className="flex flex-col gap-0.5">
              <span className="text-[12px] font-semibold tracking-wide">
                <IdentifierText value={(entry.action ?? '').toUpperCase()} />
              </span>
              <span className="text-[12px] text-muted">{formatTimestamp(entry.createdAt, locale)}</span>
              <span>{entry.description ? <AutoDirectionText>{entry.description}</AutoDirectionText> : t('history.actionDone')}</span>
              {entry.userName && (
                <span className="text-[12px] text-muted">
                  {`${t('history.byUser')} : `}
                  <AutoDirectionText>{entry.userName}</AutoDirectionText>
                </span>
              )}
            </li>
          ))}
        </ol>
      )}
    </DetailSection>
  );
}
