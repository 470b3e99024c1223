// The leave page as a person meets it, in French and in Arabic, reached by its addresses: the
// three tabs, a leave type created with a padded code and refused when its code is taken, a
// request refused for a Sunday and for an end before its start, the status filter of the
// address, the detail opened by the address, the question before a changed form is dropped,
// and a reader without the types grant who sees two tabs and the refusal on the types address.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { APP_ORIGIN, freshFolders, removeFolders, eventually, leftoverProcesses, sql } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickNamed,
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
import { accessibilityFindings } from './accessibility_check.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const READER = { fullName: 'Karim Tazi', username: 'karim.conges', password: 'lecture-des-conges' };

// One employee with two requests (one of them rejected afterwards), and a reader of leave.
async function seed(ipc) {
  const login = await expectOk(
    await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }),
    'login',
  );
  const userId = login.user.id;
  const employee = await expectOk(
    await ipc.send('create_employee', { userId, input: { firstName: 'Sara', lastName: 'Alaoui' } }),
    'employee',
  );
  const types = await expectOk(await ipc.send('list_leave_types', { userId }), 'types');
  const annual = types.find((type) => type.code === 'ANNUAL');
  const request = async (startDate, endDate) =>
    expectOk(
      await ipc.send('create_leave_request', {
        userId,
        input: { employeeId: employee.id, leaveTypeId: annual.id, startDate, endDate, startPeriod: 'FULL', endPeriod: 'FULL' },
      }),
      'request',
    );
  const pending = await request('2025-06-16', '2025-06-17');
  const rejected = await request('2025-07-07', '2025-07-08');
  const roleId = await expectOk(
    await ipc.send('mutate_role', {
      input: { operation: 'create', name: 'Lecture des congés', description: '', permissions: ['leave.read', 'employees.view'] },
    }),
    'role',
  );
  await expectOk(await ipc.send('create_user', { input: { ...READER, roleId } }), 'user');
  return { employee: employee.id, annual: annual.id, pending, rejected };
}

const rowCount = (driver) => driver.executeScript(`return document.querySelectorAll('main table tbody tr').length;`);

async function waitForRowCount(driver, expected) {
  await eventually(async () => (await rowCount(driver)) === expected, { what: `${expected} request rows`, timeoutMs: 20_000 });
}

const dialogCount = (driver) => driver.executeScript(`return document.querySelectorAll('[role="dialog"]').length;`);

function tabLabels(driver, label) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('nav[aria-label="' + arguments[0] + '"] a')).map((a) => a.textContent.trim());`,
    label,
  );
}

async function waitForOptions(driver, name, count) {
  await eventually(
    async () =>
      driver.executeScript(
        `const select = document.querySelector('[role="dialog"] select[name="' + arguments[0] + '"]');
         return !!select && !select.disabled && select.options.length >= arguments[1];`,
        name,
        count,
      ),
    { what: `the ${name} options`, timeoutMs: 20_000 },
  );
}

async function submitDialog(driver, language) {
  await clickNamed(driver, text(language, 'leave.save'));
}

async function leaveFlow(driver, language, folders, seeded, code) {
  const t = (key, values) => text(language, key, values);

  // The types tab by its address: a padded code is stored trimmed and in upper case.
  await driver.get(`${APP_ORIGIN}/leaves/types`);
  await waitForText(driver, t('leave.newType'));
  assert.deepEqual(await tabLabels(driver, t('leave.title')), [t('leave.requests'), t('leave.balances'), t('leave.types')]);
  await waitForText(driver, `ANNUAL · ${t('leave.active')}`);
  assert.deepEqual(await accessibilityFindings(driver), [], 'the types tab');
  await clickNamed(driver, t('leave.newType'));
  await waitForText(driver, t('leave.fields.nameAr'));
  await setControl(driver, '[role="dialog"] input[name="code"]', ` ${code} `);
  await setControl(driver, '[role="dialog"] input[name="nameFr"]', 'Congé payé');
  await setControl(driver, '[role="dialog"] input[name="nameAr"]', 'عطلة مدفوعة');
  assert.deepEqual(await accessibilityFindings(driver), [], 'the type form');
  await saveScreenshot(driver, `leave-type-form-${language}`);
  await submitDialog(driver, language);
  await waitForText(driver, `${code.toUpperCase()} · ${t('leave.active')}`);
  assert.equal(await dialogCount(driver), 0);
  await saveScreenshot(driver, `leave-types-${language}`);

  // The same code again is refused with the duplicate message; leaving the changed form asks.
  await clickNamed(driver, t('leave.newType'));
  await waitForText(driver, t('leave.fields.nameAr'));
  await setControl(driver, '[role="dialog"] input[name="code"]', code);
  await setControl(driver, '[role="dialog"] input[name="nameFr"]', 'Doublon');
  await setControl(driver, '[role="dialog"] input[name="nameAr"]', 'مكرر');
  await submitDialog(driver, language);
  await waitForText(driver, t('leave.errors.duplicate'));
  await saveScreenshot(driver, `leave-type-duplicate-${language}`);
  await clickNamed(driver, t('leave.close'), '[role="dialog"] button');
  await waitForText(driver, t('suite.dirtyTitle'));
  assert.ok((await bodyText(driver)).includes(t('suite.dirtyBody')));
  await saveScreenshot(driver, `leave-type-unsaved-${language}`);
  await clickNamed(driver, t('suite.continueEditing'));
  assert.equal(await driver.executeScript(`return document.querySelector('[role="dialog"] input[name="nameFr"]').value;`), 'Doublon');
  await clickNamed(driver, t('leave.close'), '[role="dialog"] button');
  await clickNamed(driver, t('suite.leave'));
  await eventually(async () => (await dialogCount(driver)) === 0, { what: 'the closed type form' });

  // The requests: "?status=PENDING" filters, "?status=APPROVED" does not.
  const pending = Number(sql(folders, "SELECT COUNT(*) FROM leave_requests WHERE status = 'PENDING';"));
  const all = Number(sql(folders, 'SELECT COUNT(*) FROM leave_requests;'));
  assert.ok(pending < all);
  await driver.get(`${APP_ORIGIN}/leaves?status=PENDING`);
  await waitForRowCount(driver, pending);
  assert.equal(await driver.executeScript(`return document.querySelector('main table tbody tr').innerText.includes(arguments[0]);`, t('leave.status.PENDING')), true);
  await driver.get(`${APP_ORIGIN}/leaves?status=APPROVED`);
  await waitForRowCount(driver, all);
  assert.ok((await bodyText(driver)).includes(t('leave.status.REJECTED')));
  assert.deepEqual(await accessibilityFindings(driver), [], 'the requests list');
  await saveScreenshot(driver, `leave-requests-${language}`);

  // A new request: a Sunday has no working time; an end before the start marks the end field.
  await clickNamed(driver, t('leave.newRequest'));
  await waitForOptions(driver, 'employeeId', 2);
  await waitForOptions(driver, 'leaveTypeId', 4);
  await setControl(driver, '[role="dialog"] select[name="employeeId"]', seeded.employee);
  await setControl(driver, '[role="dialog"] select[name="leaveTypeId"]', seeded.annual);
  await setControl(driver, '[role="dialog"] input[name="startDate"]', '2025-06-22');
  await setControl(driver, '[role="dialog"] input[name="endDate"]', '2025-06-22');
  await submitDialog(driver, language);
  await waitForText(driver, t('leave.errors.noWorkingTime'));
  await saveScreenshot(driver, `leave-request-sunday-${language}`);
  await setControl(driver, '[role="dialog"] input[name="endDate"]', '2025-06-20');
  await submitDialog(driver, language);
  await waitForText(driver, t('leave.errors.validation'));
  assert.equal(
    await driver.executeScript(`return document.querySelector('[role="dialog"] input[name="endDate"]').getAttribute('aria-invalid');`),
    'true',
  );
  assert.equal(Number(sql(folders, 'SELECT COUNT(*) FROM leave_requests;')), all, 'nothing was sent');
  assert.deepEqual(await accessibilityFindings(driver), [], 'the request form with its error');
  await saveScreenshot(driver, `leave-request-reversed-${language}`);
  await setControl(driver, '[role="dialog"] input[name="endDate"]', '2025-06-23');
  await setControl(driver, '[role="dialog"] input[name="startDate"]', '2025-06-23');
  await submitDialog(driver, language);
  await eventually(async () => (await dialogCount(driver)) === 0, { what: 'the closed request form' });
  await waitForRowCount(driver, all + 1);

  // "?requestId=" opens the detail: its facts and an empty history.
  await driver.get(`${APP_ORIGIN}/leaves?requestId=${seeded.pending}`);
  await waitForText(driver, t('leave.empty.history'));
  const detail = await driver.executeScript(`return document.querySelector('[role="dialog"]').innerText;`);
  assert.ok(detail.includes(t('leave.requestDetail')));
  assert.ok(detail.includes('ANNUAL'));
  assert.ok(detail.includes(t('leave.period.FULL')));
  assert.deepEqual(await accessibilityFindings(driver), [], 'the request detail');
  await saveScreenshot(driver, `leave-request-detail-${language}`);
}

test('the leave page in French and Arabic, and a reader without the types grant', async () => {
  const folders = freshFolders();
  try {
    const { seeded } = await setUpInstallation(folders, seed);
    sql(folders, `UPDATE leave_requests SET status = 'REJECTED' WHERE id = '${seeded.rejected}';`);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await leaveFlow(driver, 'fr', folders, seeded, 'cp');
      await setPreferences(driver, JSON.stringify({ state: { theme: 'light', language: 'ar' }, version: 0 }));
      await eventually(async () => (await driver.executeScript('return document.documentElement.dir;')) === 'rtl', {
        what: 'the Arabic page',
      });
      await leaveFlow(driver, 'ar', folders, seeded, 'cg');
      await setPreferences(driver, JSON.stringify({ state: { theme: 'light', language: 'fr' }, version: 0 }));
      await waitForLayout(driver);

      // The reader: two tabs, and the refusal in place of the types.
      await clickNamed(driver, text('fr', 'topbar.profile'));
      await clickNamed(driver, text('fr', 'topbar.logout'));
      await signIn(driver, READER.username, READER.password);
      await waitForLayout(driver);
      await driver.get(`${APP_ORIGIN}/leaves/types`);
      await waitForText(driver, 'Vous n’avez pas la permission d’effectuer cette opération.');
      assert.deepEqual(await tabLabels(driver, 'Congés & droits'), ['Demandes de congé', 'Soldes / Droits']);
      assert.ok(!(await bodyText(driver)).includes(text('fr', 'leave.newType')));
      await saveScreenshot(driver, 'leave-types-denied-fr');
    });
  } finally {
    removeFolders(folders);
  }
});
