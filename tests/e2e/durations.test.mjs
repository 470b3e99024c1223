// An Arabic duration as it is drawn: on the day board and on the monthly timesheet, the hours
// stand at the right, then their unit, the minutes, and the minutes' unit at the left ("7 س 40 د"
// read right to left), never swapped by a left-to-right isolate. A count of days beside them reads
// the same way: the number at the right of its unit ("1 يوم"), on the timesheet's totals and on the
// profile's attendance tab.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN,
  clickNamed,
  expectOk,
  saveScreenshot,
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

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

// One employee who worked 08:50 to 17:30 today: 7 h 40 once the hour of break is taken.
async function seedDay(ipc) {
  const login = await expectOk(
    await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false }),
    'login',
  );
  const userId = login.user.id;
  const employee = await expectOk(
    await ipc.send('create_employee', { userId, input: { firstName: 'Amal', lastName: 'Bennani', hireDate: '2025-01-02' } }),
    'employee',
  );
  for (const [type, time] of [['CHECK_IN', '08:50'], ['CHECK_OUT', '17:30']]) {
    await expectOk(
      await ipc.send('record_attendance_event', {
        userId,
        payload: { employee_id: employee.id, event_type: type, date_key: todayKey(), time_key: time },
      }),
      'punch',
    );
  }
  return employee.id;
}

// A script's opening that finds the first element inside the scope arguments[0] holding the text
// arguments[1] alone, and gives `box(start, end)`: the drawn left and right of that span of it.
const FIND_DRAWN_TEXT = `
  const scope = document.querySelector(arguments[0]);
  const drawn = scope && Array.from(scope.querySelectorAll('*')).find(
    (element) => element.childNodes.length === 1 && element.firstChild.nodeType === Node.TEXT_NODE && element.textContent === arguments[1],
  );
  if (!drawn) return null;
  const node = drawn.firstChild;
  const value = node.textContent;
  const box = (start, end) => {
    const range = document.createRange();
    range.setStart(node, start);
    range.setEnd(node, end);
    const rect = range.getBoundingClientRect();
    return { left: rect.left, right: rect.right };
  };`;

// The drawn boxes of the four parts of the first duration reading `wanted` inside `scope` (an
// element holding that text alone).
const MEASURE = `${FIND_DRAWN_TEXT}
  const hoursEnd = value.indexOf(' ');
  const minutesStart = value.indexOf(' ', hoursEnd + 1) + 1;
  const unitStart = value.lastIndexOf(' ') + 1;
  return {
    hours: box(0, hoursEnd),
    hourUnit: box(hoursEnd + 1, hoursEnd + 2),
    minutes: box(minutesStart, minutesStart + 2),
    minuteUnit: box(unitStart, unitStart + 1),
  };`;

async function expectDrawnRightToLeft(driver, scope, wanted, where) {
  const parts = await eventually(async () => driver.executeScript(MEASURE, scope, wanted), { what: `${wanted} on ${where}` });
  const order = ['hours', 'hourUnit', 'minutes', 'minuteUnit'];
  for (let index = 1; index < order.length; index += 1) {
    const right = parts[order[index - 1]];
    const left = parts[order[index]];
    assert.ok(
      left.right <= right.left + 1,
      `${where}: ${order[index]} (${left.left}–${left.right}) is drawn left of ${order[index - 1]} (${right.left}–${right.right})`,
    );
  }
}

// The drawn boxes of the number and of the unit of the first count reading `wanted` inside `scope`
// (an element holding that text alone).
const MEASURE_COUNT = `${FIND_DRAWN_TEXT}
  return { number: box(0, value.indexOf(' ')), unit: box(value.lastIndexOf(' ') + 1, value.length) };`;

async function expectCountRightToLeft(driver, scope, wanted, where) {
  const parts = await eventually(async () => driver.executeScript(MEASURE_COUNT, scope, wanted), { what: `${wanted} on ${where}` });
  assert.ok(
    parts.unit.right <= parts.number.left + 1,
    `${where}: the unit (${parts.unit.left}–${parts.unit.right}) is not drawn left of the number (${parts.number.left}–${parts.number.right})`,
  );
}

test('Arabic durations and day counts read right to left on the day board, the monthly timesheet and the attendance tab', async () => {
  const folders = freshFolders();
  try {
    const { seeded: employeeId } = await setUpInstallation(folders, seedDay);
    await withApp(folders, async (driver) => {
      await setPreferences(driver, JSON.stringify({ state: { language: 'ar' }, version: 0 }));
      await signIn(driver, ADMIN.username, ADMIN.password, 'ar');
      await waitForLayout(driver);
      const t = (key) => text('ar', key);

      const title = t('navigation.attendance');
      const link = await eventually(async () => (await driver.findElements(By.css(`#primary-navigation a[title="${title}"]`)))[0], {
        what: 'the attendance link',
      });
      await link.click();
      await waitForText(driver, t('attendance.title'));
      await expectDrawnRightToLeft(driver, 'table', '7 س 40 د', 'the day board');
      await saveScreenshot(driver, 'durations-day-board-ar');

      await clickNamed(driver, t('attendance.timesheetLink'));
      await waitForText(driver, t('attendance.timesheetTitle'));
      await expectDrawnRightToLeft(driver, 'table', '7 س 40 د', 'the timesheet');
      await expectCountRightToLeft(driver, 'main', `1 ${t('polish.dayUnit')}`, "the timesheet's present days");
      await saveScreenshot(driver, 'durations-timesheet-ar');

      await driver.executeScript(
        `window.history.pushState({}, '', arguments[0]); window.dispatchEvent(new PopStateEvent('popstate'));`,
        `/employees/${employeeId}`,
      );
      await clickNamed(driver, t('employees.tabAttendance'));
      await expectDrawnRightToLeft(driver, 'main', '7 س 40 د', 'the attendance tab');
      await expectCountRightToLeft(driver, 'main', `1 ${t('polish.dayUnit')}`, "the attendance tab's days of presence");
      await saveScreenshot(driver, 'durations-attendance-tab-ar');
    });
  } finally {
    removeFolders(folders);
  }
});
