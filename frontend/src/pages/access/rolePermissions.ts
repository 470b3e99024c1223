// Permission-set arithmetic of the roles editor: granting pulls in what a code requires,
// revoking takes away what depends on the revoked codes.

export interface PermissionCatalogItem {
  code: string;
  group: string;
  sensitive: boolean;
  requires: string[];
}

/** The current codes plus the added ones, closed under requirements, sorted. */
export function addPermissions(current: readonly string[], added: readonly string[], catalogue: readonly PermissionCatalogItem[]): string[] {
  const set = new Set([...current, ...added]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const item of catalogue) {
      if (!set.has(item.code)) continue;
      for (const required of item.requires ?? []) {
        if (!set.has(required)) {
          set.add(required);
          grew = true;
        }
      }
    }
  }
  return [...set].sort();
}

/** The current codes without the removed ones and every code that requires them, in order. */
export function removePermissions(current: readonly string[], removed: readonly string[], catalogue: readonly PermissionCatalogItem[]): string[] {
  const removal = new Set(removed);
  let grew = true;
  while (grew) {
    grew = false;
    for (const item of catalogue) {
      if (removal.has(item.code)) continue;
      if ((item.requires ?? []).some((code) => removal.has(code))) {
        removal.add(item.code);
        grew = true;
      }
    }
  }
  return current.filter((code) => !removal.has(code));
}
