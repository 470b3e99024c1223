// The language of what the web engine draws itself: the form checks' bubbles, date fields and the
// engine's own idea of the language follow the interface (French or Arabic, Moroccan formats) and
// a switch, not the machine's locale; isolated names and codes line up with their cell's start.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses, APP_ORIGIN } from './harness.mjs';
import {
  ADMIN,
  clickNamed,
  expectOk,
  saveScreenshot,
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

async function seedEmployee(ipc) {
  const login = await expectOk(
    await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }),
    'login',
  );
  const employee = await expectOk(
    await ipc.send('create_employee', {
      userId: login.user.id,
      input: { firstName: 'Sara', lastName: 'Alaoui', firstNameAr: 'سارة', lastNameAr: 'العلوي', hireDate: '2025-03-01' },
    }),
    'employee',
  );
  return employee.id;
}

// The language the engine works in (its preferred language, which date and month fields follow).
function engineLanguage(driver) {
  return driver.executeScript('return navigator.language.toLowerCase();');
}

// Submits the department dialog with its name left empty; answers the message of the bubble the
// check raised (read when the field's "invalid" event reaches it, as the bubble takes it).
async function emptyNameMessage(driver, language) {
  await clickNamed(driver, text(language, 'departments.createButton'));
  await eventually(async () => (await driver.findElements(By.css('[role="dialog"] form input[required]'))).length === 1, {
    what: 'the department dialog',
  });
  await driver.executeScript(
    `const input = document.querySelector('[role="dialog"] form input[required]');
     window.__lastInvalid = null;
     input.addEventListener('invalid', () => { window.__lastInvalid = input.validationMessage; }, { once: true });`,
  );
  await clickNamed(driver, text(language, 'common.create'), '[role="dialog"] button');
  const message = await eventually(() => driver.executeScript('return window.__lastInvalid;'), { what: 'the form check' });
  await clickNamed(driver, text(language, 'common.cancel'), '[role="dialog"] button');
  return message;
}

// The horizontal edges of the drawn text of the name and of the matricule in the employee's row.
function rowTextEdges(driver) {
  return driver.executeScript(`
    const cell = document.querySelector('table tbody tr td');
    const edges = (element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      const box = range.getBoundingClientRect();
      return { left: Math.round(box.left), right: Math.round(box.right) };
    };
    const isolates = Array.from(cell.querySelectorAll('bdi'));
    return {
      name: edges(isolates.find((element) => element.textContent === 'Sara Alaoui')),
      arabic: edges(isolates.find((element) => element.textContent === 'سارة العلوي')),
      matricule: edges(isolates.find((element) => /^EMP-/.test(element.textContent))),
    };`);
}

// Scrolls the filled hire date to the middle of the window, for the screenshot.
function showHireDate(driver) {
  return driver.executeScript(
    `document.querySelector('input[type="date"][value="2025-03-01"]').scrollIntoView({ block: 'center' });`,
  );
}

async function openEmployees(driver, language) {
  await driver.get(`${APP_ORIGIN}/employees`);
  await waitForText(driver, text(language, 'employees.title'));
  await eventually(async () => (await driver.findElements(By.css('table tbody tr td bdi'))).length >= 3, {
    what: 'the employee row',
  });
}

test('bubbles, date fields and isolates follow French and Arabic, and a switch between them', async () => {
  const folders = freshFolders();
  try {
    const { seeded: employeeId } = await setUpInstallation(folders, seedEmployee);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await eventually(async () => (await engineLanguage(driver)) === 'fr-ma', { what: 'the engine in French' });

      // French: the check's bubble reads the French dictionary.
      await driver.get(`${APP_ORIGIN}/departments`);
      await waitForText(driver, text('fr', 'departments.title'));
      assert.equal(await emptyNameMessage(driver, 'fr'), text('fr', 'common.fieldValidity.required'));

      // An Arabic name in a French cell starts where the French name starts.
      await openEmployees(driver, 'fr');
      const french = await rowTextEdges(driver);
      assert.ok(Math.abs(french.arabic.left - french.name.left) <= 2, JSON.stringify(french));
      assert.ok(Math.abs(french.matricule.left - french.name.left) <= 2, JSON.stringify(french));

      // Switched to Arabic: the engine, the bubble and the cells follow.
      await setPreferences(driver, JSON.stringify({ state: { theme: 'light', language: 'ar' }, version: 0 }));
      await waitForLayout(driver);
      await eventually(async () => (await engineLanguage(driver)) === 'ar-ma', { what: 'the engine in Arabic' });
      await openEmployees(driver, 'ar');
      const arabic = await rowTextEdges(driver);
      // The matricule sits under the name, at the cell's start (the right), not ~250 px away.
      assert.ok(Math.abs(arabic.matricule.right - arabic.name.right) <= 2, JSON.stringify(arabic));
      assert.ok(Math.abs(arabic.arabic.right - arabic.name.right) <= 2, JSON.stringify(arabic));
      await saveScreenshot(driver, 'locale-employees-ar');

      await driver.get(`${APP_ORIGIN}/departments`);
      await waitForText(driver, text('ar', 'departments.title'));
      assert.equal(await emptyNameMessage(driver, 'ar'), text('ar', 'common.fieldValidity.required'));

      // The edit form's date fields: the hire date in the Moroccan Arabic format (17/12/2026
      // order, Latin digits), the empty birth date blank. Checked on the kept screenshot.
      await driver.get(`${APP_ORIGIN}/employees/${employeeId}/edit`);
      await eventually(
        () => driver.executeScript(`return document.querySelector('input[type="date"][value="2025-03-01"]') !== null;`),
        { what: 'the filled hire date' },
      );
      assert.equal(await engineLanguage(driver), 'ar-ma');
      // The empty birth date at the top of the form shows no sample date.
      await saveScreenshot(driver, 'locale-empty-date-ar');
      await showHireDate(driver);
      await saveScreenshot(driver, 'locale-dates-ar');

      // Back to French from the top bar's menu, without a reload: the engine follows at once.
      await clickNamed(driver, `${text('ar', 'topbar.language')} AR`);
      await clickNamed(driver, `🇫🇷 ${text('ar', 'common.languageFrench')}`, '[role="menuitemradio"], [role="menuitem"]');
      await eventually(async () => (await engineLanguage(driver)) === 'fr-ma', { what: 'the engine back in French' });
      await driver.get(`${APP_ORIGIN}/employees/${employeeId}/edit`);
      await eventually(
        () => driver.executeScript(`return document.querySelector('input[type="date"][value="2025-03-01"]') !== null;`),
        { what: 'the filled hire date' },
      );
      await showHireDate(driver);
      await saveScreenshot(driver, 'locale-dates-fr');
    });
  } finally {
    removeFolders(folders);
  }
});
