import { invokeCommand } from './ipc';

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface FileDialogOptions {
  defaultPath?: string;
  filters?: FileFilter[];
  multiple?: boolean;
  directory?: boolean;
}

export type PickResult = { status: 'selected'; path: string } | { status: 'cancelled' };

/** The system's open dialog: the chosen path, or null when cancelled. */
export function openFileDialog(options: FileDialogOptions): Promise<string | null> {
  return invokeCommand<string | null>('plugin:dialog|open', { options });
}

/** The system's save dialog: the chosen path, or null when cancelled. Writes nothing. */
export function saveFileDialog(options: FileDialogOptions): Promise<string | null> {
  return invokeCommand<string | null>('plugin:dialog|save', { options });
}

/** Asks for one existing file. */
export async function pickFile(options: FileDialogOptions): Promise<PickResult> {
  const answer = await openFileDialog({ ...options, multiple: false, directory: false });
  return typeof answer === 'string' && answer !== '' ? { status: 'selected', path: answer } : { status: 'cancelled' };
}
