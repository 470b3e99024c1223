// The day board of attendance as a person meets it, in French and in Arabic: the counters and
// filters of a seeded day, day navigation, an impossible address day, the quick punch for several
// employees with its confirmation, for one employee at once, failures with their retry, and the
// punch from the employee profile's attendance tab.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickNamed,
  controlValue,
  expectOk,
  saveScreenshot,
  setControl,
  setPreferences,
  setUpInstallation,
  signIn,
  text,
  todayKey,
  waitForLayout,
  waitForText,
  withApp,
} from './interface_support.mjs';
import { By } from './interface_webdriver.mjs';
import { accessibilityFindings } from './accessibility_check.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const DAY = '2025-06-16';

// The employee names of the day table, in order.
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

// Moves inside the page's router, as a link would (the page reads its address on entry).
async function goTo(driver, address) {
  for (const step of ['/', address]) {
    await driver.executeScript(
      `window.history.pushState({}, '', arguments[0]); window.dispatchEvent(new PopStateEvent('popstate'));`,
      step,
    );
  }
}

// A counted text as the interface chooses it: the plural form of the language, else the bare key.
function counted(language, key, count) {
  const form = new Intl.PluralRules(language).select(count);
  try {
    return text(language, `${key}_${form}`, { count });
  } catch {
    return text(language, key, { count });
  }
}

// Counter card value by its title.
function counter(driver, title) {
  return driver.executeScript(
    `const card = Array.from(document.querySelectorAll('section')).find((s) => s.querySelector('h2')?.textContent === arguments[0]);
     return card ? card.querySelector('p').textContent : null;`,
    title,
  );
}

// One department, three employees and a late arrival on the seeded day.
async function seedDay(ipc) {
  const login = await expectOk(
    await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }),
    'login',
  );
  const userId = login.user.id;
  const department = await expectOk(await ipc.send('create_department', { userId, input: { name: 'Finance' } }), 'department');
  const ids = [];
  for (const [firstName, lastName, departmentId] of [
    ['Amal', 'Bennani', department.id],
    ['Badr', 'Chraibi', department.id],
    ['Chama', 'Daoudi', null],
  ]) {
    const created = await expectOk(
      await ipc.send('create_employee', { userId, input: { firstName, lastName, departmentId, hireDate: '2025-01-02' } }),
      'employee',
    );
    ids.push(created.id);
  }
  for (const [type, time] of [['CHECK_IN', '08:50'], ['CHECK_OUT', '17:30']]) {
    await expectOk(
      await ipc.send('record_attendance_event', {
        userId,
        payload: { employee_id: ids[0], event_type: type, date_key: DAY, time_key: time },
      }),
      'punch',
    );
  }
  return ids;
}

async function attendanceFlow(driver, language) {
  const t = (key, values) => text(language, key, values);
  const title = t('navigation.attendance');
  const link = await eventually(async () => (await driver.findElements(By.css(`#primary-navigation a[title="${title}"]`)))[0], {
    what: 'the attendance link',
  });
  await link.click();
  await waitForText(driver, t('attendance.title'));
  assert.equal(await controlValue(driver, 'input[type="date"]'), todayKey());
  await waitForText(driver, t('common.today'));

  // The seeded day: one late arrival among three.
  await goTo(driver, `/attendance?date=${DAY}`);
  await eventually(async () => (await controlValue(driver, 'input[type="date"]')) === DAY, { what: 'the address day' });
  await waitForRows(driver, ['Chama Daoudi', 'Amal Bennani', 'Badr Chraibi']);
  assert.equal(await counter(driver, t('attendance.kpiTotal')), '3');
  assert.equal(await counter(driver, t('attendance.kpiLate')), '1');
  assert.equal(await counter(driver, t('attendance.kpiAbsent')), '2');
  const body = await bodyText(driver);
  assert.ok(body.includes(`33% ${t('attendance.presenceRate')}`));
  assert.ok(body.includes(t('attendance.status.late')));
  assert.ok(body.includes('08:50'));
  await saveScreenshot(driver, `attendance-day-${language}`);
  assert.deepEqual(await accessibilityFindings(driver), [], 'the day board with rows');

  // Filters: status, then the search typed fast, then back to all.
  await setControl(driver, 'select[aria-label="' + t('attendance.allStatuses') + '"]', 'LATE');
  await waitForRows(driver, ['Amal Bennani']);
  await setControl(driver, 'select[aria-label="' + t('attendance.allStatuses') + '"]', '');
  const search = await driver.findElement(By.css('input[type="search"]'));
  await search.sendKeys('Chra');
  await waitForRows(driver, ['Badr Chraibi']);
  await saveScreenshot(driver, `attendance-search-${language}`);
  await setControl(driver, 'input[type="search"]', '');
  await waitForRows(driver, ['Chama Daoudi', 'Amal Bennani', 'Badr Chraibi']);

  // Day navigation.
  await clickNamed(driver, t('attendance.nextDay'));
  await eventually(async () => (await controlValue(driver, 'input[type="date"]')) === '2025-06-17', { what: 'the next day' });
  await clickNamed(driver, t('attendance.prevDay'));
  await eventually(async () => (await controlValue(driver, 'input[type="date"]')) === DAY, { what: 'the day before' });
  await waitForRows(driver, ['Chama Daoudi', 'Amal Bennani', 'Badr Chraibi']);

  // An impossible address day gives today.
  await goTo(driver, '/attendance?date=2024-02-30');
  await eventually(async () => (await controlValue(driver, 'input[type="date"]')) === todayKey(), { what: 'today' });
  await goTo(driver, `/attendance?date=${DAY}`);
  await waitForRows(driver, ['Chama Daoudi', 'Amal Bennani', 'Badr Chraibi']);

  // Quick punch for two of three, after the confirmation.
  await clickNamed(driver, t('attendance.punchBtn'), 'header button');
  await waitForText(driver, t('attendance.manualPunchTitle'));
  await eventually(async () => (await bodyText(driver)).includes('Chama Daoudi') && !(await bodyText(driver)).includes(t('common.loading')), {
    what: 'the dialog employees',
  });
  await clickNamed(driver, t('targeted.punch.all'), '[role="dialog"] button');
  await driver.executeScript(
    `const label = Array.from(document.querySelectorAll('[role="dialog"] label')).find((l) => l.textContent.includes('Chama Daoudi'));
     label.querySelector('input').click();`,
  );
  await eventually(async () => (await driver.findElement(By.css('[data-testid="punch-excluded"]')).getText()) === '1', {
    what: 'one excluded',
  });
  assert.ok((await bodyText(driver)).includes(t('workflow.excluded')));
  await setControl(driver, '[role="dialog"] input[type="time"]', '09:00');
  await saveScreenshot(driver, `attendance-punch-dialog-${language}`);
  assert.deepEqual(await accessibilityFindings(driver), [], 'the punch dialog');
  await clickNamed(driver, counted(language, 'targeted.punch.save', 2), '[role="dialog"] button');
  await waitForText(driver, t('targeted.punch.confirmTitle'));
  await saveScreenshot(driver, `attendance-punch-confirm-${language}`);
  await clickNamed(driver, t('common.confirm'), '[role="dialog"] button');
  await waitForText(driver, counted(language, 'targeted.punch.saved', 2));
  await clickNamed(driver, t('common.close'), '[role="dialog"] button');
  await eventually(async () => (await counter(driver, t('attendance.kpiAbsent'))) === '1', { what: 'the reloaded day' });

  // One employee from the row: saved at once, no confirmation.
  await clickNamed(driver, `${t('attendance.quickPunch')} · Chama Daoudi`);
  await waitForText(driver, t('attendance.manualPunchTitle'));
  await eventually(async () => (await bodyText(driver)).includes(counted(language, 'targeted.punch.save', 1)), { what: 'one selected' });
  await clickNamed(driver, counted(language, 'targeted.punch.save', 1), '[role="dialog"] button');
  await waitForText(driver, counted(language, 'targeted.punch.saved', 1));
  assert.ok(!(await bodyText(driver)).includes(t('targeted.punch.confirmTitle')));

  // A local time skipped by the clock change fails for everyone; only the failures are offered again.
  await clickNamed(driver, t('targeted.punch.selectAll'), '[role="dialog"] button');
  await setControl(driver, '[role="dialog"] input[type="date"]', '2025-04-06');
  await setControl(driver, '[role="dialog"] input[type="time"]', '02:30');
  await clickNamed(driver, counted(language, 'targeted.punch.save', 3), '[role="dialog"] button');
  await clickNamed(driver, t('common.confirm'), '[role="dialog"] button');
  await waitForText(driver, t('workflow.retryFailed'));
  assert.ok((await bodyText(driver)).includes(counted(language, 'targeted.punch.failed', 3)));
  await saveScreenshot(driver, `attendance-punch-failures-${language}`);
  await clickNamed(driver, t('workflow.retryFailed'), '[role="dialog"] button');
  await waitForText(driver, t('targeted.punch.confirmTitle'));
  await clickNamed(driver, t('common.cancel'), '[role="dialog"] button');
  await clickNamed(driver, t('common.close'), '[role="dialog"] button');

  // The profile's attendance tab punches for its employee.
  await clickNamed(driver, 'Amal Bennani', 'table a');
  await eventually(async () => {
    try {
      await clickNamed(driver, t('employees.tabAttendance'), 'button[aria-pressed]');
      return true;
    } catch {
      return false;
    }
  }, { timeoutMs: 20_000, what: 'the attendance tab' });
  await waitForText(driver, t('attendance.recordPunchForEmployee'));
  await clickNamed(driver, t('attendance.recordPunchForEmployee'));
  await waitForText(driver, t('attendance.manualPunchTitle'));
  await eventually(async () => (await bodyText(driver)).includes(counted(language, 'targeted.punch.save', 1)), {
    what: 'the profile employee preselected',
  });
  await saveScreenshot(driver, `attendance-profile-tab-${language}`);
  await clickNamed(driver, t('common.close'), '[role="dialog"] button');
  assert.deepEqual(await accessibilityFindings(driver), [], 'the profile attendance tab');
}

for (const language of ['fr', 'ar']) {
  test(`attendance day board in ${language === 'fr' ? 'French' : 'Arabic'}: counters, filters, days, quick punch, profile tab`, async () => {
    const folders = freshFolders();
    try {
      await setUpInstallation(folders, seedDay);
      await withApp(folders, async (driver) => {
        if (language === 'ar') await setPreferences(driver, JSON.stringify({ state: { language: 'ar' }, version: 0 }));
        await signIn(driver, ADMIN.username, ADMIN.password, language);
        await waitForLayout(driver);
        await attendanceFlow(driver, language);
      });
    } finally {
      removeFolders(folders);
    }
  });
}
