// The employee screens as a person meets them, in French and in Arabic: the register with its
// filters, empty states and archive/restore notices; the creation form with its defaults, its
// name check and a field in error shown below the top bar; the profile with its initials, status
// menu and tabs; the edit form with the CIN in capitals and its leave question. A double click on
// a confirmation or on the creation form sends one command.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses, sql } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickImpatiently,
  clickNamed,
  controlValue,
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

function rowNames(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('table tbody tr')).map((row) => row.cells[0].innerText.split('\\n')[0].trim());`,
  );
}

async function waitForRows(driver, expected) {
  await eventually(async () => JSON.stringify(await rowNames(driver)) === JSON.stringify(expected), {
    what: `the rows ${JSON.stringify(expected)}`,
  });
}

// A department and an employee added through the command driver, so the list has content.
async function seedRegister(ipc) {
  const login = await expectOk(
    await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }),
    'login',
  );
  const userId = login.user.id;
  await expectOk(await ipc.send('create_department', { userId, input: { name: 'Finance' } }), 'department');
  await expectOk(
    await ipc.send('create_employee', {
      userId,
      input: { firstName: 'Sara', lastName: 'Alaoui', firstNameAr: 'سارة', lastNameAr: 'العلوي', hireDate: '2025-03-01' },
    }),
    'employee',
  );
}

async function openEmployees(driver, language) {
  const title = text(language, 'navigation.employees');
  await eventually(async () => {
    const links = await driver.findElements(By.css(`#primary-navigation a[title="${title}"]`));
    if (links.length === 0) return false;
    await links[0].click();
    return true;
  }, { what: 'the employees link' });
  await waitForText(driver, text(language, 'employees.title'));
}

// Opens the menu whose trigger is named `trigger` and chooses the entry `actionKey`.
async function chooseFromMenu(driver, language, trigger, actionKey) {
  await clickNamed(driver, trigger);
  await eventually(async () => (await driver.findElements(By.css('[role="menuitem"]'))).length > 0, { what: 'the row menu' });
  await clickNamed(driver, text(language, actionKey), '[role="menuitem"]');
}

function rowMenu(driver, language, name, actionKey) {
  return chooseFromMenu(driver, language, text(language, 'ux.rowActions', { name }), actionKey);
}

// The status changes written in the history of the employee of that first name.
function statusChanges(folders, firstName) {
  return Number(sql(folders, `SELECT COUNT(*) FROM employee_history h JOIN employees e ON e.id = h.employee_id
    WHERE e.first_name = '${firstName}' AND h.action = 'STATUS_CHANGED'`));
}

// How many times the page shows `wanted` (a toast per decision).
async function shownTimes(driver, wanted) {
  return (await bodyText(driver)).split(wanted).length - 1;
}

// The field `css` and the sticky top bar once the field has the focus: the top of the field and
// of its label, and the bottom of the bar.
async function fieldBelowTopBar(driver, css) {
  return eventually(() => driver.executeScript(
    `const field = document.querySelector(arguments[0]);
     if (!field || document.activeElement !== field) return null;
     const bar = Array.from(document.querySelectorAll('header')).find((header) => getComputedStyle(header).position === 'sticky');
     return { field: field.getBoundingClientRect().top, label: field.labels[0].getBoundingClientRect().top,
              bar: bar.getBoundingClientRect().bottom, scrolled: scrollY };`, css), { what: `the focus on ${css}` });
}

async function employeeFlow(driver, language, folders) {
  const t = (key, values) => text(language, key, values);
  await openEmployees(driver, language);
  await waitForRows(driver, ['Sara Alaoui']);
  assert.ok((await bodyText(driver)).includes('EMP-00001'));
  await saveScreenshot(driver, `employees-list-${language}`);

  // Creation: defaults, the page's own name check, then a saved record and its profile.
  await clickNamed(driver, t('employees.createButton'));
  await waitForText(driver, t('employees.createNewTitle'));
  await eventually(async () => (await controlValue(driver, 'input[name="hireDate"]')) !== null, { what: 'the form' });
  assert.equal(await controlValue(driver, 'select[name="gender"]'), 'M');
  assert.equal(await controlValue(driver, 'input[name="nationality"]'), 'Marocaine');
  assert.match(await controlValue(driver, 'input[name="hireDate"]'), /^\d{4}-\d{2}-\d{2}$/);

  // Submitted from the bottom of the page without a first name: the engine's check brings the
  // field into view below the top bar, its label with it, never under the bar.
  await setControl(driver, 'input[name="lastName"]', 'Benali');
  await driver.executeScript('window.scrollTo(0, document.documentElement.scrollHeight);');
  await clickNamed(driver, t('employees.saveEmployee'), 'form button[type="submit"]');
  const place = await fieldBelowTopBar(driver, 'input[name="firstName"]');
  assert.ok(place.scrolled > 0, `the page was scrolled up to the field from its bottom: ${JSON.stringify(place)}`);
  assert.ok(place.label >= place.bar, `the first name and its label below the top bar: ${JSON.stringify(place)}`);
  await saveScreenshot(driver, `employee-create-required-${language}`);

  await setControl(driver, 'input[name="firstName"]', '  ');
  await clickNamed(driver, t('employees.saveEmployee'), 'form button[type="submit"]');
  await eventually(async () => (await driver.findElements(By.css('#employee-form-error'))).length === 1, { what: 'the error box' });
  assert.equal(await (await driver.findElement(By.css('input[name="firstName"]'))).getAttribute('aria-invalid'), 'true');
  await saveScreenshot(driver, `employee-create-error-${language}`);
  await setControl(driver, 'input[name="firstName"]', 'Youssef');
  // A double click, and more clicks while the form is still there: one new employee (without a
  // CIN, which a second record would be refused for).
  await clickImpatiently(driver, t('employees.saveEmployee'), 'form button[type="submit"]');
  await waitForText(driver, t('employees.createdSuccess'));
  await waitForText(driver, t('employees.tabHistory'));
  assert.equal(Number(sql(folders, 'SELECT COUNT(*) FROM employees')), 2, 'one employee created');
  assert.equal(await (await driver.findElement(By.css('[data-testid="employee-initials"]'))).getText(), 'YB');
  await clickNamed(driver, t('employees.tabPersonal'));
  await waitForText(driver, t('employees.fullNameFr'));
  await saveScreenshot(driver, `employee-profile-${language}`);

  // The status menu and its confirmation.
  await chooseFromMenu(driver, language, `${t('common.actions')} · Youssef Benali`, 'status.suspended');
  await waitForText(driver, t('workflow.confirmStatus'));
  await clickNamed(driver, t('common.confirm'), '[role="dialog"] button');
  await waitForText(driver, t('employees.statusUpdated'));
  await eventually(async () => (await bodyText(driver)).includes(t('status.suspended')), { what: 'the new badge' });

  // The tabs: professional, then history with both entries.
  await clickNamed(driver, t('employees.tabProfessional'));
  await waitForText(driver, t('employees.jobAssignment'));
  await clickNamed(driver, t('employees.tabHistory'));
  await waitForText(driver, 'STATUS_CHANGED');
  await waitForText(driver, 'CREATED');
  await saveScreenshot(driver, `employee-history-${language}`);

  // Editing: the CIN in capitals, the leave question, then a saved change.
  await clickNamed(driver, t('common.edit'));
  await waitForText(driver, t('employees.editTitle'));
  await eventually(async () => (await controlValue(driver, 'input[name="firstName"]')) === 'Youssef', { what: 'the loaded form' });
  assert.equal(await controlValue(driver, 'select[name="status"]'), 'suspended');
  await setControl(driver, 'input[name="city"]', 'Rabat');
  await setControl(driver, 'input[name="cin"]', ' ab123 ');
  assert.equal(await controlValue(driver, 'input[name="cin"]'), ' AB123 ');
  await clickNamed(driver, t('employees.backToList'));
  await waitForText(driver, t('suite.dirtyBody'));
  await clickNamed(driver, t('suite.continueEditing'), '[role="dialog"] button');
  await clickNamed(driver, t('common.saveChanges'), 'form button[type="submit"]');
  await waitForText(driver, t('employees.updatedSuccess'));
  await waitForText(driver, t('employees.tabHistory'));
  await clickNamed(driver, t('employees.tabPersonal'));
  await waitForText(driver, 'AB123');

  // Back on the list: a suspended employee is not "active"; all statuses shows both.
  await clickNamed(driver, t('employees.backToList'));
  await waitForRows(driver, ['Sara Alaoui']);
  await setControl(driver, 'select[name="status"]', '');
  await waitForRows(driver, ['Sara Alaoui', 'Youssef Benali']);
  // A double click on each confirmation: one history row and one toast per decision.
  await rowMenu(driver, language, 'Sara Alaoui', 'common.archive');
  await waitForText(driver, t('employees.confirmArchiveMessage'));
  await clickImpatiently(driver, t('common.archive'), '[role="dialog"] button', 1_000);
  await waitForText(driver, t('employees.archivedSuccess'));
  assert.equal(statusChanges(folders, 'Sara'), 1, 'one archive');
  assert.equal(await shownTimes(driver, t('employees.archivedSuccess')), 1);
  await rowMenu(driver, language, 'Sara Alaoui', 'common.restore');
  await clickImpatiently(driver, t('common.restore'), '[role="dialog"] button', 1_000);
  await waitForText(driver, t('employees.restoredSuccess'));
  assert.equal(statusChanges(folders, 'Sara'), 2, 'one restore');
  assert.equal(await shownTimes(driver, t('employees.restoredSuccess')), 1);

  // A search that finds nothing shows the filtered empty state and its reset.
  await setControl(driver, 'input[type="search"]', 'zzz');
  await waitForText(driver, t('suite.noResultsBody'));
  await saveScreenshot(driver, `employees-no-results-${language}`);
  await clickNamed(driver, t('common.resetFilters'));
  await waitForRows(driver, ['Sara Alaoui']);
}

for (const language of ['fr', 'ar']) {
  test(`employees in ${language === 'fr' ? 'French' : 'Arabic'}: list, create, profile, status, history, edit, archive and restore`, async () => {
    const folders = freshFolders();
    try {
      await setUpInstallation(folders, seedRegister);
      await withApp(folders, async (driver) => {
        if (language === 'ar') await setPreferences(driver, JSON.stringify({ state: { language: 'ar' }, version: 0 }));
        await signIn(driver, ADMIN.username, ADMIN.password, language);
        await waitForLayout(driver);
        await employeeFlow(driver, language, folders);
      });
    } finally {
      removeFolders(folders);
    }
  });
}
