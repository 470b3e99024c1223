// The command wrappers of the profile's documents tab, and how a document's file is shown.
import { invokeCommand } from '../../lib/ipc';
import { currentUserId } from '../../stores/authStore';

export interface EmployeeDocument {
  id: string;
  employeeId: string;
  category: string;
  name: string;
  filePath: string | null;
  fileSize: number | null;
  mimeType: string | null;
  status: string;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface NewDocumentValues {
  employeeId: string;
  category: string;
  name: string;
  sourcePath: string | null;
  notes: string | null;
}

/** The extensions the add dialog offers; the backend checks them again. */
export const DOCUMENT_EXTENSIONS = ['pdf', 'png', 'jpg', 'jpeg', 'doc', 'docx'];

export const documentService = {
  listEmployeeDocuments: (employeeId: string) =>
    invokeCommand<EmployeeDocument[]>('list_employee_documents', { userId: currentUserId(), employeeId }),
  createEmployeeDocument: (values: NewDocumentValues) =>
    invokeCommand<EmployeeDocument>('create_employee_document', {
      userId: currentUserId(),
      employeeId: values.employeeId,
      category: values.category,
      name: values.name,
      sourcePath: values.sourcePath || null,
      notes: values.notes || null,
    }),
  archiveEmployeeDocument: (id: string) =>
    invokeCommand<null>('archive_employee_document', { userId: currentUserId(), id }),
};

const KIB = 1024;
const MIB = 1024 * 1024;

/** "—" for none or 0; bytes below 1 KiB; else KB or MB with one decimal. */
export function formatFileSize(bytes: number | null | undefined): string {
  if (!bytes) return '—';
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/** The last component of a picked path, after the last "/" or "\". */
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

/** A file name without its last extension: "copie.cin.pdf" → "copie.cin". */
export function titleFromFileName(name: string): string {
  return name.replace(/\.[^./]*$/, '');
}
