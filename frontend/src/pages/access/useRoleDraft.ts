import { useCallback, useState } from 'react';

export interface RoleSummary {
  id: string;
  name: string;
  description: string;
  isSystem: boolean;
  isActive: boolean;
  protected: boolean;
  userCount: number;
  activeUserCount: number;
  revision: number;
  permissions: string[];
}

function sameSorted(a: readonly string[], b: readonly string[]): boolean {
  const x = [...a].sort();
  const y = [...b].sort();
  return x.length === y.length && x.every((code, index) => code === y[index]);
}

/** The role being edited (or created) on the roles page, and whether it differs from what is stored. */
export function useRoleDraft() {
  const [selected, setSelected] = useState<RoleSummary | null>(null);
  const [creating, setCreating] = useState(false);
  const [copySource, setCopySource] = useState('');
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [permissions, setPermissions] = useState<string[]>([]);

  const open = useCallback((role: RoleSummary) => {
    setSelected(role);
    setCreating(false);
    setCopySource('');
    setName(role.name);
    setDescription(role.description ?? '');
    setPermissions([...(role.permissions ?? [])]);
  }, []);

  const close = () => {
    setSelected(null);
    setCreating(false);
    setCopySource('');
    setName('');
    setDescription('');
    setPermissions([]);
  };

  /** A new role, empty or with the description and permissions of `from`. */
  const startNew = (from?: RoleSummary) => {
    setCreating(true);
    setSelected(null);
    setCopySource(from?.id ?? '');
    setName('');
    setDescription(from?.description ?? '');
    setPermissions(from ? [...from.permissions] : []);
  };

  /** The permissions of a new role taken from `source`, or none. */
  const copyFrom = (source: RoleSummary | undefined) => {
    setCopySource(source?.id ?? '');
    setPermissions(source ? [...source.permissions] : []);
  };

  const dirty = creating
    ? name !== '' || description !== '' || permissions.length > 0
    : selected !== null &&
      (name !== selected.name || description !== (selected.description ?? '') || !sameSorted(permissions, selected.permissions ?? []));

  return {
    selected,
    creating,
    copySource,
    name,
    setName,
    description,
    setDescription,
    permissions,
    setPermissions,
    open,
    close,
    startNew,
    copyFrom,
    dirty,
  };
}

export type RoleDraft = ReturnType<typeof useRoleDraft>;
