import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { App } from '../../app/createApp';
import { deferred, installBackend, refuse, sessionUser, type Handler } from '../../test/fakeBackend';
import { fileNameOf, formatFileSize, titleFromFileName, type EmployeeDocument } from './documentService';

const user = userEvent.setup({ delay: null });
const FIRST_LOAD = { timeout: 15_000 };

function employee(overrides: Record<string, unknown> = {}) {
  return {
    id: 'e-1',
    matricule: 'EMP-00001',
    photoPath: null,
    firstName: 'Salma',
    lastName: 'Alaoui',
    firstNameAr: null,
    lastNameAr: null,
    status: 'active',
    createdAt: '2025-01-01 10:00:00',
    updatedAt: '2025-01-01 10:00:00',
    ...overrides,
  };
}

function document(overrides: Partial<EmployeeDocument> = {}): EmployeeDocument {
  return {
    id: 'd-1',
    employeeId: 'e-1',
    category: 'CIN',
    name: 'Copie CIN',
    filePath: 'assets/documents/e-1/d-1.pdf',
    fileSize: 1536,
    mimeType: 'application/pdf',
    status: 'active',
    notes: null,
    createdAt: '2025-03-01 09:30:00',
    updatedAt: '2025-03-01 09:30:00',
    ...overrides,
  };
}

function signedIn(permissions: string[], handlers: Record<string, Handler>) {
  return installBackend({
    restore_session: () => ({ user: sessionUser(), sessionId: 's-1' }),
    get_user_permissions: () => permissions,
    get_employee: () => employee(),
    ...handlers,
  });
}

async function openDocumentsTab() {
  render(<App initialPath="/employees/e-1" />);
  await user.click(await screen.findByRole('button', { name: 'Documents' }, FIRST_LOAD));
}

describe('document helpers', () => {
  it.each([
    [null, '—'],
    [0, '—'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [5242880, '5.0 MB'],
  ])('formatFileSize(%s) is %s', (bytes, expected) => {
    expect(formatFileSize(bytes)).toBe(expected);
  });

  it.each([
    ['/home/rh/copie.cin.pdf', 'copie.cin.pdf', 'copie.cin'],
    ['C:\\Scans\\contrat.docx', 'contrat.docx', 'contrat'],
    ['/tmp/sans-extension', 'sans-extension', 'sans-extension'],
    ['/tmp/dossier.v2/lettre', 'lettre', 'lettre'],
  ])('%s is named %s and titled %s', (path, name, title) => {
    expect(fileNameOf(path)).toBe(name);
    expect(titleFromFileName(fileNameOf(path))).toBe(title);
  });
});

describe('documents tab', () => {
  it('sits after the contracts tab and lists documents with their sizes', async () => {
    signedIn(['employees.view', 'documents.view'], {
      list_employee_documents: () => [
        document(),
        // Stored in UTC: 23:22 on the 16th is 00:22 on the 17th in Casablanca.
        document({ id: 'd-2', name: 'Certificat', fileSize: 5242880, createdAt: '2026-12-16 23:22:52' }),
        document({ id: 'd-3', name: 'Attestation', fileSize: null, filePath: null }),
      ],
    });
    render(<App initialPath="/employees/e-1" />);
    await screen.findByRole('button', { name: 'Documents' }, FIRST_LOAD);
    const labels = screen.getAllByRole('button', { pressed: false }).map((button) => button.textContent);
    expect(labels.indexOf('Documents')).toBe(labels.indexOf('Contrats') + 1);
    await user.click(screen.getByRole('button', { name: 'Documents' }));
    const rows = within(await screen.findByRole('table')).getAllByRole('row').slice(1);
    expect(rows.map((row) => within(row).getAllByRole('cell')[2].textContent)).toEqual(['1.5 KB', '5.0 MB', '—']);
    // The date added in the company's local time, as every other screen shows it.
    expect(within(rows[1]).getAllByRole('cell')[3].textContent).toBe('17 déc. 2026, 00:22');
    // Without documents.manage there is neither add button nor archive button.
    expect(screen.queryByRole('button', { name: 'Ajouter un document' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Archiver' })).not.toBeInTheDocument();
  });

  it('adds a document with a picked file, naming it after the file unless a name was typed', async () => {
    let listed: EmployeeDocument[] = [];
    const picks = ['/home/rh/copie.cin.pdf', '/home/rh/autre.docx'];
    const backend = signedIn(['employees.view', 'documents.view', 'documents.manage'], {
      list_employee_documents: () => listed,
      'plugin:dialog|open': () => picks.shift() ?? null,
      create_employee_document: (args) => {
        listed = [document({ name: String(args.name) })];
        return listed[0];
      },
    });
    await openDocumentsTab();
    expect(await screen.findByText('Aucun document classé')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Ajouter un document' }));
    const dialog = await screen.findByRole('dialog', { name: 'Ajouter une pièce administrative' });
    expect(within(dialog).getByText('Aucun fichier sélectionné')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Parcourir…' }));
    expect(await within(dialog).findByTestId('document-file')).toHaveTextContent('copie.cin.pdf');
    const name = within(dialog).getByRole('textbox', { name: /Intitulé du document/ });
    expect(name).toHaveValue('copie.cin');
    // A second pick keeps the name already there.
    await user.click(within(dialog).getByRole('button', { name: 'Parcourir…' }));
    expect(await within(dialog).findByTestId('document-file')).toHaveTextContent('autre.docx');
    expect(name).toHaveValue('copie.cin');
    expect(backend.calls('plugin:dialog|open')[0]).toEqual({
      options: { multiple: false, filters: [{ name: 'Documents', extensions: ['pdf', 'png', 'jpg', 'jpeg', 'doc', 'docx'] }] },
    });
    await user.selectOptions(within(dialog).getByRole('combobox', { name: /Catégorie/ }), 'Contrat');
    await user.type(within(dialog).getByRole('textbox', { name: 'Notes' }), '  signé  ');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await screen.findByText('Document enregistré avec succès.')).toBeInTheDocument();
    expect(backend.calls('create_employee_document')).toEqual([
      { userId: 'u-1', employeeId: 'e-1', category: 'Contrat', name: 'copie.cin', sourcePath: '/home/rh/autre.docx', notes: 'signé' },
    ]);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(await screen.findByText('copie.cin')).toBeInTheDocument();
    // The dialog opens again with its initial values.
    await user.click(screen.getByRole('button', { name: 'Ajouter un document' }));
    const again = await screen.findByRole('dialog');
    expect(within(again).getByRole('textbox', { name: /Intitulé du document/ })).toHaveValue('');
    expect(within(again).getByRole('combobox', { name: /Catégorie/ })).toHaveValue('CIN');
    expect(within(again).getByText('Aucun fichier sélectionné')).toBeInTheDocument();
  });

  it('saves without a file, refuses a blank name, and disables the dialog while saving', async () => {
    const pending = deferred<EmployeeDocument>();
    const backend = signedIn(['employees.view', 'documents.view', 'documents.manage'], {
      list_employee_documents: () => [],
      create_employee_document: () => pending.promise,
    });
    await openDocumentsTab();
    await user.click(await screen.findByRole('button', { name: 'Ajouter un document' }));
    const dialog = await screen.findByRole('dialog');
    const name = within(dialog).getByRole('textbox', { name: /Intitulé du document/ });
    await user.type(name, '   ');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await screen.findByText('Le nom du document est obligatoire.')).toBeInTheDocument();
    expect(backend.calls('create_employee_document')).toEqual([]);
    await user.clear(name);
    await user.type(name, ' Attestation ');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await within(dialog).findByRole('button', { name: 'Enregistrement…' })).toBeDisabled();
    expect(within(dialog).getByRole('button', { name: 'Annuler' })).toBeDisabled();
    expect(backend.calls('create_employee_document')).toEqual([
      { userId: 'u-1', employeeId: 'e-1', category: 'CIN', name: 'Attestation', sourcePath: null, notes: null },
    ]);
    pending.resolve(document({ name: 'Attestation' }));
    expect(await screen.findByText('Document enregistré avec succès.')).toBeInTheDocument();
  });

  it.each([
    ['Format de fichier non autorisé.', 'Vérifiez les champs obligatoires et les valeurs saisies.'],
    ['Fichier invalide ou supérieur à 20 Mo.', 'Vérifiez les champs obligatoires et les valeurs saisies.'],
    ['Accès non autorisé.', 'Accès non autorisé.'],
    ['Employé non trouvé.', 'Cet élément est introuvable. Actualisez la liste.'],
    ['Fichier indisponible.', 'Une erreur est survenue.'],
  ])('a refusal "%s" is shown as "%s" and keeps the dialog', async (refusal, shown) => {
    signedIn(['employees.view', 'documents.view', 'documents.manage'], {
      list_employee_documents: () => [],
      'plugin:dialog|open': () => '/tmp/scan.pdf',
      create_employee_document: refuse(refusal),
    });
    await openDocumentsTab();
    await user.click(await screen.findByRole('button', { name: 'Ajouter un document' }));
    const dialog = await screen.findByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Parcourir…' }));
    await within(dialog).findByTestId('document-file');
    await user.click(within(dialog).getByRole('button', { name: 'Enregistrer' }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(within(dialog).getByRole('textbox', { name: /Intitulé du document/ })).toHaveValue('scan');
  });

  it('archives at once, without confirmation, and reloads', async () => {
    let listed = [document(), document({ id: 'd-2', name: 'CV' })];
    const backend = signedIn(['employees.view', 'documents.view', 'documents.manage'], {
      list_employee_documents: () => listed,
      archive_employee_document: (args) => {
        listed = listed.filter((entry) => entry.id !== args.id);
        return null;
      },
    });
    await openDocumentsTab();
    const row = (await screen.findByText('Copie CIN')).closest('tr') as HTMLElement;
    await user.click(within(row).getByRole('button', { name: 'Archiver' }));
    expect(await screen.findByText('Document archivé.')).toBeInTheDocument();
    expect(backend.calls('archive_employee_document')).toEqual([{ userId: 'u-1', id: 'd-1' }]);
    await waitFor(() => expect(screen.queryByText('Copie CIN')).not.toBeInTheDocument());
    expect(screen.getByText('CV')).toBeInTheDocument();
  });
});

describe('photo replacement', () => {
  it('saves the picked picture and shows it; a cancelled dialog changes nothing', async () => {
    let photoPath: string | null = null;
    const answers: Array<string | null> = [null, '/home/rh/portrait.jpg'];
    const saving = deferred<string>();
    const backend = signedIn(['employees.view', 'employees.edit'], {
      get_employee: () => employee({ photoPath }),
      'plugin:dialog|open': () => answers.shift() ?? null,
      save_employee_photo: () => saving.promise,
      get_display_image: () => 'data:image/jpeg;base64,eHl6',
    });
    render(<App initialPath="/employees/e-1" />);
    const camera = await screen.findByRole('button', { name: 'Changer la photo' }, FIRST_LOAD);
    await user.click(camera);
    await waitFor(() => expect(backend.calls('plugin:dialog|open')).toHaveLength(1));
    expect(backend.calls('save_employee_photo')).toEqual([]);
    expect(screen.getByTestId('employee-initials')).toBeInTheDocument();

    await user.click(camera);
    await waitFor(() => expect(camera).toBeDisabled());
    expect(backend.calls('plugin:dialog|open')[1]).toEqual({
      options: { multiple: false, filters: [{ name: 'Images', extensions: ['jpg', 'jpeg', 'png'] }] },
    });
    expect(backend.calls('save_employee_photo')).toEqual([{ userId: 'u-1', employeeId: 'e-1', sourcePath: '/home/rh/portrait.jpg' }]);
    photoPath = 'assets/employees/e-1-x.jpg';
    saving.resolve(photoPath);
    expect(await screen.findByText('Photo mise à jour avec succès.')).toBeInTheDocument();
    expect(await screen.findByRole('img', { name: 'Salma Alaoui' })).toHaveAttribute('src', 'data:image/jpeg;base64,eHl6');
    expect(camera).toBeEnabled();
  });

  it('shows a refused file type as a validation error, not as a missing right', async () => {
    signedIn(['employees.view', 'employees.edit'], {
      'plugin:dialog|open': () => '/home/rh/portrait.bmp',
      save_employee_photo: refuse('Format de fichier non autorisé.'),
    });
    render(<App initialPath="/employees/e-1" />);
    await user.click(await screen.findByRole('button', { name: 'Changer la photo' }, FIRST_LOAD));
    expect(await screen.findByText('Vérifiez les champs obligatoires et les valeurs saisies.')).toBeInTheDocument();
    expect(screen.queryByText('Accès non autorisé.')).not.toBeInTheDocument();
  });

  it('offers no camera button without employees.edit', async () => {
    signedIn(['employees.view'], {});
    render(<App initialPath="/employees/e-1" />);
    await screen.findByRole('heading', { name: 'Salma Alaoui' }, FIRST_LOAD);
    expect(screen.queryByRole('button', { name: 'Changer la photo' })).not.toBeInTheDocument();
  });
});
