import { forwardRef, useEffect, useRef, useState } from 'react';
import { Link, useLocation } from 'react-router';
import { useTranslation } from 'react-i18next';
import { PanelLeftClose, PanelLeftOpen, X } from 'lucide-react';
import { BrandMark } from './BrandMark';
import { isActivePath, type FrameMenu, type NavigationItem } from './menu';
import { usePermissions } from '../hooks/usePermissions';

interface SidebarProps {
  menu: FrameMenu;
  mobile: boolean;
  drawerOpen: boolean;
  onClose: () => void;
  collapsed: boolean;
  onToggleCollapsed: () => void;
}

interface Tip {
  label: string;
  top: number;
  inlineStart: number;
}

const TIP_TOP_MARGIN = 8;
const TIP_BOTTOM_MARGIN = 48;
const TIP_GAP = 12;
const TOOLTIP_ID = 'sidebar-tooltip';
// Room kept around the active entry when the list scrolls it into view.
const ACTIVE_ENTRY_MARGIN = 8;

/** Scrolls the navigation list, if needed, so that its active entry is wholly in view. */
function revealActiveEntry(list: HTMLElement | null) {
  const active = list?.querySelector('[aria-current="page"]');
  if (!list || !active) return;
  const box = list.getBoundingClientRect();
  const entry = active.getBoundingClientRect();
  if (entry.top < box.top) list.scrollTop -= box.top - entry.top + ACTIVE_ENTRY_MARGIN;
  else if (entry.bottom > box.bottom) list.scrollTop += entry.bottom - box.bottom + ACTIVE_ENTRY_MARGIN;
}

export const Sidebar = forwardRef<HTMLElement, SidebarProps>(function Sidebar(
  { menu, mobile, drawerOpen, onClose, collapsed, onToggleCollapsed },
  ref,
) {
  const { t } = useTranslation();
  const location = useLocation();
  const { permissions } = usePermissions();
  const groups = menu.groupsFor(permissions);
  const [tip, setTip] = useState<Tip | null>(null);
  const listRef = useRef<HTMLElement>(null);

  // The active entry is never left hidden under the footer when the list has to scroll.
  useEffect(() => {
    revealActiveEntry(listRef.current);
    const onResize = () => revealActiveEntry(listRef.current);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [location.pathname, collapsed, mobile, drawerOpen, groups.length]);

  useEffect(() => {
    if (!tip) return;
    const hide = () => setTip(null);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') hide();
    };
    window.addEventListener('resize', hide);
    window.addEventListener('scroll', hide, true);
    document.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('resize', hide);
      window.removeEventListener('scroll', hide, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [tip]);

  useEffect(() => {
    if (!collapsed) setTip(null);
  }, [collapsed]);

  const showTip = (element: HTMLElement, label: string) => {
    if (!collapsed) return;
    const box = element.getBoundingClientRect();
    const rtl = document.documentElement.dir === 'rtl';
    const top = Math.min(Math.max(box.top, TIP_TOP_MARGIN), window.innerHeight - TIP_BOTTOM_MARGIN);
    const inlineStart = rtl ? window.innerWidth - box.left + TIP_GAP : box.right + TIP_GAP;
    setTip({ label, top, inlineStart });
  };

  const hidden = mobile && !drawerOpen;
  const expanded = mobile || !collapsed;

  const link = (item: NavigationItem) => {
    const label = t(item.labelKey);
    const active = isActivePath(item.path, location.pathname);
    const Icon = item.icon;
    const tipShown = tip?.label === label;
    return (
      <li key={item.path}>
        <Link
          to={item.path}
          title={label}
          aria-current={active ? 'page' : undefined}
          aria-describedby={tipShown ? TOOLTIP_ID : undefined}
          onClick={() => {
            setTip(null);
            if (mobile) onClose();
          }}
          onMouseEnter={(event) => showTip(event.currentTarget, label)}
          onMouseLeave={() => setTip(null)}
          onFocus={(event) => showTip(event.currentTarget, label)}
          onBlur={() => setTip(null)}
          className={`flex h-8 items-center gap-3 rounded-[var(--radius-control)] border-s-[3px] px-3 text-[13px] font-medium short:h-7 ${
            active
              ? 'border-primary-border bg-primary-subtle text-selected-fg'
              : 'border-transparent text-text hover:bg-hover-tint'
          } ${expanded ? '' : 'justify-center px-0'}`}
        >
          <Icon aria-hidden="true" className="size-5 shrink-0" />
          <span className={expanded ? 'truncate' : 'sr-only'}>{label}</span>
        </Link>
      </li>
    );
  };

  const width = expanded ? 'w-[260px]' : 'w-[76px]';
  const placement = mobile
    ? `fixed inset-y-0 start-0 z-50 transition-transform duration-200 ${
        drawerOpen ? 'translate-x-0' : 'ltr:-translate-x-full rtl:translate-x-full'
      }`
    : 'sticky top-0 h-screen';

  return (
    <aside
      ref={ref}
      id="suite-navigation"
      role={mobile && drawerOpen ? 'dialog' : undefined}
      aria-modal={mobile && drawerOpen ? true : undefined}
      aria-label={mobile && drawerOpen ? t('ux.navigation') : undefined}
      aria-hidden={hidden || undefined}
      inert={hidden || undefined}
      className={`${placement} ${width} flex shrink-0 flex-col border-e border-border bg-surface`}
    >
      <div className={`flex items-center gap-3 px-4 py-3 short:py-2 ${expanded ? '' : 'justify-center px-2'}`}>
        <BrandMark size={36} />
        {expanded ? (
          <div className="min-w-0 flex-1" dir="ltr">
            <div className="text-[15px] font-bold leading-tight tracking-wide">TAVREL</div>
            <div className="text-[15px] font-bold leading-tight tracking-wide text-brand-600 dark:text-primary">
              ORVANTA
            </div>
            <div className="truncate text-[12px] text-muted" dir="auto">
              {t('brand.subtitle')}
            </div>
          </div>
        ) : (
          <span className="sr-only">TAVREL ORVANTA</span>
        )}
        {mobile && (
          <button
            type="button"
            className="rounded p-1 text-muted hover:bg-hover-tint"
            aria-label={t('suite.closeNavigation')}
            title={t('suite.closeNavigation')}
            onClick={onClose}
          >
            <X aria-hidden="true" className="size-5" />
          </button>
        )}
      </div>
      {/* Fourteen entries fit the default window: 32 px entries, tight group headings (a line
          when collapsed). In a short window (the minimum one, expanded or collapsed) the entries
          are 28 px, the groups closer and the header and footer thinner, so that they still fit.
          The list is positioned so that the headings kept for screen readers stay inside its
          scroll box. */}
      <nav
        ref={listRef}
        id="primary-navigation"
        aria-label={t('ux.navigation')}
        className="relative min-h-0 flex-1 overflow-y-auto px-3 pb-2"
      >
        <ul className="flex flex-col gap-0.5">{link(menu.dashboard)}</ul>
        {groups.map((group) => (
          <div key={group.labelKey} className={expanded ? 'mt-2 short:mt-1' : 'mt-1.5 border-t border-border pt-1.5 short:mt-1 short:pt-1'}>
            <h2
              className={
                expanded
                  ? 'mb-0.5 px-3 text-[11px] font-semibold uppercase leading-4 tracking-wider text-muted'
                  : 'sr-only'
              }
            >
              {t(group.labelKey)}
            </h2>
            <ul className="flex flex-col gap-0.5">{group.items.map(link)}</ul>
          </div>
        ))}
      </nav>
      {!mobile && (
        <div className="border-t border-border p-2 short:py-1">
          <button
            type="button"
            className={`flex h-8 w-full items-center gap-2 rounded-[var(--radius-control)] px-3 text-[13px] text-muted hover:bg-hover-tint ${
              collapsed ? 'justify-center px-0' : ''
            }`}
            title={t('common.toggleSidebar')}
            // Collapsed it shows only its icon and is named by its action; expanded, by its word.
            aria-label={collapsed ? t('common.toggleSidebar') : undefined}
            aria-expanded={!collapsed}
            aria-controls="primary-navigation"
            onClick={onToggleCollapsed}
          >
            {collapsed ? (
              <PanelLeftOpen aria-hidden="true" className="icon-directional size-5" />
            ) : (
              <>
                <PanelLeftClose aria-hidden="true" className="icon-directional size-5" />
                <span>{t('common.collapse')}</span>
              </>
            )}
          </button>
        </div>
      )}
      {tip && (
        <div
          id={TOOLTIP_ID}
          role="tooltip"
          className="pointer-events-none fixed z-[70] whitespace-nowrap rounded-[var(--radius-control)] bg-slate-800 px-2 py-1 text-[12px] text-white shadow-card"
          style={{ top: tip.top, insetInlineStart: tip.inlineStart }}
        >
          {tip.label}
        </div>
      )}
    </aside>
  );
});
