import { useCallback, useEffect, useRef, useState } from 'react';
import { Outlet, useLocation } from 'react-router';
import { useTranslation } from 'react-i18next';
import { Sidebar } from './Sidebar';
import { Topbar } from './Topbar';
import type { FrameMenu } from './menu';

export const NARROW_MAX_WIDTH = 900;

function isNarrow(): boolean {
  return window.innerWidth <= NARROW_MAX_WIDTH;
}

const FOCUSABLE = 'a[href], button:not([disabled])';

/** The focusable elements of the sidebar: rendered, visible, not inside an inert part. */
function focusableIn(container: HTMLElement | null): HTMLElement[] {
  if (!container) return [];
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) => !element.closest('[inert]') && element.getClientRects().length > 0,
  );
}

function anotherModalOpen(sidebar: HTMLElement | null): boolean {
  return Array.from(document.querySelectorAll('[aria-modal="true"]')).some((dialog) => dialog !== sidebar);
}

/** The frame of the signed-in application: skip link, sidebar, top bar and the page. */
export function AppLayout({ menu }: { menu: FrameMenu }) {
  const { t } = useTranslation();
  const location = useLocation();
  const [narrow, setNarrow] = useState(isNarrow);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [collapsed, setCollapsed] = useState(false);
  const sidebarRef = useRef<HTMLElement>(null);
  const workspaceRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onResize = () => {
      const next = isNarrow();
      setNarrow(next);
      if (!next) setDrawerOpen(false);
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  // Any change of route closes the drawer.
  useEffect(() => setDrawerOpen(false), [location.pathname, location.search]);

  const closeDrawer = useCallback(() => setDrawerOpen(false), []);

  useEffect(() => {
    if (!narrow || !drawerOpen) return;
    const previousFocus = document.activeElement as HTMLElement | null;
    const workspace = workspaceRef.current;
    const previousOverflow = document.body.style.overflow;
    workspace?.setAttribute('inert', '');
    document.body.style.overflow = 'hidden';
    let frame = 0;
    const focusFirst = () => {
      const first = focusableIn(sidebarRef.current)[0];
      if (first) first.focus();
      else frame = requestAnimationFrame(focusFirst);
    };
    frame = requestAnimationFrame(focusFirst);
    const onKeyDown = (event: KeyboardEvent) => {
      if (anotherModalOpen(sidebarRef.current)) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        setDrawerOpen(false);
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusableIn(sidebarRef.current);
      event.preventDefault();
      if (items.length === 0) return;
      const index = items.indexOf(document.activeElement as HTMLElement);
      if (event.shiftKey) items[index <= 0 ? items.length - 1 : index - 1].focus();
      else items[index < 0 || index === items.length - 1 ? 0 : index + 1].focus();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('keydown', onKeyDown);
      workspace?.removeAttribute('inert');
      document.body.style.overflow = previousOverflow;
      if (previousFocus && document.contains(previousFocus)) previousFocus.focus();
    };
  }, [narrow, drawerOpen]);

  return (
    <div className="flex min-h-screen bg-page text-text">
      <a
        href="#main-content"
        className="sr-only focus:not-sr-only focus:fixed focus:start-2 focus:top-2 focus:z-[60] focus:rounded focus:bg-surface focus:px-3 focus:py-2"
      >
        {t('ux.skipContent')}
      </a>
      {narrow && drawerOpen && (
        <button
          type="button"
          aria-label={t('suite.closeNavigation')}
          className="fixed inset-0 z-40 cursor-default bg-slate-800/50"
          onClick={closeDrawer}
        />
      )}
      <Sidebar
        ref={sidebarRef}
        menu={menu}
        mobile={narrow}
        drawerOpen={drawerOpen}
        onClose={closeDrawer}
        collapsed={!narrow && collapsed}
        onToggleCollapsed={() => setCollapsed((value) => !value)}
      />
      <div ref={workspaceRef} className="flex min-w-0 flex-1 flex-col">
        <Topbar menu={menu} onOpenNavigation={() => setDrawerOpen(true)} showNavigation={narrow} />
        <main
          id="main-content"
          tabIndex={-1}
          className="mx-auto w-full max-w-[1600px] flex-1 p-6 focus:outline-none max-[1100px]:p-5 max-[900px]:p-4"
        >
          <Outlet />
        </main>
      </div>
    </div>
  );
}
