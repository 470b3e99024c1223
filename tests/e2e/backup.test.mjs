// The backup screen as a person meets it: a fresh installation with no backup, a cancelled save,
// a backup created and verified behind the overlay, a text file named like an archive, an archive
// chosen and verified, the restore confirmed, the restart offered alone and the same process
// restarted onto the sign-in screen; the restored data checked through the command driver; the
// page and the overlay in Arabic.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { APP, freshFolders, removeFolders, eventually, leftoverProcesses, processAlive, startApp, APP_ORIGIN } from './harness.mjs';
import {
  ADMIN, bodyText, clickNamed, dialogAnswers, expectOk, ipcSession, openFromSidebar, saveScreenshot,
  setPreferences, setUpInstallation, signIn, text, waitForLayout, waitForRedrawnWindow, waitForText,
} from './interface_support.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

// Records every heading the overlay shows from now on (an operation may end between two polls).
async function watchOverlay(driver) {
  await driver.executeScript(
    `window.__overlayHeadings = [];
     const check = () => {
       const heading = document.querySelector('[data-testid="backup-overlay"] h2');
       if (heading && !window.__overlayHeadings.includes(heading.textContent)) window.__overlayHeadings.push(heading.textContent);
     };
     new MutationObserver(check).observe(document.body, { childList: true, subtree: true, characterData: true });
     check();`,
  );
}

const overlayHeadings = (driver) => driver.executeScript('return window.__overlayHeadings;');
const buttonDisabled = (driver, name) =>
  driver.executeScript(
    `const match = Array.from(document.querySelectorAll('main button')).find((b) => b.textContent.trim() === arguments[0]);
     return match ? match.disabled : null;`,
    name,
  );
const overlayButtons = (driver) =>
  driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="backup-overlay"] button')).map((b) => b.textContent.trim());`,
  );

test('backup page: create, choose, restore and restart in place', async () => {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders);
    const dialogs = dialogAnswers(folders);
    const out = path.join(folders.root, 'out');
    fs.mkdirSync(out);
    const archive = path.join(out, 'atlas.tavrel-backup');
    const app = await startApp({ folders, env: dialogs.env });
    try {
      const { driver } = app;
      await driver.get(`${APP_ORIGIN}/`);
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await openFromSidebar(driver, text('fr', 'navigation.backup'));
      await waitForText(driver, text('fr', 'backup.title'));
      await waitForText(driver, `${text('fr', 'backup.last')}: ${text('fr', 'backup.none')}`);
      assert.equal(await buttonDisabled(driver, text('fr', 'backup.restore')), true);

      // A cancelled save: no message, no error.
      dialogs.queue([null]);
      await clickNamed(driver, text('fr', 'backup.create'));
      await eventually(async () => (await buttonDisabled(driver, text('fr', 'backup.create'))) === false, { what: 'idle' });
      const afterCancel = await bodyText(driver);
      assert.ok(!afterCancel.includes(text('fr', 'backup.created')));
      assert.ok(!afterCancel.includes(text('fr', 'backup.errors.STORAGE')));

      dialogs.queue([archive]);
      await watchOverlay(driver);
      await clickNamed(driver, text('fr', 'backup.create'));
      await waitForText(driver, text('fr', 'backup.created'));
      assert.deepEqual(await overlayHeadings(driver), [text('fr', 'backup.status.CREATING')]);
      assert.ok(fs.existsSync(archive));
      await saveScreenshot(driver, 'backup-created-fr');

      const fake = path.join(out, 'notes.tavrel-backup');
      fs.writeFileSync(fake, 'not an archive');
      dialogs.queue([fake]);
      await clickNamed(driver, text('fr', 'backup.choose'));
      await waitForText(driver, text('fr', 'backup.errors.INVALID'));
      await saveScreenshot(driver, 'backup-invalid-file-fr');

      dialogs.queue([archive]);
      await clickNamed(driver, text('fr', 'backup.choose'));
      await waitForText(driver, text('fr', 'backup.CURRENT'));
      await waitForText(driver, text('fr', 'backup.verified'));
      await saveScreenshot(driver, 'backup-inspected-fr');

      await clickNamed(driver, text('fr', 'backup.restore'), 'main button');
      await waitForText(driver, text('fr', 'backup.confirmTitle'));
      await saveScreenshot(driver, 'backup-confirm-fr');
      await clickNamed(driver, text('fr', 'backup.restore'), '[role="dialog"] button');
      await waitForText(driver, text('fr', 'backup.status.RESTART_REQUIRED'));
      assert.deepEqual(await overlayButtons(driver), [text('fr', 'backup.restart')]);
      const restartOffered = await saveScreenshot(driver, 'backup-restart-required-fr');

      // The restart replaces the image of the same process, which comes back on the sign-in screen.
      const pid = app.appPid;
      // The page goes away during the click: the WebDriver call may fail with it.
      await clickNamed(driver, text('fr', 'backup.restart')).catch(() => {});
      // A new image on a loaded machine takes a while to draw its first screen.
      await waitForRedrawnWindow(restartOffered, 'backup-restarted-sign-in');
      assert.ok(processAlive(pid));
      assert.equal(fs.readlinkSync(`/proc/${pid}/exe`), APP);
    } finally {
      await app.close();
    }

    const ipc = ipcSession(folders);
    try {
      const signedIn = await expectOk(
        await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }),
        'login',
      );
      const history = await expectOk(await ipc.send('get_backup_history', { userId: signedIn.user.id }), 'history');
      assert.equal(history[0].action, 'RESTORE_COMPLETED');
    } finally {
      await ipc.end();
    }
  } finally {
    removeFolders(folders);
  }
});

test('backup page in Arabic', async () => {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders);
    const dialogs = dialogAnswers(folders);
    const out = path.join(folders.root, 'out');
    fs.mkdirSync(out);
    const archive = path.join(out, 'atlas.tavrel-backup');
    const app = await startApp({ folders, env: dialogs.env });
    try {
      const { driver } = app;
      await driver.get(`${APP_ORIGIN}/`);
      await setPreferences(driver, JSON.stringify({ state: { theme: 'light', language: 'ar' }, version: 0 }));
      await signIn(driver, ADMIN.username, ADMIN.password, 'ar');
      await waitForLayout(driver);
      await openFromSidebar(driver, text('ar', 'navigation.backup'));
      await waitForText(driver, text('ar', 'backup.sensitive'));
      await waitForText(driver, text('ar', 'backup.create'));
      dialogs.queue([archive]);
      await clickNamed(driver, text('ar', 'backup.create'));
      await waitForText(driver, text('ar', 'backup.created'));
      dialogs.queue([archive]);
      await clickNamed(driver, text('ar', 'backup.choose'));
      await waitForText(driver, text('ar', 'backup.CURRENT'));
      assert.equal(await driver.executeScript('return document.documentElement.dir;'), 'rtl');
      await saveScreenshot(driver, 'backup-inspected-ar');
    } finally {
      await app.close();
    }
  } finally {
    removeFolders(folders);
  }
});
