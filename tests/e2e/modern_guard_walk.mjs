// The modern theme with the open web's options, in headless Chromium: the
// member directory under spam-guard (spam-min-seconds = 1), a rate limit
// and email-display = contact, the staff directory under moderation.
//
// First a person's walk at phone width, waiting before each send as a
// person does: an add from the main page webdir-admin made (its link to
// act=new), an add from the sample's static page (refused for want of a
// token, then taken when the refusal page's form is sent again), an add
// through act=new, the list with its "Send a message" links and no
// address, the contact form, a change and a delete. Then the options' own
// pages at 390x844 and 1280x800 under axe-core (WCAG 2.0/2.1 A and AA),
// no wider than the viewport, no text under 16 px: act=new, the refusal,
// the contact form, the pending page and, last, the rate limit's page.
//
//   node modern_guard_walk.mjs BASE_URL SCREENSHOT_DIR
import assert from 'node:assert/strict';
import { audit } from './audit.mjs';
import { openBrowser, Steps, sees, submit } from './browser.mjs';

const [base, shots] = process.argv.slice(2);
if (!base || !shots) {
  console.error('usage: node modern_guard_walk.mjs BASE_URL SCREENSHOT_DIR');
  process.exit(2);
}
const members = `${base}/cgi-bin/members.cgi`;
const staff = `${base}/cgi-bin/staff.cgi`;
const q = (items) => new URLSearchParams(items).toString();
// A person reads the form before sending it; the guard takes no form
// younger than a second.
const aPersonsPause = () => new Promise((done) => setTimeout(done, 1500));

const steps = new Steps(shots);
const { browser, context } = await openBrowser({ width: 390, height: 844 });
const page = await context.newPage();
const step = (name, body) => steps.step(page, `walk-${name}`, body);
const programForm = (act) => page.locator(`form:has(input[name="act"][value="${act}"])`);

async function fillAdd(form, entry) {
  await form.locator('input[name="Name"]').fill(entry.Name);
  await form.locator('input[name="E-mail"]').fill(entry['E-mail']);
  await form.locator('select[name="City"]').selectOption(entry.City);
  await form.locator('textarea[name="Comment"]').fill(entry.Comment);
}
const ada = { Name: 'Ada Lovelace', 'E-mail': 'ada@example.org', City: 'Ogdenville', Comment: 'Müller & καλημέρα' };
const emilie = { Name: 'Émilie du Châtelet', 'E-mail': 'emilie@example.fr', City: 'Springfield', Comment: 'Grüße' };
const grace = { Name: 'Grace 中文', 'E-mail': 'grace@example.cn', City: 'Shelbyville', Comment: '中文' };

await step('made-main-page-add', async () => {
  await page.goto(`${base}/members/made.html`);
  await submit(page, page.getByRole('link', { name: 'Add an entry' }));
  assert.ok(page.url().endsWith('act=new'), page.url());
  const form = programForm('add');
  await fillAdd(form, ada);
  await aPersonsPause();
  await submit(page, form.getByRole('button', { name: 'Add the entry' }));
  await sees(page, 'Your entry was added');
});

await step('static-page-refused', async () => {
  await page.goto(`${base}/members/`);
  const form = page.locator('#add');
  await form.locator('input[name="Name"]').fill(emilie.Name);
  await form.locator('input[name="E-mail"]').fill(emilie['E-mail']);
  await form.locator('textarea[name="Comment"]').fill(emilie.Comment);
  await submit(page, form.locator('[type="submit"]'));
  await sees(page, 'Please check your entry and send it again.');
  assert.equal(await programForm('add').getByLabel('Name').inputValue(), emilie.Name);
});

await step('static-page-sent-again', async () => {
  // The address box comes back empty (addresses are not shown): typed again.
  await programForm('add').getByLabel('E-mail').fill(emilie['E-mail']);
  await aPersonsPause();
  await submit(page, programForm('add').getByRole('button', { name: 'Add the entry' }));
  await sees(page, 'Your entry was added');
});

await step('act-new-add', async () => {
  await page.goto(`${members}?act=new`);
  const form = programForm('add');
  await fillAdd(form, grace);
  await aPersonsPause();
  await submit(page, form.getByRole('button', { name: 'Add the entry' }));
  await sees(page, 'Your entry was added');
});

await step('list-without-addresses', async () => {
  await page.goto(`${members}?act=display`);
  const html = await page.content();
  for (const entry of [ada, emilie, grace]) {
    assert.ok(!html.includes(entry['E-mail']), `${entry['E-mail']} on the list`);
    assert.ok(!html.includes(entry['E-mail'].replace('@', '%40')));
  }
  assert.ok(!html.includes('mailto:'));
  await sees(page, 'Grace 中文');
});

await step('contact', async () => {
  await submit(page, page.getByRole('link', { name: `Send a message to ${ada.Name}` }));
  await sees(page, `Send a message to ${ada.Name}`);
  await page.getByLabel('Your e-mail address').fill('visitor@example.net');
  await page.getByLabel('Your message').fill('Hello from a visitor: Grüße, 中文');
  await aPersonsPause();
  await submit(page, page.getByRole('button', { name: 'Send the message' }));
  await sees(page, `Your message to ${ada.Name} has been sent`);
  assert.ok(!(await page.content()).includes(ada['E-mail']));
});

await step('change', async () => {
  await page.goto(`${members}?${q({ keyword: ada.Name, act: 'profile' })}`);
  const form = programForm('newinfo');
  assert.equal(await form.getByLabel('E-mail').inputValue(), '', 'the hidden address box is empty');
  await sees(page, 'leave its box blank to keep the stored address');
  await form.getByLabel('City').selectOption('Springfield');
  // E-mail is a required field here: its box is left blank all the same,
  // and the stored address is kept.
  await aPersonsPause();
  await submit(page, form.getByRole('button', { name: 'Save the changes' }));
  await sees(page, `"${ada.Name}" was changed`);
});

await step('delete', async () => {
  const form = programForm('delete').first();
  assert.equal(await form.getByLabel('Name').inputValue(), ada.Name);
  await aPersonsPause();
  await submit(page, form.getByRole('button', { name: 'Delete the entry' }));
  await sees(page, 'The entry was deleted');
});
await browser.close();

// ---------------------------------------------------------------------------
// The options' pages at both widths. Each is asked for once; both widths
// are shown its bytes, so that no page is written twice.
const pages = [];
const requester = await openBrowser({ width: 390, height: 844 });
const request = requester.context.request;
const got = async (name, response, status) => {
  assert.equal(response.status(), status, `${name}: status`);
  pages.push([name, await response.text()]);
};
await got('act-new', await request.get(`${members}?act=new`), 200);
const botAdd = { Name: 'Bot 中文', 'E-mail': 'bot@example.org', Homepage: '', City: 'Elsewhere', Comment: '', 'Time Stamp': '', act: 'add' };
await got('refusal', await request.post(members, { form: botAdd }), 400);
await got('contact-form', await request.get(`${members}?${q({ keyword: emilie.Name, act: 'contact' })}`), 200);
await got('pending', await request.get(`${staff}?${q({ Name: 'Ζωή Παπά', 'E-mail': 'zoe@example.gr', Phone: '1', Group: 'Optics', Notes: 'καλημέρα', 'Time Stamp': '', password: 'joinus', act: 'add' })}`), 200);
assert.ok(pages.at(-1)[1].includes("once the directory's owner has approved it"), 'the pending page');
let limited;
for (let k = 0; k < 40 && !limited; ++k) {
  const response = await request.post(members, { form: botAdd });
  if (response.status() === 429) limited = response;
}
assert.ok(limited, 'no 429 after 40 writes');
assert.ok(Number(limited.headers()['retry-after']) > 0, 'Retry-After');
await got('rate-limited', limited, 429);

await requester.browser.close();

for (const [width, viewport] of [['390', { width: 390, height: 844 }], ['1280', { width: 1280, height: 800 }]]) {
  const session = await openBrowser(viewport);
  for (const [name, body] of pages) {
    const shown = await session.context.newPage();
    const url = `${base}/shown/${name}`;
    await shown.route(url, (route) => route.fulfill({ contentType: 'text/html; charset=UTF-8', body }));
    await steps.step(shown, `${name}-${width}`, async () => {
      await shown.goto(url);
      await audit(shown, `${name} at ${width} px`);
    });
    await shown.close();
  }
  await session.browser.close();
}
console.log(`modern guard walk: ${steps.count} steps`);
