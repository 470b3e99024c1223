// The interface as a person meets it: first-run wizard, sign-in, layout and sign-out, the
// stored language, permission-guarded navigation, and screenshots of the sign-in screen.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { APP_ORIGIN, freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN, PREFERENCES, SIGN_IN_TITLE, bodyText, clickNamed, expectOk, saveScreenshot, setPreferences, setUpInstallation,
  signIn, typeInto, waitForText, withApp,
} from './interface_support.mjs';
import { By } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

async function rootAttributes(driver) {
  return driver.executeScript(
    `return { dir: document.documentElement.dir, lang: document.documentElement.lang,
              dark: document.documentElement.classList.contains('dark') };`,
  );
}

async function activeElementId(driver) {
  return driver.executeScript('return document.activeElement && document.activeElement.id;');
}

async function valueOf(driver, id) {
  return (await driver.findElement(By.id(id))).getAttribute('value');
}

test('a fresh installation: the wizard with its checks, the key shown once, then sign-in, layout and sign-out', async () => {
  const folders = freshFolders();
  try {
    await withApp(folders, async (driver) => {
      await waitForText(driver, 'Bienvenue dans Tavrel Orvanta');
      await clickNamed(driver, 'Continuer');

      // Step 2: the company name first, then the contact rule.
      await waitForText(driver, 'Votre entreprise');
      await typeInto(driver, 'setup-company', '   ');
      await typeInto(driver, 'setup-city', 'Rabat');
      await clickNamed(driver, 'Continuer');
      await waitForText(driver, 'Le nom de l’entreprise est obligatoire.');
      await typeInto(driver, 'setup-company', 'Atlas SARL');
      await clickNamed(driver, 'Continuer');
      await waitForText(driver, 'Au moins un numéro de téléphone ou une adresse e-mail est requis.');
      await typeInto(driver, 'setup-email', 'rh@atlas.ma');
      await clickNamed(driver, 'Continuer');

      // Step 3: the confirmation must match.
      await waitForText(driver, 'Compte administrateur');
      await typeInto(driver, 'setup-fullname', ADMIN.fullName);
      await typeInto(driver, 'setup-username', ADMIN.username);
      await typeInto(driver, 'setup-password', ADMIN.password);
      await typeInto(driver, 'setup-confirm', 'autre-mot-de-passe');
      await clickNamed(driver, 'Continuer');
      await waitForText(driver, 'Les mots de passe doivent correspondre.');
      await typeInto(driver, 'setup-confirm', ADMIN.password);
      await clickNamed(driver, 'Continuer');

      // Step 4: review, submit, the key once, finish only once it is stored.
      await waitForText(driver, 'Vérifiez avant de terminer');
      await clickNamed(driver, 'Terminer la configuration');
      await waitForText(driver, 'Votre application est prête.');
      const key = await (await driver.findElement(By.css('[data-testid="recovery-key"]'))).getText();
      assert.ok(key.trim().length > 0, 'a recovery key is shown');
      const finish = await driver.findElement(By.css('[data-testid="setup-forward"]'));
      assert.equal(await finish.isEnabled(), false, 'finish waits for the stored box');
      await driver.findElement(By.xpath('//label[contains(., "lieu sûr")]//input')).click();
      assert.equal(await finish.isEnabled(), true);
      await finish.click();

      // Sign-in: a wrong password keeps both values and puts the focus in the password.
      await waitForText(driver, SIGN_IN_TITLE);
      assert.equal(await (await driver.findElement(By.css('input[name="rememberMe"]'))).isSelected(), true);
      assert.equal((await bodyText(driver)).includes(key.trim()), false, 'the key is not shown again');
      await signIn(driver, ADMIN.username, 'mauvais-mot-de-passe');
      await waitForText(driver, "Nom d'utilisateur ou mot de passe incorrect.");
      assert.equal(await valueOf(driver, 'login-username'), ADMIN.username);
      assert.equal(await valueOf(driver, 'login-password'), 'mauvais-mot-de-passe');
      await eventually(async () => (await activeElementId(driver)) === 'login-password', { what: 'focus in the password' });

      // The administrator sees the sidebar and the top bar.
      await typeInto(driver, 'login-password', ADMIN.password);
      await clickNamed(driver, 'Se connecter');
      await eventually(async () => (await driver.findElements(By.css('nav#primary-navigation'))).length === 1, {
        timeoutMs: 30_000,
        what: 'the sidebar',
      });
      const links = () =>
        driver.executeScript(`return Array.from(document.querySelectorAll('#primary-navigation a')).map((a) => a.title);`);
      await eventually(async () => (await links()).includes('Sauvegarde'), { what: 'every group for the administrator' });
      assert.deepEqual(await links(), [
        'Tableau de bord', 'Employés', 'Départements', 'Postes', 'Contrats', 'Pointage', 'Absences',
        'Heures supplémentaires', 'Rapports', 'Mon entreprise', 'Utilisateurs', 'Rôles & permissions', 'Paramètres',
        'Sauvegarde',
      ]);
      await saveScreenshot(driver, 'layout-fr-administrator');
      const topBar = await driver.executeScript('return document.querySelector("header").textContent;');
      assert.ok(topBar.includes('Tableau de bord'), `the top bar shows the page title: ${topBar}`);
      assert.ok(topBar.includes(ADMIN.fullName), "the top bar shows the user's name");

      // "Déconnexion" returns to the sign-in screen.
      await clickNamed(driver, 'Profil utilisateur');
      await clickNamed(driver, 'Déconnexion');
      await waitForText(driver, SIGN_IN_TITLE);
      assert.equal((await driver.findElements(By.css('nav#primary-navigation'))).length, 0);
    });
  } finally {
    removeFolders(folders);
  }
});

test('the stored language: version 0 gives Arabic right to left; version 1 is ignored and left untouched', async () => {
  const folders = freshFolders();
  try {
    await withApp(folders, async (driver) => {
      await setPreferences(driver, '{"state":{"language":"ar"},"version":0}');
      await eventually(async () => (await bodyText(driver)).includes('مرحباً') || (await rootAttributes(driver)).dir === 'rtl', {
        what: 'the Arabic first screen',
      });
      assert.deepEqual(await rootAttributes(driver), { dir: 'rtl', lang: 'ar', dark: false });
      assert.equal(/[\u0600-\u06FF]/.test(await bodyText(driver)), true, 'the first screen is in Arabic');
      await saveScreenshot(driver, 'setup-ar-light');

      const ignored = '{"state":{"language":"ar"},"version":1}';
      await setPreferences(driver, ignored);
      await waitForText(driver, 'Bienvenue dans Tavrel Orvanta');
      assert.deepEqual(await rootAttributes(driver), { dir: 'ltr', lang: 'fr', dark: false });
      assert.equal(await driver.executeScript('return localStorage.getItem(arguments[0]);', PREFERENCES), ignored);
    });
  } finally {
    removeFolders(folders);
  }
});

// The reader's role and account are seeded through the backend; a refused seeding fails the case.
test('a holder of employees.view only sees the dashboard and Personnel › Employés; other paths are guarded', async () => {
  const folders = freshFolders();
  const reader = { username: 'lecteur', password: 'lecteur-mot-de-passe', fullName: 'Youssef Alami' };
  try {
    await setUpInstallation(folders, async (ipc) => {
      const created = await ipc.send('mutate_role', {
        input: { operation: 'create', name: 'Consultation du personnel', description: '', permissions: ['employees.view'] },
      });
      const roleId = await expectOk(created, 'role');
      await expectOk(
        await ipc.send('create_user', {
          input: { fullName: reader.fullName, username: reader.username, password: reader.password, roleId },
        }),
        'user',
      );
    });
    await withApp(folders, async (driver) => {
      await signIn(driver, reader.username, reader.password);
      const nav = await eventually(async () => {
        const found = await driver.findElements(By.css('nav#primary-navigation'));
        if (found.length === 0) return null;
        const links = await found[0].findElements(By.css('a'));
        return links.length === 2 ? found[0] : null;
      }, { timeoutMs: 30_000, what: 'the sidebar with its two links' });
      const labels = await Promise.all((await nav.findElements(By.css('a'))).map((link) => link.getAttribute('title')));
      assert.deepEqual(labels, ['Tableau de bord', 'Employés']);
      const groups = await driver.executeScript(
        `return Array.from(document.querySelectorAll('#primary-navigation h2')).map((h) => h.textContent);`,
      );
      assert.deepEqual(groups, ['Personnel']);
      await saveScreenshot(driver, 'layout-fr-employees-view-only');

      // An unknown path goes to "/"; a forbidden one shows the access-denied card.
      await driver.get(`${APP_ORIGIN}/no/such/page`);
      await signInAgainIfAsked(driver, reader);
      await eventually(async () => (await driver.executeScript('return location.pathname;')) === '/', { what: 'the redirect to /' });
      await driver.get(`${APP_ORIGIN}/users`);
      await signInAgainIfAsked(driver, reader);
      await waitForText(driver, 'Accès non autorisé.');
    });
  } finally {
    removeFolders(folders);
  }
});

// A page load starts the interface again; without "Rester connecté" the session is not restored.
async function signInAgainIfAsked(driver, user) {
  await eventually(async () => {
    const text = await bodyText(driver);
    return text.includes(SIGN_IN_TITLE) || text.includes('Tableau de bord');
  }, { timeoutMs: 20_000, what: 'a screen after the page load' });
  if ((await bodyText(driver)).includes(SIGN_IN_TITLE)) {
    await signIn(driver, user.username, user.password);
    await eventually(async () => (await driver.findElements(By.css('nav#primary-navigation'))).length === 1, {
      timeoutMs: 30_000,
      what: 'the layout',
    });
  }
}

test('screenshots of the sign-in screen in French and Arabic, light and dark', async () => {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders);
    await withApp(folders, async (driver) => {
      for (const language of ['fr', 'ar']) {
        for (const theme of ['light', 'dark']) {
          await setPreferences(driver, JSON.stringify({ state: { theme, language }, version: 0 }));
          await eventually(async () => {
            const root = await rootAttributes(driver);
            return root.lang === language && root.dark === (theme === 'dark') &&
              (await driver.findElements(By.id('login-username'))).length === 1;
          }, { timeoutMs: 20_000, what: `the ${language} ${theme} sign-in screen` });
          const root = await rootAttributes(driver);
          assert.equal(root.dir, language === 'ar' ? 'rtl' : 'ltr');
          const file = await saveScreenshot(driver, `sign-in-${language}-${theme}`);
          assert.ok(file.endsWith('.png'));
          assert.ok((await bodyText(driver)).includes(language === 'fr' ? SIGN_IN_TITLE : 'تسجيل دخول آمن'));
        }
      }
    });
  } finally {
    removeFolders(folders);
  }
});
