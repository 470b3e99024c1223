import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams } from 'react-router';
import { ArrowLeft, Briefcase, Building2, Camera, MapPin } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { Spinner } from '../../components/Spinner';
import { useNotifications } from '../../components/NotificationProvider';
import { ConfirmDialog } from '../../components/shared/ConfirmDialog';
import { RowActions } from '../../components/shared/RowActions';
import { StatusBadge } from '../../components/shared/StatusBadge';
import { AutoDirectionText, IdentifierText } from '../../components/shared/Isolated';
import { useLatestCall } from '../../hooks/useLatestCall';
import { usePermissions } from '../../hooks/usePermissions';
import { openFileDialog } from '../../lib/dialogs';
import { errorMessageKey } from '../../lib/errors';
import { formatDateKey } from '../../lib/dateUtils';
import { EMPLOYEE_STATUSES, employeeService, imageService, type Employee } from './employeeService';
import { visibleTabs } from './profileTabs';

const DANGEROUS_STATUSES = new Set(['terminated', 'archived']);

/** The photo frame's letters: the first character of each Latin name. */
export function initials(firstName: string, lastName: string): string {
  const first = (text: string) => Array.from(text.trim())[0] ?? '';
  return `${first(firstName)}${first(lastName)}`;
}

function EmployeePhoto({ employee, changePhoto }: { employee: Employee; changePhoto?: ReactNode }) {
  const [source, setSource] = useState<string | null>(null);
  const latest = useRef(0);
  useEffect(() => {
    const request = ++latest.current;
    setSource(null);
    if (!employee.photoPath) return;
    imageService
      .getDisplayImage(employee.id)
      .then((url) => {
        if (request === latest.current) setSource(typeof url === 'string' ? url : null);
      })
      .catch(() => undefined);
    return () => {
      latest.current += 1;
    };
  }, [employee.id, employee.photoPath]);
  return (
    <div className="relative shrink-0">
      <div className="flex size-24 items-center justify-center overflow-hidden rounded-full bg-primary-subtle text-[28px] font-semibold text-primary">
        {employee.photoPath ? (
          source && <img src={source} alt={`${employee.firstName} ${employee.lastName}`} className="size-full object-cover" />
        ) : (
          <span data-testid="employee-initials">{initials(employee.firstName, employee.lastName)}</span>
        )}
      </div>
      {changePhoto}
    </div>
  );
}

/** The extensions the photo dialog offers; the backend checks them again. */
const PHOTO_EXTENSIONS = ['jpg', 'jpeg', 'png'];

export default function EmployeeProfilePage() {
  const { id = '' } = useParams();
  return <EmployeeProfile key={id} id={id} />;
}

function EmployeeProfile({ id }: { id: string }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const notify = useNotifications();
  const { hasPermission } = usePermissions();
  const [employee, setEmployee] = useState<Employee | null>(null);
  const [loading, setLoading] = useState(true);
  const [tab, setTab] = useState('personal');
  const [pendingStatus, setPendingStatus] = useState<string | null>(null);
  const [statusBusy, setStatusBusy] = useState(false);
  const [photoBusy, setPhotoBusy] = useState(false);

  const beginLoad = useLatestCall();

  // A failure keeps the employee held so far (none at the first load: the not-found view).
  const loadEmployee = useCallback(async () => {
    const current = beginLoad();
    try {
      const loaded = await employeeService.getEmployee(id);
      if (current()) setEmployee(loaded);
    } catch (failure) {
      if (current()) notify.error({ key: errorMessageKey(failure) });
    } finally {
      if (current()) setLoading(false);
    }
  }, [beginLoad, id, notify]);

  useEffect(() => {
    void loadEmployee();
    // Once per employee; later reloads follow a change made here.
  }, [loadEmployee]);

  const confirmStatus = async () => {
    if (!pendingStatus || statusBusy) return;
    setStatusBusy(true);
    try {
      await employeeService.updateEmployeeStatus(id, pendingStatus);
      notify.success({ key: 'employees.statusUpdated' });
      void loadEmployee();
    } catch (failure) {
      notify.error({ key: errorMessageKey(failure) });
    } finally {
      setStatusBusy(false);
      setPendingStatus(null);
    }
  };

  // A cancelled dialog changes nothing; a new photo reloads the employee, whose new path makes the
  // frame fetch the picture.
  const replacePhoto = async () => {
    if (photoBusy) return;
    setPhotoBusy(true);
    try {
      const path = await openFileDialog({ multiple: false, filters: [{ name: 'Images', extensions: PHOTO_EXTENSIONS }] });
      if (typeof path !== 'string') return;
      await employeeService.saveEmployeePhoto(id, path);
      notify.success({ key: 'employees.photoUpdated' });
      void loadEmployee();
    } catch (failure) {
      notify.error({ key: errorMessageKey(failure) });
    } finally {
      setPhotoBusy(false);
    }
  };

  if (loading) {
    return (
      <div role="status" className="flex items-center justify-center gap-2 py-16 text-muted">
        <Spinner />
        {t('common.loading')}
      </div>
    );
  }
  if (!employee) {
    return (
      <div className="flex flex-col items-center gap-4 py-16">
        <h1 className="text-[20px] font-semibold">{t('employees.notFound')}</h1>
        <Button variant="secondary" onClick={() => navigate('/employees')}>
          {t('employees.backToList')}
        </Button>
      </div>
    );
  }

  const name = `${employee.firstName} ${employee.lastName}`;
  const canEdit = hasPermission('employees.edit');
  const language = i18n.language.startsWith('ar') ? 'ar-MA' : 'fr-MA';
  const tabs = visibleTabs(hasPermission);
  const openTab = tabs.find((entry) => entry.id === tab) ?? tabs[0];
  const statusEntries = EMPLOYEE_STATUSES.filter((status) => status !== employee.status).map((status) => ({
    label: t(`status.${status}`),
    danger: DANGEROUS_STATUSES.has(status),
    disabled: statusBusy,
    action: () => setPendingStatus(status),
  }));

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <Button variant="ghost" onClick={() => navigate('/employees')}>
          <ArrowLeft aria-hidden="true" className="size-4 rtl:-scale-x-100" />
          {t('employees.backToList')}
        </Button>
        {canEdit && (
          <div className="flex items-center gap-2">
            <Button disabled={statusBusy} onClick={() => navigate(`/employees/${employee.id}/edit`)}>
              {t('common.edit')}
            </Button>
            <RowActions label={`${t('common.actions')} · ${name}`} items={statusEntries} />
          </div>
        )}
      </div>
      <section className="flex flex-wrap items-start gap-5 rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card">
        <EmployeePhoto
          employee={employee}
          changePhoto={
            canEdit && (
              <button
                type="button"
                aria-label={t('employees.changePhoto')}
                title={t('employees.changePhoto')}
                disabled={photoBusy}
                onClick={() => void replacePhoto()}
                className="absolute bottom-0 end-0 flex size-8 items-center justify-center rounded-full border border-border bg-surface text-muted shadow-card hover:text-text disabled:cursor-not-allowed disabled:opacity-60"
              >
                <Camera aria-hidden="true" className="size-4" />
              </button>
            )
          }
        />
        <div className="min-w-0 flex-1">
          <PageHeader
            title={<AutoDirectionText>{name}</AutoDirectionText>}
            description={
              employee.firstNameAr && employee.lastNameAr ? (
                <AutoDirectionText className="font-arabic">{`${employee.firstNameAr} ${employee.lastNameAr}`}</AutoDirectionText>
              ) : undefined
            }
            actions={<StatusBadge value={employee.status} />}
          />
          <ul className="-mt-3 flex flex-wrap gap-x-5 gap-y-1 text-[13px] text-muted">
            <li>
              <IdentifierText value={employee.matricule} />
            </li>
            {employee.positionTitle && (
              <li className="flex items-center gap-1">
                <Briefcase aria-hidden="true" className="size-4" />
                <AutoDirectionText>{employee.positionTitle}</AutoDirectionText>
              </li>
            )}
            {employee.departmentName && (
              <li className="flex items-center gap-1">
                <Building2 aria-hidden="true" className="size-4" />
                <AutoDirectionText>{employee.departmentName}</AutoDirectionText>
              </li>
            )}
            {employee.hireDate && <li>{`${t('employees.hiredOn')} ${formatDateKey(employee.hireDate, language)}`}</li>}
            {employee.workLocation && (
              <li className="flex items-center gap-1">
                <MapPin aria-hidden="true" className="size-4" />
                <AutoDirectionText>{employee.workLocation}</AutoDirectionText>
              </li>
            )}
          </ul>
        </div>
      </section>
      {/* Nine tabs hold one row from 1366 px, also in Noto Sans (the face a Linux machine without the
          interface's first choices falls back to): tight padding, labels never broken. */}
      <div className="flex flex-wrap border-b border-border">
        {tabs.map((entry) => {
          const Icon = entry.icon;
          const pressed = entry.id === openTab?.id;
          return (
            <button
              key={entry.id}
              type="button"
              aria-pressed={pressed}
              onClick={() => setTab(entry.id)}
              className={`-mb-px flex items-center gap-1.5 whitespace-nowrap border-b-2 px-1.5 py-2 text-[13px] font-medium ${
                pressed ? 'border-primary text-primary' : 'border-transparent text-muted hover:text-text'
              }`}
            >
              <Icon aria-hidden="true" className="size-4" />
              {t(entry.labelKey)}
            </button>
          );
        })}
      </div>
      <ConfirmDialog
        isOpen={pendingStatus !== null}
        variant="danger"
        title={t('workflow.confirmStatus')}
        message={t('workflow.statusTarget', {
          name,
          matricule: employee.matricule,
          status: pendingStatus ? t(`status.${pendingStatus}`) : '',
        })}
        confirmText={t('common.confirm')}
        cancelText={t('common.cancel')}
        isLoading={statusBusy}
        onConfirm={confirmStatus}
        onCancel={() => setPendingStatus(null)}
      />
      {openTab && <div key={openTab.id}>{openTab.render(employee)}</div>}
    </div>
  );
}
