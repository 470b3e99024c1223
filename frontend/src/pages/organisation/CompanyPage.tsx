import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Building2, MapPin, Save } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { Button } from '../../components/Button';
import { FormField, inputClass } from '../../components/FormField';
import { Spinner } from '../../components/Spinner';
import { FormSection, useUnsavedChanges } from '../../components/shared/WorkflowGuard';
import { pickFile } from '../../lib/dialogs';
import {
  companyInputOf,
  emptyCompanyInput,
  getCompany,
  getCompanyLogo,
  saveCompanyLogo,
  updateCompany,
  type Company,
  type CompanyUpdateInput,
} from './companyService';
import { NoticeBanner, errorNotice, successNotice, type Notice } from '../../components/shared/Notice';


type FieldName = keyof CompanyUpdateInput;

interface FieldSpec {
  name: FieldName;
  label: string;
  required?: boolean;
  ltr?: boolean;
  wide?: boolean;
  type?: string;
}

const SECTIONS: ReadonlyArray<{ title: string; fields: FieldSpec[] }> = [
  {
    title: 'company.identity',
    fields: [
      { name: 'name', label: 'company.name', required: true },
      { name: 'legalName', label: 'company.legalName' },
    ],
  },
  {
    title: 'company.legalInfo',
    fields: [
      { name: 'ice', label: 'company.ice', ltr: true },
      { name: 'ifNumber', label: 'company.ifNumber', ltr: true },
      { name: 'rc', label: 'company.rc', ltr: true },
      { name: 'cnssNumber', label: 'company.cnss', ltr: true },
    ],
  },
  {
    title: 'company.contact',
    fields: [
      { name: 'address', label: 'company.address', wide: true },
      { name: 'city', label: 'setup.city', required: true },
      { name: 'phone', label: 'setup.phone', ltr: true },
      { name: 'email', label: 'setup.email', ltr: true, type: 'email' },
    ],
  },
];

export default function CompanyPage() {
  const { t } = useTranslation();
  const [profile, setProfile] = useState<Company | null>(null);
  const [values, setValues] = useState<CompanyUpdateInput>(emptyCompanyInput);
  const [logo, setLogo] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [logoBusy, setLogoBusy] = useState(false);
  const [banner, setBanner] = useState<Notice | null>(null);
  const [missing, setMissing] = useState<Partial<Record<FieldName, boolean>>>({});
  const pending = useRef(false);

  useEffect(() => {
    // Only the answer of the newest load is applied: a visit that ended drops its answers.
    let current = true;
    setLoading(true);
    getCompany()
      .then(async (company) => {
        if (!current) return;
        setProfile(company);
        setValues(companyInputOf(company));
        if (company.logoPath) {
          try {
            const image = await getCompanyLogo();
            if (current) setLogo(image ?? null);
          } catch {
            // The building icon stays.
          }
        }
      })
      .catch(() => {
        if (current) setBanner(errorNotice('company.loadError'));
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, []);

  // Without a loaded profile there is nothing to edit: sending the empty form would blank
  // the stored identifiers.
  const loaded = profile !== null;
  const guard = useUnsavedChanges(values, !loading && loaded, saving || logoBusy);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!loaded || pending.current) return;
    const gaps: Partial<Record<FieldName, boolean>> = {
      name: values.name.trim() === '',
      city: values.city.trim() === '',
    };
    setMissing(gaps);
    if (gaps.name || gaps.city) return;
    pending.current = true;
    setSaving(true);
    setBanner(null);
    const sent = { ...values };
    try {
      await updateCompany(sent);
      guard.markSaved(sent);
      setBanner(successNotice('company.saved'));
    } catch {
      setBanner(errorNotice('company.error'));
    } finally {
      pending.current = false;
      setSaving(false);
    }
  };

  const replaceLogo = async () => {
    setLogoBusy(true);
    setBanner(null);
    try {
      const choice = await pickFile({ filters: [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg'] }] });
      if (choice.status === 'cancelled') return;
      await saveCompanyLogo(choice.path);
      const image = await getCompanyLogo();
      setLogo(image ?? null);
      setBanner(successNotice('company.logoSaved'));
    } catch {
      setBanner(errorNotice('company.logoError'));
    } finally {
      setLogoBusy(false);
    }
  };

  if (loading) {
    return (
      <div className="flex min-h-[240px] items-center justify-center">
        <Spinner />
      </div>
    );
  }

  const disabled = saving || logoBusy || !loaded;
  return (
    <div>
      <div className="flex flex-wrap items-start justify-between gap-4">
        <PageHeader title={t('company.title')} description={t('company.subtitle')} />
        <div className="flex flex-col items-center gap-1">
          <div className="flex size-20 items-center justify-center overflow-hidden rounded-[var(--radius-card)] border border-border bg-inset">
            {logo ? (
              <img src={logo} alt={t('polish.logo')} className="size-full object-contain" />
            ) : (
              <Building2 aria-hidden="true" className="size-8 text-muted" />
            )}
          </div>
          <Button variant="secondary" compact disabled={logoBusy} onClick={() => void replaceLogo()}>
            {logoBusy ? t('common.loading') : t('company.logoChange')}
          </Button>
        </div>
      </div>
      <p className="mb-4 text-[12px] text-muted">{t('admin.logoHint')}</p>
      <NoticeBanner notice={banner} />
      <form noValidate={false} onSubmit={(event) => void submit(event)} className="flex flex-col gap-4">
        {SECTIONS.map((section) => (
          <FormSection key={section.title} title={t(section.title)}>
            {section.fields.map((field) => (
              <div key={field.name} className={field.wide ? 'form-wide' : undefined}>
                <FormField
                  label={t(field.label)}
                  required={field.required}
                  error={missing[field.name] ? t('setup.required') : undefined}
                  disabled={disabled}
                >
                  <input
                    className={inputClass}
                    name={field.name}
                    type={field.type ?? 'text'}
                    dir={field.ltr ? 'ltr' : undefined}
                    disabled={disabled}
                    aria-invalid={missing[field.name] ? true : undefined}
                    onInvalid={(event) => {
                      // The web view's own check of a required field shows this page's text.
                      if (!field.required || event.currentTarget.value !== '') return;
                      event.preventDefault();
                      setMissing((current) => ({ ...current, [field.name]: true }));
                    }}
                    value={values[field.name]}
                    onChange={(event) => {
                      const next = event.target.value;
                      setValues((current) => ({ ...current, [field.name]: next }));
                      if (missing[field.name]) setMissing((current) => ({ ...current, [field.name]: false }));
                    }}
                  />
                </FormField>
              </div>
            ))}
            {section.title === 'company.contact' && (
              <div className="form-wide rounded-[var(--radius-control)] bg-inset p-3">
                <div className="flex items-center gap-1 text-[12px] text-muted">
                  <MapPin aria-hidden="true" className="size-4" />
                  <span id="company-loaded-city">{t('company.city')}</span>
                </div>
                <div aria-labelledby="company-loaded-city" data-testid="loaded-city">
                  {profile?.city ?? ''}
                </div>
              </div>
            )}
          </FormSection>
        ))}
        <div className="flex justify-end">
          <Button type="submit" disabled={disabled} busy={saving}>
            <Save aria-hidden="true" className="size-4" />
            {saving ? t('common.loading') : t('company.save')}
          </Button>
        </div>
      </form>
      {guard.dialog}
    </div>
  );
}
