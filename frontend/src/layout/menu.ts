import type { LucideIcon } from 'lucide-react';

export interface NavigationItem {
  path: string;
  labelKey: string;
  icon: LucideIcon;
}

export interface NavigationGroup {
  labelKey: string;
  items: NavigationItem[];
}

/** What the frame shows of the application's routes: the menu entries and the title of each path. */
export interface FrameMenu {
  dashboard: NavigationItem;
  /** The groups and items a holder of `permissions` sees. */
  groupsFor: (permissions: readonly string[]) => NavigationGroup[];
  /** The translation key of the title shown in the top bar for a path. */
  titleKey: (path: string) => string;
}

/** Whether a navigation link is the current page: "/" only itself, others also their sub-paths. */
export function isActivePath(itemPath: string, current: string): boolean {
  if (itemPath === '/') return current === '/';
  return current === itemPath || current.startsWith(`${itemPath}/`);
}
