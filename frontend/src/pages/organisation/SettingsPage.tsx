import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Database, Globe, Info, Palette } from 'lucide-react';
import { PageHeader } from '../../layout/PageHeader';
import { usePreferencesStore, type Language, type Theme } from '../../stores/preferencesStore';
import { applyLanguage } from '../../app/applyPreferences';
import { appIdentity } from '../../lib/appIdentity';
import { usePermissions } from '../../hooks/usePermissions';

function Card({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="rounded-[var(--radius-card)] border border-border bg-surface p-5 shadow-card">
      <h2 className="mb-3 flex items-center gap-2 text-[17px] font-semibold">
        {icon}
        {title}
      </h2>
      {children}
    </section>
  );
}

function Choice({ pressed, onClick, children }: { pressed: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      onClick={onClick}
      className={`flex items-center gap-2 rounded-[var(--radius-control)] border px-3 py-2 text-[14px] ${
        pressed ? 'border-primary-border bg-primary-subtle text-selected-fg' : 'border-control-border bg-surface text-text hover:bg-hover-tint'
      }`}
    >
      {children}
    </button>
  );
}

const THEMES: ReadonlyArray<{ value: Theme; key: string }> = [
  { value: 'light', key: 'settings.light' },
  { value: 'dark', key: 'settings.dark' },
  { value: 'system', key: 'settings.system' },
];

const LANGUAGES: ReadonlyArray<{ value: Language; flag: string; key: string }> = [
  { value: 'fr', flag: '🇫🇷', key: 'common.languageFrench' },
  { value: 'ar', flag: '🇲🇦', key: 'common.languageArabic' },
];

export default function SettingsPage() {
  const { t } = useTranslation();
  const theme = usePreferencesStore((state) => state.theme);
  const language = usePreferencesStore((state) => state.language);
  const setTheme = usePreferencesStore((state) => state.setTheme);
  const setLanguage = usePreferencesStore((state) => state.setLanguage);
  const { hasPermission } = usePermissions();

  return (
    <div>
      <PageHeader title={t('settings.title')} description={appIdentity.name} />
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <Card icon={<Palette aria-hidden="true" className="size-5" />} title={t('settings.appearance')}>
          <div className="flex flex-wrap gap-2">
            {THEMES.map((entry) => (
              <Choice key={entry.value} pressed={theme === entry.value} onClick={() => setTheme(entry.value)}>
                {t(entry.key)}
              </Choice>
            ))}
          </div>
        </Card>
        <Card icon={<Globe aria-hidden="true" className="size-5" />} title={t('settings.language')}>
          <div className="flex flex-wrap gap-2">
            {LANGUAGES.map((entry) => (
              <Choice
                key={entry.value}
                pressed={language === entry.value}
                onClick={() => {
                  setLanguage(entry.value);
                  applyLanguage(entry.value);
                }}
              >
                <span aria-hidden="true">{entry.flag}</span>
                {t(entry.key)}
              </Choice>
            ))}
          </div>
        </Card>
        <Card icon={<Database aria-hidden="true" className="size-5" />} title={t('settings.database')}>
          <p className="text-muted">{t('settings.databaseDescription')}</p>
          {hasPermission('backup.manage') && (
            <Link to="/backup" className="mt-3 inline-block font-medium text-primary hover:underline">
              {t('backup.title')}
            </Link>
          )}
        </Card>
        <Card icon={<Info aria-hidden="true" className="size-5" />} title={t('settings.application')}>
          <p>
            {appIdentity.name} · {appIdentity.version}
          </p>
        </Card>
      </div>
    </div>
  );
}
