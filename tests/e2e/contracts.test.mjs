// The contract screens as a person meets them, in French and in Arabic: the contracts page with
// its first "active" view, its filters and type labels, the dialog while it saves, the archive
// question with its isolated reference; the profile's contracts tab with every status and its
// dialog keeping what was typed; a user without the salary grant, whose edits keep the amount.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses, sql } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickNamed,
  controlValue,
  expectOk,
  openFromSidebar,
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
import { accessibilityFindings } from './accessibility_check.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const CLERK = { fullName: 'Nadia Berrada', username: 'nadia.contrats', password: 'contrats-sans-salaire' };

function firstCells(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('main table tbody tr')).map((row) => row.cells[0].innerText.trim());`,
  );
}

async function waitForRows(driver, expected) {
  let seen = [];
  try {
    await eventually(async () => {
      seen = await firstCells(driver);
      return JSON.stringify(seen) === JSON.stringify(expected);
    }, { what: `the rows ${JSON.stringify(expected)}`, timeoutMs: 20_000 });
  } catch (error) {
    throw new Error(`${error.message}; shown: ${JSON.stringify(seen)}`);
  }
}

async function signOutIn(driver, language) {
  await clickNamed(driver, text(language, 'topbar.profile'));
  await clickNamed(driver, text(language, 'topbar.logout'));
  await waitForText(driver, text(language, 'auth.loginTitle'));
}

const dialogCount = async (driver) => (await driver.findElements(By.css('[role="dialog"]'))).length;

// Two employees; Sara has four contracts (active with an amount, expired, terminated, archived);
// a user whose role holds the four contract codes but not the salary grant.
async function seed(ipc) {
  const login = await expectOk(
    await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }),
    'login',
  );
  const userId = login.user.id;
  const sara = await expectOk(
    await ipc.send('create_employee', { userId, input: { firstName: 'Sara', lastName: 'Alaoui' } }),
    'employee',
  );
  await expectOk(
    await ipc.send('create_employee', { userId, input: { firstName: 'Youssef', lastName: 'Benali' } }),
    'employee',
  );
  const contract = async (input) =>
    expectOk(await ipc.send('create_contract', { userId, input: { employeeId: sara.id, ...input } }), 'contract');
  const active = await contract({ contractType: 'CDI', startDate: '2025-01-01', baseSalary: 9000 });
  await contract({ contractType: 'CDD', startDate: '2024-01-01', endDate: '2024-06-30', status: 'expired' });
  await contract({ contractType: 'STAGE', startDate: '2023-01-01', endDate: '2023-03-31', status: 'terminated' });
  const archived = await contract({ contractType: 'INTERIM', startDate: '2022-01-01', endDate: '2022-02-28' });
  await expectOk(await ipc.send('archive_contract', { userId, id: archived.id }), 'archive');
  const roleId = await expectOk(
    await ipc.send('mutate_role', {
      input: {
        operation: 'create',
        name: 'Contrats sans salaire',
        description: '',
        permissions: ['employees.view', 'contracts.view', 'contracts.create', 'contracts.edit', 'contracts.archive'],
      },
    }),
    'role',
  );
  await expectOk(await ipc.send('create_user', { input: { ...CLERK, roleId } }), 'user');
  return { sara: sara.id, year: active.reference.slice(4, 8), active: active.id };
}

async function contractsFlow(driver, language, folders, seeded) {
  const t = (key, values) => text(language, key, values);
  const ref = (n) => `CTR-${seeded.year}-0000${n}`;

  await openFromSidebar(driver, t('navigation.contracts'));
  await waitForText(driver, t('contracts.pageSubtitle'));
  // First load: the active contracts only, with the amount for a user holding the grant.
  await waitForRows(driver, [ref(1)]);
  const body = await bodyText(driver);
  assert.ok(body.includes(t('contracts.indeterminate')));
  assert.equal(await controlValue(driver, 'main select[name="status"]'), 'active');
  await saveScreenshot(driver, `contracts-list-${language}`);
  assert.deepEqual(await accessibilityFindings(driver), [], 'the list with rows');

  // "All statuses" counts as a filter; every type gets its list label.
  await setControl(driver, 'main select[name="status"]', '');
  await waitForRows(driver, [ref(4), ref(3), ref(2), ref(1)]);
  const all = await bodyText(driver);
  for (const label of [t('polish.stage'), t('polish.interim'), 'CDD', t('suite.expired'), t('status.terminated'), t('status.archived')]) {
    assert.ok(all.includes(label), `the list shows ${label}`);
  }
  assert.ok(all.includes(t('common.resetFilters')));
  await saveScreenshot(driver, `contracts-all-statuses-${language}`);

  // Creation: the dialog is disabled and reads "Enregistrement…" while the command runs.
  await clickNamed(driver, t('contracts.newContract'));
  await waitForText(driver, t('contracts.createSubtitle'));
  await eventually(async () => (await driver.findElements(By.css('[role="dialog"] select[name="employeeId"] option'))).length === 3, {
    what: 'the employee options',
  });
  assert.equal(await controlValue(driver, '[role="dialog"] select[name="status"]'), 'active');
  const statusOptions = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[role="dialog"] select[name="status"] option')).map((o) => o.value);`,
  );
  assert.deepEqual(statusOptions, ['active', 'expired', 'terminated', 'archived']);
  const youssef = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[role="dialog"] select[name="employeeId"] option')).find((o) => o.textContent.startsWith('Youssef')).value;`,
  );
  await setControl(driver, '[role="dialog"] select[name="employeeId"]', youssef);
  await setControl(driver, '[role="dialog"] select[name="contractType"]', 'CDD');
  await setControl(driver, '[role="dialog"] input[name="startDate"]', '2025-03-01');
  await setControl(driver, '[role="dialog"] input[name="endDate"]', '2025-08-31');
  await setControl(driver, '[role="dialog"] input[name="baseSalary"]', '7250.5');
  await saveScreenshot(driver, `contracts-dialog-${language}`);
  assert.deepEqual(await accessibilityFindings(driver), [], 'the contract dialog');
  await driver.executeScript(
    `window.__savingSeen = false;
     const dialog = document.querySelector('[role="dialog"]');
     const look = () => {
       const button = dialog.querySelector('button[type="submit"]');
       const fieldset = dialog.querySelector('fieldset');
       if (button && button.textContent.includes(arguments[0]) && button.disabled && fieldset && fieldset.disabled) window.__savingSeen = true;
     };
     new MutationObserver(look).observe(dialog, { subtree: true, childList: true, attributes: true, characterData: true });`,
    t('common.saving'),
  );
  await clickNamed(driver, t('common.create'), '[role="dialog"] button[type="submit"]');
  await waitForText(driver, t('contracts.createdSuccess'));
  assert.equal(await driver.executeScript('return window.__savingSeen;'), true);
  await waitForRows(driver, [ref(5), ref(4), ref(3), ref(2), ref(1)]);
  assert.equal(sql(folders, `SELECT contract_type || '|' || base_salary || '|' || status FROM contracts WHERE reference = '${ref(5)}'`), 'CDD|7250.5|active');

  // Editing an expired contract; its status goes back unchanged.
  await driver.executeScript(
    `const row = Array.from(document.querySelectorAll('main table tbody tr')).find((r) => r.cells[0].innerText.trim() === arguments[0]);
     Array.from(row.querySelectorAll('button')).find((b) => b.textContent.trim() === arguments[1]).click();`,
    ref(2),
    t('common.edit'),
  );
  await waitForText(driver, t('contracts.editTitle'));
  assert.equal(await controlValue(driver, '[role="dialog"] select[name="status"]'), 'expired');
  assert.equal(await controlValue(driver, '[role="dialog"] input[name="endDate"]'), '2024-06-30');
  await setControl(driver, '[role="dialog"] textarea[name="notes"]', ' avenant ');
  await clickNamed(driver, t('common.save'), '[role="dialog"] button[type="submit"]');
  await waitForText(driver, t('contracts.updatedSuccess'));
  assert.equal(sql(folders, `SELECT status || '|' || notes FROM contracts WHERE reference = '${ref(2)}'`), 'expired|avenant');

  // Archiving asks first, naming the employee and the isolated reference.
  await clickNamed(driver, t('ux.rowActions', { name: ref(1) }));
  await eventually(async () => (await driver.findElements(By.css('[role="menuitem"]'))).length > 0, { what: 'the row menu' });
  await clickNamed(driver, t('common.archive'), '[role="menuitem"]');
  await waitForText(driver, t('contracts.confirmArchiveTitle'));
  const question = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[role="dialog"]')).map((d) => d.textContent).join(' ');`,
  );
  assert.ok(question.includes(`${t('contracts.confirmArchiveMessage')} · Sara Alaoui · \u2066${ref(1)}\u2069`), question);
  await saveScreenshot(driver, `contracts-archive-question-${language}`);
  await clickNamed(driver, t('common.archive'), '[role="dialog"] button');
  await waitForText(driver, t('contracts.archivedSuccess'));
  assert.equal(sql(folders, `SELECT status FROM contracts WHERE reference = '${ref(1)}'`), 'archived');

  // The profile's contracts tab: every status, newest first, and a dialog that keeps its values.
  await openFromSidebar(driver, t('navigation.employees'));
  await eventually(async () => (await driver.findElements(By.css(`main a[href="/employees/${seeded.sara}"]`))).length > 0, {
    what: 'the link to the profile',
  });
  await (await driver.findElement(By.css(`main a[href="/employees/${seeded.sara}"]`))).click();
  await waitForText(driver, t('employees.tabProfessional'));
  const tabs = await driver.executeScript(
    `return Array.from(document.querySelectorAll('main button[aria-pressed]')).map((b) => b.textContent.trim());`,
  );
  assert.equal(tabs.indexOf(t('employees.tabContracts')), tabs.indexOf(t('employees.tabProfessional')) + 1);
  await clickNamed(driver, t('employees.tabContracts'), 'main button');
  await waitForRows(driver, [ref(4), ref(3), ref(2), ref(1)]);
  const tab = await bodyText(driver);
  for (const label of [t('status.archived'), t('suite.expired'), t('status.terminated'), t('contracts.indeterminate'), 'MAD']) {
    assert.ok(tab.includes(label), `the tab shows ${label}`);
  }
  await saveScreenshot(driver, `contracts-tab-${language}`);
  assert.deepEqual(await accessibilityFindings(driver), [], 'the contracts tab');
  await clickNamed(driver, t('contracts.newContract'));
  await waitForText(driver, t('contracts.createTitle'));
  await setControl(driver, '[role="dialog"] select[name="contractType"]', 'ANAPEC');
  await setControl(driver, '[role="dialog"] input[name="startDate"]', '2025-05-01');
  await clickNamed(driver, t('common.cancel'), '[role="dialog"] button');
  await waitForText(driver, t('suite.dirtyBody'));
  await clickNamed(driver, t('suite.leave'), '[role="dialog"] button');
  await eventually(async () => (await dialogCount(driver)) === 0, { what: 'the closed dialog' });
  await clickNamed(driver, t('contracts.newContract'));
  await eventually(async () => (await controlValue(driver, '[role="dialog"] input[name="startDate"]')) === '2025-05-01', {
    what: 'the kept start date',
  });
  assert.equal(await controlValue(driver, '[role="dialog"] select[name="contractType"]'), 'ANAPEC');
  await saveScreenshot(driver, `contracts-tab-dialog-${language}`);
  await clickNamed(driver, t('common.create'), '[role="dialog"] button[type="submit"]');
  await waitForText(driver, t('contracts.createdSuccess'));
  await waitForRows(driver, [ref(6), ref(4), ref(3), ref(2), ref(1)]);
}

// A user without the salary grant sees no amount and no amount input; an edit keeps the amount.
async function clerkFlow(driver, language, folders, seeded) {
  const t = (key, values) => text(language, key, values);
  const ref = (n) => `CTR-${seeded.year}-0000${n}`;
  await openFromSidebar(driver, t('navigation.contracts'));
  await waitForText(driver, t('contracts.pageSubtitle'));
  await waitForRows(driver, [ref(6), ref(5)]);
  await setControl(driver, 'main select[name="status"]', '');
  await waitForRows(driver, [ref(6), ref(5), ref(4), ref(3), ref(2), ref(1)]);
  const headers = await driver.executeScript(`return Array.from(document.querySelectorAll('main th')).map((th) => th.textContent);`);
  assert.ok(!headers.includes(t('contracts.salary')));
  assert.ok(!(await bodyText(driver)).includes('MAD'));
  await driver.executeScript(
    `const row = Array.from(document.querySelectorAll('main table tbody tr')).find((r) => r.cells[0].innerText.trim() === arguments[0]);
     Array.from(row.querySelectorAll('button')).find((b) => b.textContent.trim() === arguments[1]).click();`,
    ref(1),
    t('common.edit'),
  );
  await waitForText(driver, t('contracts.editTitle'));
  assert.equal((await driver.findElements(By.css('[role="dialog"] input[name="baseSalary"]'))).length, 0);
  await saveScreenshot(driver, `contracts-no-salary-${language}`);
  await setControl(driver, '[role="dialog"] select[name="status"]', 'active');
  await clickNamed(driver, t('common.save'), '[role="dialog"] button[type="submit"]');
  await waitForText(driver, t('contracts.updatedSuccess'));
  assert.equal(sql(folders, `SELECT status || '|' || base_salary FROM contracts WHERE reference = '${ref(1)}'`), 'active|9000.0');
}

for (const language of ['fr', 'ar']) {
  test(`contracts in ${language === 'fr' ? 'French' : 'Arabic'}: page, dialog, archive, profile tab, no salary without the grant`, async () => {
    const folders = freshFolders();
    try {
      const { seeded } = await setUpInstallation(folders, seed);
      await withApp(folders, async (driver) => {
        if (language === 'ar') await setPreferences(driver, JSON.stringify({ state: { language: 'ar' }, version: 0 }));
        await signIn(driver, ADMIN.username, ADMIN.password, language);
        await waitForLayout(driver);
        await contractsFlow(driver, language, folders, seeded);
        await signOutIn(driver, language);
        await signIn(driver, CLERK.username, CLERK.password, language);
        await waitForLayout(driver);
        await clerkFlow(driver, language, folders, seeded);
      });
    } finally {
      removeFolders(folders);
    }
  });
}
