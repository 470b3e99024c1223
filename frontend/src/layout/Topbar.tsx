import { useTranslation } from 'react-i18next';
import { useLocation } from 'react-router';
import { ChevronDown, Languages, LogOut, Menu, Monitor, Moon, Sun, UserCircle } from 'lucide-react';
import { MenuItem, TopbarMenu } from './TopbarMenu';
import type { FrameMenu } from './menu';
import { usePreferencesStore } from '../stores/preferencesStore';
import { useAuthStore } from '../stores/authStore';
import { logout } from '../lib/commands';

export function Topbar({
  menu,
  onOpenNavigation,
  showNavigation,
}: {
  menu: FrameMenu;
  onOpenNavigation: () => void;
  showNavigation: boolean;
}) {
  const { t } = useTranslation();
  const location = useLocation();
  const { theme, language, setTheme, setLanguage } = usePreferencesStore();
  const user = useAuthStore((state) => state.user);

  const signOut = async () => {
    const sessionId = useAuthStore.getState().sessionId;
    if (sessionId) {
      try {
        await logout(sessionId);
      } catch {
        // The interface signs out locally all the same.
      }
    }
    useAuthStore.getState().clearSession();
  };

  const ThemeIcon = theme === 'dark' ? Moon : theme === 'system' ? Monitor : Sun;

  return (
    <header className="sticky top-0 z-30 flex h-[74px] items-center gap-3 border-b border-border bg-surface px-6 max-[900px]:h-16 max-[900px]:px-4 max-[640px]:px-[10px]">
      {showNavigation && (
        <button
          type="button"
          className="rounded-[var(--radius-control)] p-2 text-text hover:bg-hover-tint"
          aria-label={t('suite.openNavigation')}
          title={t('suite.openNavigation')}
          aria-controls="suite-navigation"
          onClick={onOpenNavigation}
        >
          <Menu aria-hidden="true" className="size-5" />
        </button>
      )}
      <div className="min-w-0 flex-1">
        <div className="truncate text-[17px] font-semibold" data-testid="page-title">
          {t(menu.titleKey(location.pathname))}
        </div>
        <div className="text-[12px] text-muted">Tavrel Orvanta</div>
      </div>
      <TopbarMenu
        label={t('topbar.language')}
        triggerName={`${t('topbar.language')} ${language.toUpperCase()}`}
        trigger={
          <>
            <Languages aria-hidden="true" className="size-5" />
            <span className="font-semibold">{language.toUpperCase()}</span>
          </>
        }
      >
        {() => (
          <>
            <MenuItem checked={language === 'fr'} onSelect={() => setLanguage('fr')}>
              {`🇫🇷 ${t('common.languageFrench')}`}
            </MenuItem>
            <MenuItem checked={language === 'ar'} onSelect={() => setLanguage('ar')}>
              {`🇲🇦 ${t('common.languageArabic')}`}
            </MenuItem>
          </>
        )}
      </TopbarMenu>
      <TopbarMenu label={t('topbar.theme')} trigger={<ThemeIcon aria-hidden="true" className="size-5" />}>
        {() => (
          <>
            <MenuItem checked={theme === 'light'} icon={<Sun aria-hidden="true" className="size-4" />} onSelect={() => setTheme('light')}>
              {t('settings.light')}
            </MenuItem>
            <MenuItem checked={theme === 'dark'} icon={<Moon aria-hidden="true" className="size-4" />} onSelect={() => setTheme('dark')}>
              {t('settings.dark')}
            </MenuItem>
            <MenuItem
              checked={theme === 'system'}
              icon={<Monitor aria-hidden="true" className="size-4" />}
              onSelect={() => setTheme('system')}
            >
              {t('settings.system')}
            </MenuItem>
          </>
        )}
      </TopbarMenu>
      {/* The signed-in identity stands beside the profile menu's trigger, not inside it, so the
          trigger's name "Profil utilisateur" holds all of its visible text. */}
      <span className="flex flex-col items-end text-end max-[640px]:hidden">
        <span className="text-[13px] font-semibold leading-tight" dir="auto">
          {user?.fullName || t('common.userName')}
        </span>
        <span className="text-[12px] leading-tight text-muted" dir="auto">
          {user?.role || t('common.userRole')}
        </span>
      </span>
      <TopbarMenu
        label={t('topbar.profile')}
        trigger={
          <>
            <UserCircle aria-hidden="true" className="size-7 text-muted" />
            <ChevronDown aria-hidden="true" className="size-4 text-muted" />
          </>
        }
      >
        {() => (
          <MenuItem danger icon={<LogOut aria-hidden="true" className="icon-directional size-4" />} onSelect={() => void signOut()}>
            {t('topbar.logout')}
          </MenuItem>
        )}
      </TopbarMenu>
    </header>
  );
}
