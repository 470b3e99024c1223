// Screens that must fit the windows people use, in French and in Arabic: at the minimum window
// (1100×650) the expanded sidebar shows every entry of the administrator without scrolling; at
// 1366×768 the employee list's department filter shows its whole text, the profile's tabs stay on
// one row and the timesheet's "Ajuster manuellement" stays on one line.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN, PREFERENCES, bodyText, clickNamed, expectOk, openFromSidebar, saveScreenshot, setUpInstallation, signIn, text,
  todayKey, waitForLayout, waitForText, withApp,
} from './interface_support.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const LANGUAGES = ['fr', 'ar'];
const EMPLOYEE = { firstName: 'Amal', lastName: 'Bennani' };

// One department, one employee in it, and a day of punches for the timesheet's month, corrected
// by hand to a late half day (its row carries the lock badge and the longer status, as such a
// day does).
async function seed(ipc) {
  const login = await expectOk(await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }), 'login');
  const userId = login.user.id;
  const department = await expectOk(await ipc.send('create_department', { userId, input: { name: 'Finance' } }), 'department');
  const created = await expectOk(
    await ipc.send('create_employee', { userId, input: { ...EMPLOYEE, departmentId: department.id, hireDate: '2025-01-02' } }),
    'employee',
  );
  for (const [type, time] of [['CHECK_IN', '08:30'], ['CHECK_OUT', '17:45']]) {
    await expectOk(
      await ipc.send('record_attendance_event', {
        userId,
        payload: { employee_id: created.id, event_type: type, date_key: todayKey(), time_key: time },
      }),
      'punch',
    );
  }
  const [year, month] = todayKey().split('-').map(Number);
  const monthly = await expectOk(
    await ipc.send('get_employee_monthly_attendance', { userId, employeeId: created.id, year, month }),
    'timesheet',
  );
  const day = monthly.summaries.find((row) => row.date_key === todayKey());
  await expectOk(
    await ipc.send('update_attendance_summary', {
      userId,
      summaryId: day.id,
      workedMinutes: 240,
      lateMinutes: 95,
      overtimeMinutes: 0,
      absenceMinutes: 240,
      status: 'HALF_DAY',
      lockReason: 'Mission extérieure',
    }),
    'correction',
  );
}

async function resizeTo(driver, width, height) {
  await driver.manage().window().setRect({ width, height });
  await eventually(async () => {
    const size = await driver.executeScript('return [innerWidth, innerHeight];');
    return size[0] === width && size[1] === height;
  }, { what: `the window at ${width}×${height}` });
}

// Switches the interface language through the stored preferences and loads the page again.
async function useLanguage(driver, language) {
  await driver.executeScript('localStorage.setItem(arguments[0], arguments[1]);', PREFERENCES,
    JSON.stringify({ state: { theme: 'light', language }, version: 0 }));
  await driver.navigate().refresh();
  await waitForLayout(driver);
  await eventually(async () => (await driver.executeScript('return document.documentElement.lang;')) === language,
    { what: `the interface in ${language}` });
}

async function inWindow(body) {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders, seed);
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await body(driver);
    });
  } finally {
    removeFolders(folders);
  }
}

// The expanded sidebar: whether its list scrolls, the entries outside its box, and where the
// backup entry (the last one) stands against the window.
function sidebarState(driver, backupTitle) {
  return driver.executeScript(`
    const nav = document.querySelector('#primary-navigation');
    const box = nav.getBoundingClientRect();
    const links = Array.from(nav.querySelectorAll('a'));
    const backup = nav.querySelector('a[title="' + arguments[0] + '"]');
    const rect = backup && backup.getBoundingClientRect();
    return {
      expanded: document.querySelector('button[aria-controls="primary-navigation"]').getAttribute('aria-expanded') === 'true',
      links: links.length,
      scrollHeight: nav.scrollHeight,
      clientHeight: nav.clientHeight,
      outside: links.filter((link) => {
        const r = link.getBoundingClientRect();
        return r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5;
      }).map((link) => link.title),
      backupInWindow: !!rect && rect.top >= 0 && rect.bottom <= innerHeight + 0.5,
    };`, backupTitle);
}

test('the expanded sidebar shows every entry without scrolling at 1100×650', async () => {
  await inWindow(async (driver) => {
    await resizeTo(driver, 1100, 650);
    for (const language of LANGUAGES) {
      await useLanguage(driver, language);
      const backup = text(language, 'navigation.backup');
      const state = await eventually(async () => {
        const now = await sidebarState(driver, backup);
        return now.links === 14 ? now : null;
      }, { what: `the 14 entries of the administrator (${language})` });
      await saveScreenshot(driver, `layout-sidebar-1100x650-expanded-${language}`);
      assert.equal(state.expanded, true, 'the sidebar starts expanded');
      assert.ok(state.scrollHeight <= state.clientHeight,
        `the list does not scroll (${language}): ${state.scrollHeight} > ${state.clientHeight}`);
      assert.deepEqual(state.outside, [], `every entry inside the list (${language})`);
      assert.equal(state.backupInWindow, true, `"${backup}" inside the window (${language})`);
    }
  });
});

// The department filter: the width its chosen option's text needs against the room inside the
// select (its width less the paddings, which keep the space of the chevron).
function departmentFilter(driver) {
  return driver.executeScript(`
    const select = document.querySelector('#main-content select[name="departmentId"]');
    if (!select) return null;
    const style = getComputedStyle(select);
    const context = document.createElement('canvas').getContext('2d');
    context.font = style.font;
    const label = select.options[select.selectedIndex].text;
    return {
      label,
      needed: Math.ceil(context.measureText(label).width),
      room: select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
    };`);
}

// The profile's tab buttons: their labels and the top of each.
function profileTabs(driver) {
  return driver.executeScript(`
    return Array.from(document.querySelectorAll('#main-content button[aria-pressed]'))
      .map((button) => ({ label: button.textContent.trim(), top: button.offsetTop }));`);
}

// The lines a button's text takes: the distinct tops of its text's boxes.
function buttonLines(driver, label) {
  return driver.executeScript(`
    const button = Array.from(document.querySelectorAll('#main-content button'))
      .find((candidate) => candidate.textContent.trim() === arguments[0]);
    if (!button) return null;
    const range = document.createRange();
    range.selectNodeContents(button);
    const tops = new Set(Array.from(range.getClientRects()).filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top)));
    return { lines: tops.size, fitsWidth: button.scrollWidth <= button.clientWidth };`, label);
}

test('at 1366×768: the whole department filter text, the profile tabs on one row, "Ajuster manuellement" on one line', async () => {
  await inWindow(async (driver) => {
    await resizeTo(driver, 1366, 768);
    for (const language of LANGUAGES) {
      const t = (key) => text(language, key);
      await useLanguage(driver, language);

      await openFromSidebar(driver, t('navigation.employees'));
      await waitForText(driver, EMPLOYEE.lastName);
      const filter = await eventually(() => departmentFilter(driver), { what: 'the department filter' });
      assert.equal(filter.label, t('employees.allDepartments'));
      await saveScreenshot(driver, `layout-employees-1366x768-${language}`);
      assert.ok(filter.needed <= filter.room,
        `"${filter.label}" fits its select (${language}): needs ${filter.needed} px, has ${filter.room} px`);

      await clickNamed(driver, `${EMPLOYEE.firstName} ${EMPLOYEE.lastName}`, '#main-content a');
      await waitForText(driver, t('employees.backToList'));
      const tabs = await eventually(async () => {
        const found = await profileTabs(driver);
        return found.length === 9 ? found : null;
      }, { what: `the profile's nine tabs (${language})` });
      await saveScreenshot(driver, `layout-profile-1366x768-${language}`);
      assert.deepEqual(new Set(tabs.map((tab) => tab.top)).size, 1,
        `the tabs on one row (${language}): ${JSON.stringify(tabs)}`);

      await openFromSidebar(driver, t('navigation.attendance'));
      await waitForText(driver, t('attendance.title'));
      await clickNamed(driver, t('attendance.timesheetLink'));
      await waitForText(driver, t('attendance.timesheetTitle'));
      await eventually(async () => (await bodyText(driver)).includes(todayKey()), { what: 'the punched day' });
      const adjust = await eventually(() => buttonLines(driver, t('polish.adjust')), { what: 'the adjust button' });
      await saveScreenshot(driver, `layout-timesheet-1366x768-${language}`);
      assert.deepEqual(adjust, { lines: 1, fitsWidth: true }, `"${t('polish.adjust')}" on one line (${language})`);
    }
  });
});
