// A visitor in headless Chromium on the main pages that webdir-admin
// mainpage made for both sample settings files, served by a real web server:
// on each page the visitor adds an entry through the page's add form and
// then finds it through the page's search form (the guarded directory with
// its add password and its search password). The result page must show the
// entry, read from the DOM. Every step leaves a screenshot.
//
//   node mainpage_walk.mjs BASE_URL SCREENSHOT_DIR
// CHROMIUM names the browser (default: chromium on PATH, /usr/bin/chromium).
import assert from 'node:assert/strict';
import { openBrowser, Steps, sees, submit } from './browser.mjs';

const [base, shots] = process.argv.slice(2);
if (!base || !shots) {
  console.error('usage: node mainpage_walk.mjs BASE_URL SCREENSHOT_DIR');
  process.exit(2);
}
const { browser, context } = await openBrowser({ width: 1000, height: 900 });
const steps = new Steps(shots);
const step = (page, name, body) => steps.step(page, name, body);

// One directory: its generated main page at `path`, the entry `values` (by
// field name) typed into the add form, `passwords.add` and `passwords.search`
// typed into the password boxes when given.
async function addAndFind(name, path, title, values, passwords = {}) {
  const page = await context.newPage();
  await step(page, `${name}-main-page`, async () => {
    const response = await page.goto(`${base}${path}`);
    assert.equal(response.status(), 200);
    assert.equal(await page.title(), title);
    assert.equal(await page.locator('h1').innerText(), title);
    assert.equal(await page.locator('#add').count(), 1);
    assert.equal(await page.locator('#search').count(), 1);
    assert.equal(await page.locator('#add input[name="password"]').count(), passwords.add ? 1 : 0);
    assert.equal(await page.locator('#search input[name="password"]').count(), passwords.search ? 1 : 0);
  });

  await step(page, `${name}-add`, async () => {
    const form = page.locator('#add');
    for (const [field, value] of Object.entries(values)) {
      const input = form.locator(`[name="${field}"]`);
      const tag = await input.evaluate((e) => e.tagName);
      if (tag === 'SELECT') await input.selectOption(value);
      else await input.fill(value);
    }
    if (passwords.add) await form.locator('input[name="password"]').fill(passwords.add);
    await submit(page, form.locator('input[type="submit"]'));
    await sees(page, 'Your entry has been added!');
    assert.equal(await page.locator('input[name="Name"]').inputValue(), values.Name);
  });

  await step(page, `${name}-search`, async () => {
    await page.goto(`${base}${path}`);
    const form = page.locator('#search');
    await form.locator('input[name="keyword"]').fill(values.Name.split(' ')[1]);
    if (passwords.search) await form.locator('input[name="password"]').fill(passwords.search);
    await submit(page, form.locator('input[type="submit"]'));
    await sees(page, "The following entry contains the info you're looking for:");
    // The one entry found, shown in its form: every value as added.
    for (const [field, value] of Object.entries(values)) {
      assert.equal(await page.locator(`[name="${field}"]`).first().inputValue(), value, field);
    }
  });
  await page.close();
}

await addAndFind('members', '/members/', 'Riverside Club', {
  Name: 'Mary Somerville',
  'E-mail': 'mary@example.org',
  City: 'Shelbyville',
  Comment: 'Writes on the connexion of the physical sciences',
});
await addAndFind(
  'staff',
  '/staff/',
  'Hillside Lab Staff',
  {
    Name: 'Rosalind Franklin',
    'E-mail': 'rosalind@example.org',
    Phone: '555-0142',
    Group: 'Chemistry',
    Notes: 'X-ray pictures',
  },
  { add: 'joinus', search: 'lookup' },
);

await browser.close();
console.log(`${steps.count} steps, screenshots in ${shots}`);
