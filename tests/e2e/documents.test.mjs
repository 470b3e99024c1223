// An employee's documents and photo as a person handles them, in French and in Arabic: files picked
// through the open dialog (answered from a queue), a document without a file, archiving without a
// question, and a new photo through the camera button, shown at once; a cancelled dialog changes
// nothing.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { accessibilityFindings } from './accessibility_check.mjs';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickNamed,
  controlValue,
  dialogAnswers,
  expectOk,
  saveScreenshot,
  setControl,
  setPreferences,
  setUpInstallation,
  signIn,
  text,
  waitForLayout,
  waitForText,
  withApp,
} from './interface_support.mjs';
import { By } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

// A small opaque PNG of one colour, so the new photo is plain to see on the screenshot.
function writePng(file, size = 48, [red, green, blue] = [15, 118, 110]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: size }, () => [red, green, blue]).flat())]);
  const pixels = zlib.deflateSync(Buffer.concat(Array.from({ length: size }, () => row)));
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ]));
}

// The shown document rows as [name, category, size].
function documentRows(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('table tbody tr')).map((row) =>
       [0, 1, 2].map((index) => row.cells[index].innerText.trim()));`,
  );
}

async function waitForDocuments(driver, expected) {
  await eventually(async () => JSON.stringify(await documentRows(driver)) === JSON.stringify(expected), {
    what: `the documents ${JSON.stringify(expected)}`,
    timeoutMs: 20_000,
  });
}

async function waitForDialog(driver, open) {
  await eventually(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === (open ? 1 : 0), {
    what: open ? 'the add dialog' : 'the dialog to close',
  });
}

// No busy control left: the page has finished with the last answer.
async function settled(driver) {
  await eventually(async () => (await driver.findElements(By.css('button[disabled]'))).length === 0, { what: 'idle buttons' });
}

async function seedEmployee(ipc) {
  const login = await expectOk(
    await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }),
    'login',
  );
  const employee = await expectOk(
    await ipc.send('create_employee', { userId: login.user.id, input: { firstName: 'Sara', lastName: 'Alaoui' } }),
    'employee',
  );
  return employee.id;
}

async function openProfile(driver, language) {
  const title = text(language, 'navigation.employees');
  await eventually(async () => {
    const links = await driver.findElements(By.css(`#primary-navigation a[title="${title}"]`));
    if (links.length === 0) return false;
    await links[0].click();
    return true;
  }, { what: 'the employees link' });
  await eventually(async () => {
    try {
      await clickNamed(driver, 'Sara Alaoui', 'table a');
      return true;
    } catch {
      return false;
    }
  }, { what: 'the employee link', timeoutMs: 20_000 });
  await waitForText(driver, text(language, 'employees.tabDocuments'));
}

async function documentsFlow(driver, language, folders, queue) {
  const t = (key, values) => text(language, key, values);
  const small = path.join(folders.root, 'copie.cin.pdf');
  fs.writeFileSync(small, Buffer.alloc(1536, 0x25));
  const large = path.join(folders.root, 'contrat-2025.pdf');
  fs.writeFileSync(large, Buffer.alloc(5 * 1024 * 1024, 0x25));
  const portrait = path.join(folders.root, 'portrait.png');
  writePng(portrait);

  await openProfile(driver, language);
  await clickNamed(driver, t('employees.tabDocuments'));
  await waitForText(driver, t('documents.emptyTitle'));
  await waitForText(driver, t('documents.emptyDesc'));

  // A picked file names the document after itself, without its last extension.
  queue([small]);
  await clickNamed(driver, t('documents.addDocument'));
  await waitForDialog(driver, true);
  await waitForText(driver, t('documents.noFileSelected'));
  await clickNamed(driver, t('documents.chooseFile'), '[role="dialog"] button');
  await waitForText(driver, 'copie.cin.pdf');
  assert.equal(await controlValue(driver, '[role="dialog"] input'), 'copie.cin');
  await saveScreenshot(driver, `documents-dialog-${language}`);
  assert.deepEqual(await accessibilityFindings(driver), [], 'the add dialog');
  await clickNamed(driver, t('common.save'), '[role="dialog"] button');
  await waitForText(driver, t('documents.createdSuccess'));
  await waitForDialog(driver, false);
  await waitForDocuments(driver, [['copie.cin', 'CIN', '1.5 KB']]);

  // A name typed first is kept when the file comes.
  queue([large]);
  await clickNamed(driver, t('documents.addDocument'));
  await waitForDialog(driver, true);
  assert.equal(await controlValue(driver, '[role="dialog"] input'), '');
  await setControl(driver, '[role="dialog"] select', 'Contrat');
  await setControl(driver, '[role="dialog"] input', 'Contrat signé');
  await clickNamed(driver, t('documents.chooseFile'), '[role="dialog"] button');
  await waitForText(driver, 'contrat-2025.pdf');
  assert.equal(await controlValue(driver, '[role="dialog"] input'), 'Contrat signé');
  await clickNamed(driver, t('common.save'), '[role="dialog"] button');
  await waitForDialog(driver, false);
  await waitForDocuments(driver, [['Contrat signé', 'Contrat', '5.0 MB'], ['copie.cin', 'CIN', '1.5 KB']]);

  // A document without a file.
  await clickNamed(driver, t('documents.addDocument'));
  await waitForDialog(driver, true);
  await setControl(driver, '[role="dialog"] select', 'Autre');
  await setControl(driver, '[role="dialog"] input', 'Attestation de travail');
  await setControl(driver, '[role="dialog"] textarea', 'Original au dossier papier');
  await clickNamed(driver, t('common.save'), '[role="dialog"] button');
  await waitForDialog(driver, false);
  await waitForDocuments(driver, [
    ['Attestation de travail', 'Autre', '—'],
    ['Contrat signé', 'Contrat', '5.0 MB'],
    ['copie.cin', 'CIN', '1.5 KB'],
  ]);
  await settled(driver);
  await saveScreenshot(driver, `documents-list-${language}`);
  assert.deepEqual(await accessibilityFindings(driver), [], 'the documents tab');

  // Archiving asks nothing.
  const archived = await driver.executeScript(
    `const row = Array.from(document.querySelectorAll('table tbody tr')).find((r) => r.cells[0].innerText.trim() === 'copie.cin');
     const button = row && row.querySelector('button[aria-label="' + arguments[0] + '"]');
     if (!button) return false;
     button.click();
     return true;`,
    t('common.archive'),
  );
  assert.ok(archived, 'the archive button of copie.cin');
  await waitForText(driver, t('documents.archivedSuccess'));
  await waitForDocuments(driver, [['Attestation de travail', 'Autre', '—'], ['Contrat signé', 'Contrat', '5.0 MB']]);
  assert.equal((await driver.findElements(By.css('[role="dialog"]'))).length, 0);

  // The photo: a cancelled dialog changes nothing; a picked picture is shown at once.
  assert.equal(await (await driver.findElement(By.css('[data-testid="employee-initials"]'))).getText(), 'SA');
  queue([null, portrait]);
  await clickNamed(driver, t('employees.changePhoto'));
  await settled(driver);
  assert.equal((await driver.findElements(By.css('img[alt="Sara Alaoui"]'))).length, 0);
  assert.equal((await driver.findElements(By.css('[data-testid="employee-initials"]'))).length, 1);
  assert.ok(!(await bodyText(driver)).includes(t('employees.photoUpdated')));
  await clickNamed(driver, t('employees.changePhoto'));
  await waitForText(driver, t('employees.photoUpdated'));
  const source = await eventually(async () => {
    const images = await driver.findElements(By.css('img[alt="Sara Alaoui"]'));
    return images.length === 1 ? images[0].getAttribute('src') : null;
  }, { what: 'the new photo' });
  assert.equal(source, `data:image/png;base64,${fs.readFileSync(portrait).toString('base64')}`);
  await settled(driver);
  await saveScreenshot(driver, `documents-photo-${language}`);
}

for (const language of ['fr', 'ar']) {
  test(`documents and photo in ${language === 'fr' ? 'French' : 'Arabic'}: pick, name, list, archive, replace the photo`, async () => {
    const folders = freshFolders();
    try {
      await setUpInstallation(folders, seedEmployee);
      const dialogs = dialogAnswers(folders);
      await withApp(folders, async (driver) => {
        if (language === 'ar') await setPreferences(driver, JSON.stringify({ state: { language: 'ar' }, version: 0 }));
        await signIn(driver, ADMIN.username, ADMIN.password, language);
        await waitForLayout(driver);
        await documentsFlow(driver, language, folders, dialogs.queue);
      }, { env: dialogs.env });
    } finally {
      removeFolders(folders);
    }
  });
}
