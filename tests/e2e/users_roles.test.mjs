// The users and roles screens in the real window: the users list with create, edit, reset and
// deactivate and their notices, the forced password change after a reset, and the roles page
// with its permission grid, the protected Administrator role and the sidebar following one's role.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN, SIGN_IN_TITLE, bodyText, clickNamed, expectOk, openFromSidebar, saveScreenshot, setUpInstallation, signIn,
  signOut, typeInto, waitForLayout, waitForText, withApp,
} from './interface_support.mjs';
import { By } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

function sidebarLinks(driver) {
  return driver.executeScript(`return Array.from(document.querySelectorAll('#primary-navigation a')).map((a) => a.title);`);
}

// The inputs of the topmost dialog, in page order (text, password and checkbox fields alike).
async function dialogInputs(driver) {
  return eventually(async () => {
    const dialogs = await driver.findElements(By.css('[role="dialog"]'));
    if (dialogs.length === 0) return null;
    const inputs = await dialogs[dialogs.length - 1].findElements(By.css('input, select'));
    return inputs.length > 0 ? inputs : null;
  }, { what: 'a dialog with fields' });
}

async function fill(element, text) {
  await element.clear();
  await element.sendKeys(text);
}

// Clicks, inside the table row that shows `rowText`, the button whose text or label is `name`.
async function clickInRow(driver, rowText, name) {
  const clicked = await driver.executeScript(
    `const [rowText, name] = arguments;
     const row = Array.from(document.querySelectorAll('tr')).find((tr) => tr.textContent.includes(rowText));
     if (!row) return false;
     const button = Array.from(row.querySelectorAll('button')).find((b) =>
       (b.getAttribute('aria-label') || b.textContent || '').trim() === name);
     if (!button) return false;
     button.click();
     return true;`,
    rowText,
    name,
  );
  if (!clicked) throw new Error(`No "${name}" in the row of ${rowText}`);
}

function rowText(driver, text) {
  return driver.executeScript(
    `const row = Array.from(document.querySelectorAll('tr')).find((tr) => tr.textContent.includes(arguments[0]));
     return row ? row.innerText : null;`,
    text,
  );
}

test('users: create, edit, reset with the forced change walked through, then deactivate, each with its notice', async () => {
  const folders = freshFolders();
  const clerk = { fullName: 'Nadia Berrada', username: 'nadia.b', password: 'premier-mot-de-passe' };
  const temporary = 'temporaire-2026';
  const chosen = 'nouveau-secret-nadia';
  try {
    await setUpInstallation(folders, async (ipc) =>
      expectOk(
        await ipc.send('mutate_role', {
          input: { operation: 'create', name: 'Consultation du personnel', description: '', permissions: ['employees.view'] },
        }),
        'role',
      ));
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await openFromSidebar(driver, 'Utilisateurs');
      await waitForText(driver, '@admin');

      // Create: the form's own checks first, then the saved notice and the new row.
      await clickNamed(driver, 'Nouvel utilisateur');
      await waitForText(driver, 'Créer un utilisateur');
      let inputs = await dialogInputs(driver);
      await fill(inputs[0], clerk.fullName);
      await fill(inputs[1], clerk.username);
      await fill(inputs[2], 'court');
      await clickNamed(driver, 'Enregistrer');
      await waitForText(driver, 'Le mot de passe doit');
      await fill(inputs[2], clerk.password);
      await (await driver.findElement(By.xpath('//*[@role="dialog"]//select/option[normalize-space()="Consultation du personnel"]'))).click();
      await clickNamed(driver, 'Enregistrer');
      await waitForText(driver, 'Utilisateur enregistré avec succès.');
      await eventually(async () => (await rowText(driver, '@nadia.b'))?.includes('Consultation du personnel'), {
        what: 'the new row with its role',
      });
      assert.match(await rowText(driver, '@nadia.b'), /Actif/);
      await saveScreenshot(driver, 'users-list-created');

      // Edit: the new name shows in the list with the notice.
      await clickInRow(driver, '@nadia.b', 'Modifier');
      await waitForText(driver, "Modifier l'utilisateur");
      inputs = await dialogInputs(driver);
      assert.equal(await inputs[0].getAttribute('value'), clerk.fullName);
      await fill(inputs[0], 'Nadia Berrada El Fassi');
      await clickNamed(driver, 'Enregistrer');
      await eventually(async () => (await rowText(driver, '@nadia.b'))?.includes('Nadia Berrada El Fassi'), {
        what: 'the edited name in the list',
      });
      await waitForText(driver, 'Utilisateur enregistré avec succès.');
      clerk.fullName = 'Nadia Berrada El Fassi';

      // Reset: the row menu, the dialog's checks, the confirmation, then the notice.
      await clickInRow(driver, '@nadia.b', `Actions — ${clerk.fullName}`);
      await clickNamed(driver, 'Réinitialiser le mot de passe', '[role="menuitem"]');
      await waitForText(driver, '· @nadia.b');
      inputs = await dialogInputs(driver);
      await fill(inputs[0], temporary);
      await fill(inputs[1], 'autre-chose-1234');
      await clickNamed(driver, 'Enregistrer');
      await waitForText(driver, 'Les mots de passe ne correspondent pas.');
      await fill(inputs[1], temporary);
      await clickNamed(driver, 'Enregistrer');
      await waitForText(driver, `${clerk.fullName} — Choisissez un nouveau mot de passe`);
      await clickNamed(driver, 'Confirmer');
      await waitForText(driver, 'Mot de passe réinitialisé.');

      // The user signs in with the temporary password and must change it first.
      await signOut(driver);
      await signIn(driver, clerk.username, temporary);
      await waitForText(driver, 'Changement de mot de passe obligatoire', 30_000);
      assert.equal((await driver.findElements(By.css('nav#primary-navigation'))).length, 0, 'no application before the change');
      await saveScreenshot(driver, 'forced-password-change');
      await typeInto(driver, 'forced-new-password', chosen);
      await typeInto(driver, 'forced-confirm', 'pas-le-meme-mot');
      await clickNamed(driver, 'Enregistrer et se reconnecter');
      await waitForText(driver, 'Les mots de passe ne correspondent pas.');
      await typeInto(driver, 'forced-new-password', temporary);
      await typeInto(driver, 'forced-confirm', temporary);
      await clickNamed(driver, 'Enregistrer et se reconnecter');
      await waitForText(driver, 'Choisissez un mot de passe différent du mot de passe temporaire.');
      await typeInto(driver, 'forced-new-password', chosen);
      await typeInto(driver, 'forced-confirm', chosen);
      await clickNamed(driver, 'Enregistrer et se reconnecter');
      await waitForText(driver, SIGN_IN_TITLE, 30_000);

      // The temporary password no longer works; the chosen one opens the application.
      await signIn(driver, clerk.username, temporary);
      await waitForText(driver, "Nom d'utilisateur ou mot de passe incorrect.");
      await signIn(driver, clerk.username, chosen);
      await waitForLayout(driver);
      await eventually(async () => (await sidebarLinks(driver)).includes('Employés'), { what: 'the clerk sidebar' });
      assert.equal((await sidebarLinks(driver)).includes('Utilisateurs'), false);
      await signOut(driver);

      // Deactivate: confirmation names the user; the notice, then the row shows the account inactive.
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await openFromSidebar(driver, 'Utilisateurs');
      await waitForText(driver, '@nadia.b');
      await clickInRow(driver, '@nadia.b', `Actions — ${clerk.fullName}`);
      await clickNamed(driver, 'Désactiver', '[role="menuitem"]');
      await waitForText(driver, `Confirmer le changement de statut de ${clerk.fullName} (nadia.b) ?`);
      const dialogs = await driver.findElements(By.css('[role="dialog"]'));
      const confirm = await dialogs[dialogs.length - 1].findElement(By.xpath('.//button[normalize-space()="Désactiver"]'));
      await confirm.click();
      await waitForText(driver, 'Compte désactivé.');
      await eventually(async () => /Inactif/.test((await rowText(driver, '@nadia.b')) ?? ''), { what: 'the inactive badge' });
      // An inactive account offers neither reset nor deactivation, only activation.
      await clickInRow(driver, '@nadia.b', `Actions — ${clerk.fullName}`);
      const items = await driver.executeScript(
        `return Array.from(document.querySelectorAll('[role="menuitem"]')).map((item) => item.textContent.trim());`,
      );
      assert.deepEqual(items, ['Activer'], 'an inactive account can only be activated again');
      await saveScreenshot(driver, 'users-list-deactivated');
      await signOut(driver);
      await signIn(driver, clerk.username, chosen);
      await eventually(async () => !(await bodyText(driver)).includes('Tableau de bord') &&
        (await driver.findElements(By.css('nav#primary-navigation'))).length === 0 &&
        /incorrect|désactivé|inactif/i.test(await bodyText(driver)), { what: 'the deactivated user refused' });
    });
  } finally {
    removeFolders(folders);
  }
});

// The checkbox of `item` in the permission group titled `group`, with its state.
function permissionBox(driver, group, item) {
  return driver.executeScript(
    `const [group, item] = arguments;
     const details = Array.from(document.querySelectorAll('details')).find((d) =>
       d.querySelector('summary').textContent.trim().startsWith(group));
     if (!details) return null;
     const label = Array.from(details.querySelectorAll('label')).find((l) => l.querySelector('span')?.textContent.trim() === item);
     return label ? label.querySelector('input[type="checkbox"]') : null;`,
    group,
    item,
  );
}

async function ticked(driver, group, item) {
  const box = await permissionBox(driver, group, item);
  if (!box) throw new Error(`No permission ${group} › ${item}`);
  return box.isSelected();
}

async function toggle(driver, group, item) {
  const box = await permissionBox(driver, group, item);
  if (!box) throw new Error(`No permission ${group} › ${item}`);
  await box.click();
}

test('roles: the protected Administrator role, implied permissions in the grid, and the sidebar following one\'s own role', async () => {
  const folders = freshFolders();
  const manager = { fullName: 'Karim Tazi', username: 'karim', password: 'karim-mot-de-passe' };
  try {
    await setUpInstallation(folders, async (ipc) => {
      const roleId = await expectOk(
        await ipc.send('mutate_role', {
          input: {
            operation: 'create',
            name: 'Responsable RH',
            description: 'Gère les rôles',
            permissions: ['employees.view', 'departments.view', 'roles.view', 'roles.manage'],
          },
        }),
        'role',
      );
      await expectOk(
        await ipc.send('create_user', {
          input: { fullName: manager.fullName, username: manager.username, password: manager.password, roleId },
        }),
        'user',
      );
    });
    await withApp(folders, async (driver) => {
      await signIn(driver, manager.username, manager.password);
      await waitForLayout(driver);
      await eventually(async () => (await sidebarLinks(driver)).includes('Départements'), { what: 'Départements in the sidebar' });
      await openFromSidebar(driver, 'Rôles & permissions');
      await eventually(async () => (await driver.findElements(By.css('button[aria-label="Ouvrir Administrator"]'))).length === 1, {
        timeoutMs: 20_000,
        what: 'the roles list',
      });

      // The Administrator role: shown with its full access, every box ticked and none editable.
      await clickNamed(driver, 'Ouvrir Administrator');
      await waitForText(driver, 'Accès système complet — permissions protégées et gérées par le produit.');
      const grid = await driver.executeScript(
        `const boxes = Array.from(document.querySelectorAll('section details input[type="checkbox"]'));
         return { count: boxes.length, ticked: boxes.filter((b) => b.checked).length,
                  editable: boxes.filter((b) => !b.matches(':disabled')).length };`,
      );
      assert.ok(grid.count > 10, `the whole catalogue is listed: ${JSON.stringify(grid)}`);
      assert.equal(grid.ticked, grid.count, 'the Administrator holds every permission');
      assert.equal(grid.editable, 0, 'no box of the Administrator can be changed');
      const save = await driver.findElement(By.xpath('//section//button[normalize-space()="Enregistrer"]'));
      assert.equal(await save.isEnabled(), false);
      await saveScreenshot(driver, 'roles-administrator-protected');

      // One's own role: ticking an action ticks the view it needs; unticking the view takes the action away.
      await clickNamed(driver, 'Ouvrir Responsable RH');
      await eventually(async () => (await driver.executeScript(
        `return document.querySelector('section textarea#role-description')?.value;`)) === 'Gère les rôles', { what: 'the role in the editor' });
      await clickNamed(driver, 'Tout développer');
      assert.equal(await ticked(driver, 'Départements', 'Consulter'), true);
      assert.equal(await ticked(driver, 'Départements', 'Créer'), false);
      await toggle(driver, 'Départements', 'Consulter');
      await eventually(async () => !(await ticked(driver, 'Départements', 'Consulter')), { what: 'the view unticked' });
      await toggle(driver, 'Départements', 'Créer');
      await eventually(async () => (await ticked(driver, 'Départements', 'Créer')) && (await ticked(driver, 'Départements', 'Consulter')), {
        what: 'the view ticked with the action',
      });
      await waitForText(driver, 'Modifications non enregistrées');
      await toggle(driver, 'Départements', 'Consulter');
      await eventually(async () => !(await ticked(driver, 'Départements', 'Consulter')) && !(await ticked(driver, 'Départements', 'Créer')), {
        what: 'the action gone with its view',
      });
      await saveScreenshot(driver, 'roles-own-role-edited');

      // Saving without the departments page takes it out of the sidebar at once.
      await clickNamed(driver, 'Enregistrer');
      await waitForText(driver, '1 utilisateur(s) concerné(s). 0 permission(s) ajoutée(s), 1 retirée(s).');
      await clickNamed(driver, 'Confirmer');
      await waitForText(driver, 'Modifications enregistrées.');
      await eventually(async () => !(await sidebarLinks(driver)).includes('Départements'), { what: 'Départements gone from the sidebar' });
      const links = await sidebarLinks(driver);
      assert.ok(links.includes('Employés') && links.includes('Rôles & permissions'), `the other pages stay: ${links}`);
      assert.equal(await ticked(driver, 'Départements', 'Consulter'), false, 'the saved role is shown again');
    });
  } finally {
    removeFolders(folders);
  }
});
