// Account recovery as the administrator meets it in the window, in French and in Arabic: from the
// sign-in screen with the owner key (a wrong key, then the right one, the new key shown once, the
// new password in force), with the support (the request exported through the save dialog, an
// authorisation signed by a test vendor key read through the open dialog, its replay refused), and
// the owner key replaced from the users page.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { freshFolders, removeFolders, eventually, leftoverProcesses, sql } from './harness.mjs';
import {
  ADMIN, bodyText, clickNamed, dialogAnswers, expectOk, openFromSidebar, saveScreenshot, setPreferences,
  setUpInstallation, signIn, signOut, text, typeInto, waitForLayout, waitForText, withApp,
} from './interface_support.mjs';
import { By, Key } from './interface_webdriver.mjs';
import { makeVendorKey, signAuthorization } from './recovery_signing.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const LANGUAGES = ['fr', 'ar'];
const NEW_PASSWORD = { fr: 'nouveau-secret-2026', ar: 'كلمة-سر-جديدة-٢٠٢٦' };
const WRONG_KEY = 'TVL-REC-AAAA-BBBB-CCCC-DDDD-EEEE-FFFF';

// The wait after a rejected owner key, moved into the past.
function endKeyThrottle(folders) {
  sql(folders, 'UPDATE recovery_owner SET retry_after=0');
}

// Installs, answers the setup's owner key and the installation identifier as the command driver
// gives them for the same folders.
async function install(folders) {
  const { setup, seeded } = await setUpInstallation(folders, async (ipc) =>
    expectOk(await ipc.send('get_installation_id', {}), 'installation identifier'));
  assert.match(setup.recoveryKey, /\S/);
  return { ownerKey: setup.recoveryKey, machineId: seeded.machineId };
}

async function useLanguage(driver, language) {
  if (language !== 'fr') await setPreferences(driver, JSON.stringify({ state: { language }, version: 0 }));
  await waitForText(driver, text(language, 'auth.loginTitle'));
  assert.equal(await driver.executeScript('return document.documentElement.dir;'), language === 'ar' ? 'rtl' : 'ltr');
}

// From the sign-in screen to the recovery screen; answers the identifier it shows.
async function openRecovery(driver, language) {
  await clickNamed(driver, text(language, 'recovery.forgot'));
  await waitForText(driver, text(language, 'recovery.title'));
  await waitForText(driver, text(language, 'recovery.machine'));
  const shown = await eventually(async () => {
    const found = await driver.findElements(By.css('[data-testid="recovery-machine-id"]'));
    return found.length === 1 ? (await found[0].getText()).trim() || null : null;
  }, { what: 'the installation identifier' });
  assert.equal(await driver.executeScript('return document.documentElement.dir;'), language === 'ar' ? 'rtl' : 'ltr');
  return shown;
}

// The first button whose text or label is `name`.
async function buttonNamed(driver, name, selector = 'button') {
  return eventually(() => driver.executeScript(
    `const [name, selector] = arguments;
     return Array.from(document.querySelectorAll(selector)).find((element) =>
       (element.getAttribute('aria-label') || element.textContent || '').trim() === name) || null;`,
    name,
    selector,
  ), { what: `the button "${name}"` });
}

async function waitUntilEnabled(driver, name) {
  await eventually(async () => (await buttonNamed(driver, name)).isEnabled(), { what: `"${name}" enabled` });
}

// The text of the form's error line, or '' when none is shown.
function alertText(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('[role="alert"]')).map((element) => element.innerText.trim()).join(' ');`,
  );
}

async function waitForAlert(driver, expected) {
  await eventually(async () => (await alertText(driver)) === expected, { what: `the error "${expected}"` });
}

async function fillNewPassword(driver, password) {
  await typeInto(driver, 'recovery-new-password', password);
  await typeInto(driver, 'recovery-confirm', password);
}

// The clipboard's text as a paste gives it: Ctrl+V into a scratch box added to the page for the
// moment (the page may not read the clipboard by itself), removed again afterwards.
async function pastedText(driver) {
  const box = await driver.executeScript(
    `const box = document.createElement('textarea');
     box.id = 'e2e-paste-box';
     document.body.appendChild(box);
     return box;`,
  );
  try {
    await box.click();
    await box.sendKeys(Key.CONTROL, 'v', Key.NULL);
    return await box.getAttribute('value');
  } finally {
    await driver.executeScript(`document.getElementById('e2e-paste-box')?.remove();`);
  }
}

// The new-key view after a successful preparation: the key shown once, its copy button, and
// "Confirmer et continuer" held until the stored box is ticked. Answers the new key.
async function confirmNewKey(driver, language, screenshot) {
  const t = (key) => text(language, key);
  await waitForText(driver, t('recovery.newKeyTitle'), 30_000);
  await waitForText(driver, t('recovery.newKeyNote'));
  const key = (await (await driver.findElement(By.css('[data-testid="recovery-key"]'))).getText()).trim();
  assert.match(key, /^TVL-REC-/);
  await saveScreenshot(driver, screenshot);

  // A real click: the page may write the clipboard only in answer to the user's own gesture.
  await (await buttonNamed(driver, t('recovery.copy'))).click();
  await buttonNamed(driver, t('recovery.copied'));
  const copied = await pastedText(driver);
  assert.equal(copied, key, 'the clipboard holds the new key');

  const complete = await buttonNamed(driver, t('recovery.complete'));
  assert.equal(await complete.isEnabled(), false, 'completion waits for the stored box');
  await driver.findElement(By.xpath(`//label[contains(., "${t('recovery.newSaved')}")]//input`)).click();
  await waitUntilEnabled(driver, t('recovery.complete'));
  await (await buttonNamed(driver, t('recovery.complete'))).click();
  await waitForText(driver, t('recovery.keyDone'), 30_000);
  assert.equal((await bodyText(driver)).includes(key), false, 'the new key is not shown again');
  return key;
}

async function backToSignIn(driver, language) {
  await clickNamed(driver, text(language, 'recovery.back'));
  await waitForText(driver, text(language, 'auth.loginTitle'));
}

// Signs in and waits for the layout; a refusal shows as a timeout naming the layout.
async function signInWorks(driver, language, password) {
  await signIn(driver, ADMIN.username, password, language);
  await waitForLayout(driver);
}

for (const language of LANGUAGES) {
  test(`owner key recovery in ${language}: the identifier, a wrong key refused, the right key, the new key, the new password`, async () => {
    const folders = freshFolders();
    const t = (key) => text(language, key);
    try {
      const { ownerKey, machineId } = await install(folders);
      await withApp(folders, async (driver) => {
        await useLanguage(driver, language);
        assert.equal(await openRecovery(driver, language), machineId);
        await waitForText(driver, t('recovery.intro'));

        // The screen's own checks send nothing: the key stays untried and nothing is staged.
        await typeInto(driver, 'recovery-owner-key', ownerKey);
        await typeInto(driver, 'recovery-new-password', 'court');
        await typeInto(driver, 'recovery-confirm', 'court');
        await clickNamed(driver, t('recovery.recover'));
        await waitForAlert(driver, t('recovery.errors.PASSWORD_POLICY'));
        await typeInto(driver, 'recovery-new-password', NEW_PASSWORD[language]);
        await typeInto(driver, 'recovery-confirm', `${NEW_PASSWORD[language]}-autre`);
        await clickNamed(driver, t('recovery.recover'));
        await waitForAlert(driver, t('recovery.errors.MISMATCH'));
        assert.equal(sql(folders, 'SELECT failures, pending_verifier IS NULL FROM recovery_owner'), '0|1');

        // A wrong key is refused; at once even the right key is (the backend's wait), until that
        // wait is moved into the past.
        await typeInto(driver, 'recovery-owner-key', WRONG_KEY);
        await fillNewPassword(driver, NEW_PASSWORD[language]);
        await clickNamed(driver, t('recovery.recover'));
        await waitForAlert(driver, t('recovery.errors.RECOVERY_INVALID'));
        await saveScreenshot(driver, `recovery-key-${language}`);
        await typeInto(driver, 'recovery-owner-key', ownerKey);
        await waitUntilEnabled(driver, t('recovery.recover'));
        await clickNamed(driver, t('recovery.recover'));
        await eventually(async () => (await buttonNamed(driver, t('recovery.recover'))).isEnabled(), { what: 'the throttled answer' });
        assert.equal((await bodyText(driver)).includes(t('recovery.newKeyTitle')), false, 'a throttled key opens nothing');
        await waitForText(driver, t('recovery.errors.RECOVERY_INVALID'));
        endKeyThrottle(folders);

        await clickNamed(driver, t('recovery.recover'));
        const newKey = await confirmNewKey(driver, language, `recovery-newkey-${language}`);
        assert.notEqual(newKey, ownerKey);
        await saveScreenshot(driver, `recovery-done-${language}`);

        await backToSignIn(driver, language);
        await signIn(driver, ADMIN.username, ADMIN.password, language);
        await waitForText(driver, t('auth.invalidLogin'));
        await signInWorks(driver, language, NEW_PASSWORD[language]);
      });
    } finally {
      removeFolders(folders);
    }
  });
}

for (const language of LANGUAGES) {
  test(`support recovery in ${language}: request exported, signed authorisation read, password reset, replay refused`, async () => {
    const folders = freshFolders();
    const t = (key) => text(language, key);
    const vendor = makeVendorKey();
    const dialogs = dialogAnswers(folders);
    const requestPath = path.join(folders.root, `demande-${language}.tavrel-recovery-request`);
    const artifactPath = path.join(folders.root, `autorisation-${language}.tavrel-recovery`);
    try {
      const { machineId } = await install(folders);
      const env = { ...dialogs.env, TAVREL_VENDOR_PUBLIC_KEY: vendor.publicBase64 };
      await withApp(folders, async (driver) => {
        await useLanguage(driver, language);
        await openRecovery(driver, language);
        await driver.findElement(By.id('recovery-support')).click();
        await waitForText(driver, t('recovery.steps'));

        // A user name of spaces cannot ask for a request.
        await typeInto(driver, 'recovery-username', '   ');
        assert.equal(await (await buttonNamed(driver, t('recovery.request'))).isEnabled(), false);
        await typeInto(driver, 'recovery-username', ADMIN.username);
        await waitUntilEnabled(driver, t('recovery.request'));
        await clickNamed(driver, t('recovery.request'));

        // The request: its code (the prefix and the request document in base64) and its id.
        const code = await eventually(async () => {
          const found = await driver.findElements(By.id('recovery-request-code'));
          return found.length === 1 ? (await found[0].getAttribute('value')) || null : null;
        }, { timeoutMs: 20_000, what: 'the request code' });
        const requestId = (await (await driver.findElement(By.css('[data-testid="recovery-request-id"]'))).getText()).trim();
        assert.match(code, /^TVL-RCV-[A-Za-z0-9+/]+=*$/);
        const requestDocument = Buffer.from(code.slice('TVL-RCV-'.length), 'base64').toString('utf8');
        const request = JSON.parse(requestDocument);
        assert.equal(request.request_id, requestId);
        assert.equal(request.machine_id, machineId);
        await waitForText(driver, t('recovery.requestNote'));
        await (await buttonNamed(driver, t('recovery.copyRequest'))).click();
        await waitForText(driver, t('recovery.requestCopied'));
        assert.equal(await pastedText(driver), code);

        // Export: the file holds the request document; the same name again is refused; a
        // cancelled dialog clears the message and writes nothing.
        dialogs.queue([requestPath]);
        await clickNamed(driver, t('recovery.saveRequest'));
        await waitForText(driver, t('recovery.requestExported'));
        assert.equal(fs.readFileSync(requestPath, 'utf8'), requestDocument);
        await saveScreenshot(driver, `recovery-support-${language}`);
        dialogs.queue([requestPath]);
        await clickNamed(driver, t('recovery.saveRequest'));
        await waitForAlert(driver, t('suite.FILE_EXISTS'));
        assert.equal(fs.readFileSync(requestPath, 'utf8'), requestDocument);

        // Leaving support mode and coming back clears the error and keeps what was there.
        await driver.findElement(By.id('recovery-support')).click();
        await waitForText(driver, t('recovery.intro'));
        assert.equal(await alertText(driver), '');
        await driver.findElement(By.id('recovery-support')).click();
        await waitForText(driver, t('recovery.steps'));
        assert.equal(await (await driver.findElement(By.id('recovery-username'))).getAttribute('value'), ADMIN.username);
        assert.equal(await (await driver.findElement(By.id('recovery-request-code'))).getAttribute('value'), code);
        dialogs.queue([requestPath]);
        await clickNamed(driver, t('recovery.saveRequest'));
        await waitForAlert(driver, t('suite.FILE_EXISTS'));
        const before = fs.readdirSync(folders.root).sort();
        dialogs.queue([null]);
        await clickNamed(driver, t('recovery.saveRequest'));
        await eventually(async () => {
          const shown = await bodyText(driver);
          return !shown.includes(t('suite.FILE_EXISTS')) && (await (await buttonNamed(driver, t('recovery.saveRequest'))).isEnabled());
        }, { what: 'the cancelled export' });
        assert.equal((await bodyText(driver)).includes(t('recovery.requestExported')), false);
        assert.deepEqual(fs.readdirSync(folders.root).sort(), before);

        // Another user name drops the request from the screen (the stored one stays pending);
        // the signed file puts the account's own name back.
        await typeInto(driver, 'recovery-username', 'quelqu-un');
        await eventually(async () => (await driver.findElements(By.id('recovery-request-code'))).length === 0, {
          what: 'the request block gone',
        });
        fs.writeFileSync(artifactPath, signAuthorization(vendor, fs.readFileSync(requestPath, 'utf8')));
        dialogs.queue([artifactPath]);
        await clickNamed(driver, t('recovery.artifact'));
        await eventually(async () => (await (await driver.findElement(By.id('recovery-username'))).getAttribute('value')) === ADMIN.username, {
          what: 'the user name from the authorisation',
        });
        const shownName = await driver.findElement(By.css('[data-testid="recovery-artifact-name"]'));
        assert.equal((await shownName.getText()).trim(), path.basename(artifactPath));

        await fillNewPassword(driver, NEW_PASSWORD[language]);
        await waitUntilEnabled(driver, t('recovery.recover'));
        await clickNamed(driver, t('recovery.recover'));
        await confirmNewKey(driver, language, `recovery-support-newkey-${language}`);
        await waitForText(driver, t('recovery.done'));

        // The same authorisation a second time is refused when it is read.
        await backToSignIn(driver, language);
        await openRecovery(driver, language);
        await driver.findElement(By.id('recovery-support')).click();
        dialogs.queue([artifactPath]);
        await clickNamed(driver, t('recovery.artifact'));
        await waitForText(driver, t('recovery.errors.RECOVERY_REPLAY'));
        assert.equal(await (await buttonNamed(driver, t('recovery.recover'))).isEnabled(), false, 'nothing to reset with');

        await backToSignIn(driver, language);
        await signInWorks(driver, language, NEW_PASSWORD[language]);
      }, { env });
    } finally {
      removeFolders(folders);
    }
  });
}

test('the users page replaces the owner key: confirmation, the key shown once, then only the new key recovers', async () => {
  const folders = freshFolders();
  const t = (key) => text('fr', key);
  try {
    const { ownerKey } = await install(folders);
    await withApp(folders, async (driver) => {
      await signInWorks(driver, 'fr', ADMIN.password);
      await openFromSidebar(driver, t('navigation.users'));
      await waitForText(driver, t('admin.securityRecovery'));
      await waitForText(driver, t('admin.ownerRecoveryHelp'));

      await clickNamed(driver, t('recovery.rotate'));
      await waitForText(driver, t('recovery.rotateNote'));
      await clickNamed(driver, t('common.confirm'), '[role="dialog"] button');
      const key = await eventually(async () => {
        const found = await driver.findElements(By.css('[data-testid="recovery-key"]'));
        return found.length === 1 ? (await found[0].getText()).trim() || null : null;
      }, { timeoutMs: 20_000, what: 'the new owner key' });
      assert.match(key, /^TVL-REC-/);
      assert.notEqual(key, ownerKey);
      assert.equal(await (await buttonNamed(driver, t('recovery.rotate'))).isEnabled(), false, 'no second key while one is shown');
      const close = await buttonNamed(driver, t('common.close'));
      assert.equal(await close.isEnabled(), false, '"Fermer" waits for the stored box');
      await saveScreenshot(driver, 'users-owner-key-fr');
      await driver.findElement(By.xpath(`//label[contains(., "${t('recovery.saved')}")]//input`)).click();
      await waitUntilEnabled(driver, t('common.close'));
      await (await buttonNamed(driver, t('common.close'))).click();
      await eventually(async () => (await driver.findElements(By.css('[data-testid="recovery-key"]'))).length === 0, {
        what: 'the key panel closed',
      });

      // The old key no longer recovers; the new one does (up to the new-key view).
      await signOut(driver);
      await openRecovery(driver, 'fr');
      await typeInto(driver, 'recovery-owner-key', ownerKey);
      await fillNewPassword(driver, NEW_PASSWORD.fr);
      await clickNamed(driver, t('recovery.recover'));
      await waitForText(driver, t('recovery.errors.RECOVERY_INVALID'));
      endKeyThrottle(folders);
      await typeInto(driver, 'recovery-owner-key', key);
      await waitUntilEnabled(driver, t('recovery.recover'));
      await clickNamed(driver, t('recovery.recover'));
      await waitForText(driver, t('recovery.newKeyTitle'), 30_000);
    });
  } finally {
    removeFolders(folders);
  }
});
