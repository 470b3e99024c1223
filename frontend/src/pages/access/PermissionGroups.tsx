import { useMemo, useRef, type Dispatch, type SetStateAction } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/Button';
import { CountText } from '../../components/shared/CountText';
import { addPermissions, removePermissions, type PermissionCatalogItem } from './rolePermissions';

interface PermissionGroupsProps {
  catalogue: PermissionCatalogItem[];
  permissions: string[];
  setPermissions: Dispatch<SetStateAction<string[]>>;
  readOnly: boolean;
  /** The open groups, kept by the page so they stay open from one role to the next. */
  expanded: Set<string>;
  setExpanded: Dispatch<SetStateAction<Set<string>>>;
}

/** The permission catalogue by group: a bar to reach each group, then each group's boxes to tick. */
export function PermissionGroups({ catalogue, permissions, setPermissions, readOnly, expanded, setExpanded }: PermissionGroupsProps) {
  const { t, i18n } = useTranslation();
  const groupRefs = useRef(new Map<string, HTMLDetailsElement>());

  const groups = useMemo(() => {
    const order: string[] = [];
    const byGroup = new Map<string, PermissionCatalogItem[]>();
    for (const item of catalogue) {
      if (!byGroup.has(item.group)) {
        order.push(item.group);
        byGroup.set(item.group, []);
      }
      byGroup.get(item.group)!.push(item);
    }
    return order.map((group) => ({ group, items: byGroup.get(group)! }));
  }, [catalogue]);

  const groupLabel = (group: string) => (i18n.exists(`rbac.groups.${group}`) ? t(`rbac.groups.${group}`) : t('lists.permissionGroup'));
  const codeLabel = (code: string) => {
    const full = `admin.permissionLabels.${code.replaceAll('.', '_')}`;
    if (i18n.exists(full)) return t(full);
    const dot = code.indexOf('.');
    if (dot >= 0) {
      const action = `rbac.actions.${code.slice(dot + 1).replaceAll('.', '_')}`;
      if (i18n.exists(action)) return t(action);
    }
    return t('lists.permissionAction');
  };

  const setGroupOpen = (group: string, open: boolean) =>
    setExpanded((current) => {
      if (current.has(group) === open) return current;
      const next = new Set(current);
      if (open) next.add(group);
      else next.delete(group);
      return next;
    });

  return (
    <>
      <nav aria-label={t('admin.permissionGroups')} className="flex flex-wrap gap-2">
        <Button compact variant="secondary" onClick={() => setExpanded(new Set(groups.map((g) => g.group)))}>
          {t('admin.expandAll')}
        </Button>
        <Button compact variant="secondary" onClick={() => setExpanded(new Set())}>
          {t('admin.collapseAll')}
        </Button>
        {groups.map(({ group }) => (
          <Button
            compact
            key={group}
            type="button"
            variant="secondary"
            onClick={() => {
              setGroupOpen(group, true);
              requestAnimationFrame(() => groupRefs.current.get(group)?.scrollIntoView?.({ behavior: 'smooth', block: 'start' }));
            }}
          >
            {groupLabel(group)}
          </Button>
        ))}
      </nav>
      {groups.map(({ group, items }) => {
        const selectedCount = items.filter((item) => permissions.includes(item.code)).length;
        return (
          <details
            key={group}
            ref={(element) => {
              if (element) groupRefs.current.set(group, element);
              else groupRefs.current.delete(group);
            }}
            open={expanded.has(group)}
            onToggle={(event) => setGroupOpen(group, (event.currentTarget as HTMLDetailsElement).open)}
            className="rounded-[var(--radius-card)] border border-border p-3"
          >
            <summary className="cursor-pointer font-medium">
              {groupLabel(group)}{' '}
              <CountText className="text-[12px] text-muted">
                {t('admin.groupCount', { selected: selectedCount, total: items.length })}
              </CountText>
            </summary>
            <fieldset disabled={readOnly} className="mt-3 flex flex-col gap-2">
              <div className="flex flex-wrap gap-2">
                <Button
                  compact
                  variant="secondary"
                  onClick={() =>
                    setPermissions((current) =>
                      addPermissions(
                        current,
                        items.filter((item) => !item.sensitive).map((item) => item.code),
                        catalogue,
                      ),
                    )
                  }
                >
                  {t('rbac.selectSafe')}
                </Button>
                <Button
                  compact
                  variant="secondary"
                  onClick={() =>
                    setPermissions((current) =>
                      removePermissions(
                        current,
                        items.map((item) => item.code),
                        catalogue,
                      ),
                    )
                  }
                >
                  {t('rbac.clear')}
                </Button>
              </div>
              {items.map((item) => (
                <label key={item.code} className="flex items-center gap-2 text-[13px]">
                  <input
                    type="checkbox"
                    checked={permissions.includes(item.code)}
                    onChange={(event) => {
                      const ticked = event.target.checked;
                      setPermissions((current) =>
                        ticked ? addPermissions(current, [item.code], catalogue) : removePermissions(current, [item.code], catalogue),
                      );
                    }}
                  />
                  <span>{codeLabel(item.code)}</span>
                  {item.sensitive && (
                    <span className="rounded-full border border-amber-200 bg-amber-50 px-2 text-[11px] text-amber-700">
                      {t('rbac.sensitive')}
                    </span>
                  )}
                </label>
              ))}
            </fieldset>
          </details>
        );
      })}
    </>
  );
}
