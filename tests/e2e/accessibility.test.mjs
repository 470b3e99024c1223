// Accessibility of every screen a person reaches, in French and Arabic, light and dark: axe-core
// runs in the real window on the signed-out screens, on every page of the sidebar (the pages that
// come later are checked as soon as their entry shows), and on the shared menus and dialogs.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN, PREFERENCES, clickNamed, expectOk, setUpInstallation, signIn, text, typeInto, waitForLayout, waitForText,
  withApp,
} from './interface_support.mjs';
import { By, Key } from './interface_webdriver.mjs';
import { accessibilityFindings } from './accessibility_check.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const COMBINATIONS = [
  ['fr', 'light'],
  ['fr', 'dark'],
  ['ar', 'light'],
  ['ar', 'dark'],
];
const CLERK = { fullName: 'Nadia Berrada', username: 'nadia.b', password: 'premier-mot-de-passe' };
const TEMPORARY = 'temporaire-2026';

// Runs axe on the page as it is and files its findings under the screen's name.
async function check(driver, findings, screen) {
  const found = await accessibilityFindings(driver);
  if (found.length > 0) findings[screen] = found;
}

async function usePreferences(driver, language, theme) {
  await driver.executeScript('localStorage.setItem(arguments[0], arguments[1]);', PREFERENCES,
    JSON.stringify({ state: { theme, language }, version: 0 }));
  await driver.navigate().refresh();
  await eventually(async () => (await driver.executeScript('return document.documentElement.lang;')) === language, {
    what: `the ${language} page`,
  });
}

// Waits until the page shows no loading placeholder or spinner.
function settled(driver) {
  return eventually(
    async () => driver.executeScript(`
      const main = document.querySelector('main');
      return !!main && main.innerText.trim().length > 0 &&
        !document.querySelector('.animate-pulse, .animate-spin, [aria-busy="true"]');`),
    { timeoutMs: 20_000, what: 'a settled page' },
  );
}

test('signed-out screens: the wizard, sign-in with its error, recovery, support and the forced change', async () => {
  const findings = {};
  const fresh = freshFolders();
  const installed = freshFolders();
  try {
    await withApp(fresh, async (driver) => {
      for (const [language, theme] of COMBINATIONS) {
        const name = `${language}-${theme}`;
        await usePreferences(driver, language, theme);
        await waitForText(driver, text(language, 'setup.continue'));
        await check(driver, findings, `wizard language ${name}`);
        await clickNamed(driver, text(language, 'setup.continue'));
        await waitForText(driver, text(language, 'setup.companyName'));
        await clickNamed(driver, text(language, 'setup.continue'));
        await waitForText(driver, text(language, 'recovery.errors.SETUP_COMPANY'));
        await check(driver, findings, `wizard company with errors ${name}`);
      }
    });

    await setUpInstallation(installed, async (ipc) => {
      const roles = await expectOk(await ipc.send('get_roles', {}), 'roles');
      await expectOk(await ipc.send('create_user', { input: { ...CLERK, roleId: roles[0].id } }), 'user');
      const users = await expectOk(await ipc.send('list_users', {}), 'users');
      const clerk = users.find((user) => user.username === CLERK.username);
      await expectOk(await ipc.send('reset_user_password', { id: clerk.id, newPassword: TEMPORARY }), 'reset');
    });
    await withApp(installed, async (driver) => {
      for (const [language, theme] of COMBINATIONS) {
        const name = `${language}-${theme}`;
        await usePreferences(driver, language, theme);
        await signIn(driver, ADMIN.username, 'mauvais-mot-de-passe', language);
        await waitForText(driver, text(language, 'auth.invalidLogin'));
        await check(driver, findings, `sign-in with its error ${name}`);
        await clickNamed(driver, text(language, 'recovery.forgot'));
        await waitForText(driver, text(language, 'recovery.title'));
        await check(driver, findings, `owner-key recovery ${name}`);
        await (await driver.findElement(By.id('recovery-support'))).click();
        await waitForText(driver, '.tavrel-recovery');
        await check(driver, findings, `support recovery ${name}`);
        await clickNamed(driver, text(language, 'recovery.back'));
        // The clerk is not remembered, so the next page load starts signed out again.
        await waitForText(driver, text(language, 'auth.loginTitle'));
        await typeInto(driver, 'login-username', CLERK.username);
        await typeInto(driver, 'login-password', TEMPORARY);
        const remember = await driver.findElement(By.css('input[name="rememberMe"]'));
        if (await remember.isSelected()) await remember.click();
        await clickNamed(driver, text(language, 'auth.login'));
        await waitForText(driver, text(language, 'recovery.forced'), 30_000);
        await (await driver.findElement(By.id('forced-new-password'))).sendKeys('court', Key.ENTER);
        await waitForText(driver, text(language, 'recovery.errors.PASSWORD_POLICY'));
        await check(driver, findings, `forced change with its error ${name}`);
      }
    });
  } finally {
    removeFolders(fresh);
    removeFolders(installed);
  }
  assert.deepEqual(findings, {}, `serious or critical accessibility findings:\n${JSON.stringify(findings, null, 2)}`);
});

test('every page of the sidebar and the shared menus and dialogs, for the administrator', async () => {
  const findings = {};
  const folders = freshFolders();
  try {
    await setUpInstallation(folders, async (ipc) => {
      const session = await expectOk(await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }), 'login');
      const roles = await expectOk(await ipc.send('get_roles', {}), 'roles');
      await expectOk(await ipc.send('create_user', { input: { ...CLERK, roleId: roles[0].id } }), 'user');
      await expectOk(await ipc.send('create_department', { userId: session.user.id, input: { name: 'Finance', description: null } }), 'department');
    });
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      for (const [language, theme] of COMBINATIONS) {
        const name = `${language}-${theme}`;
        await usePreferences(driver, language, theme);
        await waitForLayout(driver);
        // Every page in two of the four combinations (both languages, both themes); the shared
        // menus and dialogs below in all four.
        const everyPage = (language === 'fr') === (theme === 'light');
        const titles = await eventually(async () => {
          const found = await driver.executeScript(
            'return Array.from(document.querySelectorAll("#primary-navigation a")).map((a) => a.getAttribute("title"));');
          return found.length === 14 ? found : null;
        }, { what: 'the fourteen entries' });
        for (const title of everyPage ? titles : []) {
          await driver.executeScript(`document.querySelector('#primary-navigation a[title="' + arguments[0] + '"]').click();`, title);
          await eventually(async () => (await driver.executeScript(
            `return document.querySelector('#primary-navigation a[aria-current="page"]')?.getAttribute('title');`)) === title,
          { what: `the page ${title}` });
          await settled(driver);
          await check(driver, findings, `${title} ${name}`);
        }

        // The users page: its row menu, its form dialog and a confirmation.
        await driver.executeScript(`document.querySelector('#primary-navigation a[title="' + arguments[0] + '"]').click();`,
          text(language, 'navigation.users'));
        await waitForText(driver, `@${CLERK.username}`);
        const menu = text(language, 'ux.rowActions', { name: CLERK.fullName });
        await clickNamed(driver, menu);
        await eventually(async () => (await driver.findElements(By.css('body > [role="menu"]'))).length === 1, { what: 'the row menu' });
        await check(driver, findings, `row menu ${name}`);
        await clickNamed(driver, text(language, 'users.deactivate'), '[role="menuitem"]');
        await waitForText(driver, text(language, 'lists.confirmRecord', { name: CLERK.fullName }));
        await check(driver, findings, `confirmation ${name}`);
        await clickNamed(driver, text(language, 'common.cancel'), '[role="dialog"] button');
        await clickNamed(driver, text(language, 'users.create'));
        await waitForText(driver, text(language, 'users.createTitle'));
        await clickNamed(driver, text(language, 'users.save'), '[role="dialog"] button');
        await waitForText(driver, text(language, 'setup.required'));
        await check(driver, findings, `user dialog with errors ${name}`);
        await driver.actions().sendKeys(Key.ESCAPE).perform();

        // The top bar's theme menu, open.
        await clickNamed(driver, text(language, 'topbar.theme'));
        await eventually(async () => (await driver.findElements(By.css('header [role="menu"]:not([hidden])'))).length === 1, {
          what: 'the theme menu',
        });
        await check(driver, findings, `theme menu ${name}`);
        await driver.actions().sendKeys(Key.ESCAPE).perform();
      }
    });
  } finally {
    removeFolders(folders);
  }
  assert.deepEqual(findings, {}, `serious or critical accessibility findings:\n${JSON.stringify(findings, null, 2)}`);
});
