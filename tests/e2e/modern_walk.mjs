// Both sample installations under theme = modern, in headless Chromium.
//
// First every kind of page the program writes is opened at 390x844 (a
// phone) and at 1280x800, and each must pass axe-core's WCAG 2.0/2.1 A and
// AA rules with no violation, be no wider than the viewport, and show no
// text smaller than 16 CSS px; each leaves a screenshot named after its kind
// and viewport. The entries hold text beyond ASCII (Müller, καλημέρα, 中文,
// José). Then a visitor walks the pages as walk.mjs does under the classic
// theme: add, search, list, open, change, a wrong password, delete, undo.
//
//   node modern_walk.mjs BASE_URL SCREENSHOT_DIR
// The staff directory's record file must not exist yet (its first page is
// one of the kinds); the member directory holds the seeded entries and
// shows 3 results per page.
import assert from 'node:assert/strict';
import { audit } from './audit.mjs';
import { openBrowser, Steps, sees, submit } from './browser.mjs';

const [base, shots] = process.argv.slice(2);
if (!base || !shots) {
  console.error('usage: node modern_walk.mjs BASE_URL SCREENSHOT_DIR');
  process.exit(2);
}
const members = `${base}/cgi-bin/members.cgi`;
const staff = `${base}/cgi-bin/staff.cgi`;
const q = (items) => new URLSearchParams(items).toString();
const membersAdd = (name, extra = {}) =>
  q({ Name: name, 'E-mail': 'new@example.org', Homepage: '', City: 'Elsewhere', Comment: '', 'Time Stamp': '', act: 'add', ...extra });

// Each kind of page: how it is reached (GET, in order: some write).
const kinds = [
  ['first-visit', `${staff}?password=lookup&act=display`],
  ['empty-directory', `${staff}?password=lookup&act=display`],
  ['list-all', `${members}?act=display`],
  ['list-all-page-2', `${members}?act=display&page=2`],
  ['list-past-the-end', `${members}?act=display&page=9`],
  ['search-results', `${members}?${q({ keyword: 'example', 'search field': 'all', 'sort option': 'City', act: 'search' })}`],
  ['search-one', `${members}?${q({ keyword: 'καλημέρα', 'search field': 'all', 'sort option': 'Name', act: 'search' })}`],
  ['not-found', `${members}?${q({ keyword: 'nobody', 'search field': 'all', 'sort option': 'Name', act: 'search' })}`],
  ['profile', `${members}?${q({ keyword: 'Hans Müller', act: 'profile' })}`],
  ['name-required', `${members}?name=&act=profile`],
  ['add', `${members}?${membersAdd('中文 Li')}`],
  ['add-namesake', `${members}?${membersAdd('José')}`],
  ['add-incomplete', `${members}?${membersAdd('', { 'E-mail': '' })}`],
  ['change', `${members}?${membersAdd('José-1', { act: 'newinfo', Comment: 'changed once' })}`],
  ['change-not-found', `${members}?${membersAdd('Nobody', { act: 'newinfo' })}`],
  ['delete-undo-form', `${members}?name=${encodeURIComponent('José-1')}&act=delete`],
  ['item-cut', `${members}?name=${'x'.repeat(60)}&act=profile`],
  ['no-input', members],
  ['wrong-password', `${staff}?${q({ Name: 'Nobody', 'E-mail': 'n@example.org', Phone: '', Group: 'Office', Notes: '', 'Time Stamp': '', password: 'nope', act: 'add' })}`],
  ['staff-add', `${staff}?${q({ Name: 'Ζωή Παπά', 'E-mail': 'zoe@example.gr', Phone: '1', Group: 'Optics', Notes: 'καλημέρα', 'Time Stamp': '', password: 'joinus', act: 'add' })}`],
  ['staff-list', `${staff}?password=lookup&act=display`],
  ['staff-search', `${staff}?${q({ keyword: 'example', 'search field': 'all', 'sort option': 'Name', password: 'lookup', act: 'search' })}`],
];
const viewports = [
  ['390', { width: 390, height: 844 }],
  ['1280', { width: 1280, height: 800 }],
];

const steps = new Steps(shots);
// Each kind at both viewports: a page that writes is asked for once, at
// the first viewport; the second one shows the same bytes again from the
// response saved by the first.
{
  const sessions = [];
  for (const [name, viewport] of viewports) sessions.push({ name, ...(await openBrowser(viewport)) });
  for (const [kind, url] of kinds) {
    let saved;
    for (const session of sessions) {
      const page = await session.context.newPage();
      await steps.step(page, `${kind}-${session.name}`, async () => {
        if (saved === undefined) {
          const response = await page.goto(url);
          saved = await response.text();
        } else {
          // The same page again without a second request (which could write).
          await page.route(url, (route) => route.fulfill({ contentType: 'text/html; charset=UTF-8', body: saved }));
          await page.goto(url);
        }
        await audit(page, `${kind} at ${session.name} px`);
      });
      await page.close();
    }
  }
  for (const session of sessions) await session.browser.close();
}

// ---------------------------------------------------------------------------
// The visitor's walk under the modern theme, at phone width.
const { browser, context } = await openBrowser({ width: 390, height: 844 });
const programForm = (page, act) => page.locator(`form:has(input[name="act"][value="${act}"])`);
const page = await context.newPage();
const step = (name, body) => steps.step(page, `walk-${name}`, body);
const entry = { Name: 'Ada Lovelace', 'E-mail': 'ada@example.org', City: 'Ogdenville', Comment: 'Writes programs\nfor the engine' };

await step('add', async () => {
  await page.goto(`${base}/members/`);
  const form = page.locator('#add');
  await form.locator('input[name="Name"]').fill(entry.Name);
  await form.locator('input[name="E-mail"]').fill(entry['E-mail']);
  await form.locator('select[name="City"]').selectOption(entry.City);
  await form.locator('textarea[name="Comment"]').fill(entry.Comment);
  await submit(page, form.locator('[type="submit"]'));
  await sees(page, 'Your entry was added');
  const change = programForm(page, 'newinfo');
  assert.equal(await change.getByLabel('Name').inputValue(), entry.Name);
  assert.equal(await change.getByLabel('City').inputValue(), entry.City);
  assert.equal(await change.getByLabel('Comment').inputValue(), entry.Comment);
});

await step('search', async () => {
  const search = programForm(page, 'search');
  await search.getByLabel('Search for').fill('Ada');
  await submit(page, search.getByRole('button', { name: 'Search' }));
  await sees(page, 'One entry matches your search');
  assert.equal(await programForm(page, 'newinfo').getByLabel('E-mail').inputValue(), entry['E-mail']);
});

await step('list', async () => {
  await page.goto(`${members}?act=display`);
  // Three entries a page, in name order, until the visitor's own.
  const seen = [];
  for (;;) {
    const names = await page.locator('.h-card [itemprop="name"]').allInnerTexts();
    assert.ok(names.length >= 1 && names.length <= 3, `a page of one to three entries: ${names}`);
    seen.push(...names);
    if (names.includes(entry.Name)) break;
    const next = page.getByRole('link', { name: 'Next page' });
    assert.equal(await next.count(), 1, `no next page, and ${entry.Name} is not among ${seen}`);
    await submit(page, next);
  }
});

await step('open', async () => {
  await submit(page, page.locator('.h-card a.p-name', { hasText: entry.Name }));
  await sees(page, 'The entry you asked for');
  await sees(page, 'Add to contacts (vCard)');
  assert.equal(await programForm(page, 'newinfo').getByLabel('Comment').inputValue(), entry.Comment);
});

await step('change', async () => {
  const form = programForm(page, 'newinfo');
  await form.getByLabel('City').selectOption('Springfield');
  await submit(page, form.getByRole('button', { name: 'Save the changes' }));
  await sees(page, `"${entry.Name}" was changed`);
  assert.equal(await programForm(page, 'newinfo').getByLabel('City').inputValue(), 'Springfield');
});

await step('wrong-password', async () => {
  await page.goto(`${base}/staff/`);
  const form = page.locator('#add');
  await form.locator('input[name="Name"]').fill('Grace Hopper');
  await form.locator('input[name="E-mail"]').fill('grace@example.org');
  await form.locator('input[name="password"]').fill('not-it');
  await submit(page, form.locator('[type="submit"]'));
  await sees(page, 'The password was wrong');
  const again = programForm(page, 'add');
  assert.equal(await again.getByLabel('Name').inputValue(), 'Grace Hopper');
  await again.getByLabel('Password').fill('joinus');
  await submit(page, again.getByRole('button', { name: 'Add the entry' }));
  await sees(page, 'Your entry was added');
});

await step('delete', async () => {
  await page.goto(`${members}?${q({ keyword: entry.Name, act: 'profile' })}`);
  const form = programForm(page, 'delete').first();
  assert.equal(await form.getByLabel('Name').inputValue(), entry.Name);
  await submit(page, form.getByRole('button', { name: 'Delete the entry' }));
  await sees(page, 'The entry was deleted');
  await sees(page, 'the entry is added again as it was');
});

await step('undo', async () => {
  await submit(page, page.getByRole('button', { name: 'Add this entry back' }));
  await sees(page, 'Your entry was added');
  assert.equal(await programForm(page, 'newinfo').getByLabel('City').inputValue(), 'Springfield');
  assert.equal(await programForm(page, 'newinfo').getByLabel('Comment').inputValue(), entry.Comment);
});

await browser.close();
console.log(`modern walk: ${steps.count} steps`);
