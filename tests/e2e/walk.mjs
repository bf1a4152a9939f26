// A visitor in headless Chromium walks through both sample installations
// served by a real web server: the member directory (add with a line break
// and a drop-down choice, search, open the profile from the result table,
// change, delete, add back from the undo form) and the guarded staff
// directory (the same with passwords; the profile opens from the result
// row's form). A visitor whose name and comment are not ASCII adds, finds,
// lists, opens, changes and deletes an entry in the member directory: every
// page shows the text as typed and the record file holds exactly its UTF-8
// bytes. Every step checks what the page shows and leaves a screenshot.
// Also checks that each main page's forms post their items in the order of
// the program's own forms.
//
//   node walk.mjs BASE_URL SCREENSHOT_DIR INSTALLATION
// INSTALLATION is the folder the sample installations were laid out in
// (scripts/serve-lib.sh): data/members.dat is the member directory's record
// file, $WEBDIR_CGI_DIR/members.ini its settings.
// CHROMIUM names the browser (default: chromium on PATH, /usr/bin/chromium).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { isUtf8 } from 'node:buffer';
import assert from 'node:assert/strict';
import { openBrowser, Steps, sees, seesNot, submit } from './browser.mjs';

const [base, shots, installation] = process.argv.slice(2);
if (!base || !shots || !installation) {
  console.error('usage: node walk.mjs BASE_URL SCREENSHOT_DIR INSTALLATION');
  process.exit(2);
}
const { browser, context } = await openBrowser({ width: 1100, height: 900 });
let requests = 0;
const posts = []; // bodies of the form posts, in order
context.on('request', (request) => {
  requests += 1;
  if (request.method() === 'POST') posts.push(request.postData() ?? '');
});

const steps = new Steps(shots);
const step = (page, name, body) => steps.step(page, name, body);

// The items a form posts, in order (as the browser builds them), and the
// options of its drop-down lists.
async function formShape(form) {
  return form.evaluate((f) => ({
    names: [...new FormData(f).keys()],
    act: f.querySelector('input[name="act"]')?.value,
    selects: [...f.querySelectorAll('select')].map((s) => [s.name, [...s.options].map((o) => o.value)]),
  }));
}
function postedNames(body) {
  return body
    .split('&')
    .filter((item) => item !== '')
    .map((item) => decodeURIComponent(item.split('=')[0].replace(/\+/g, ' ')));
}
// A main page declares UTF-8 itself (a copy served without a charset in
// its content type still posts what visitors type as UTF-8) and is read so.
async function mainPageIsUtf8(page) {
  assert.equal(await page.evaluate(() => document.querySelector('meta[charset]')?.getAttribute('charset')), 'utf-8');
  assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8');
}
const programForm = (page, act) => page.locator(`form:has(input[name="act"][value="${act}"])`);

// ---------------------------------------------------------------------------
// The member directory (passwords off).
{
  const page = await context.newPage();
  let mainAdd;
  let mainSearch;
  let programAdd;

  await step(page, 'members-main-page', async () => {
    await page.goto(`${base}/members/`);
    await sees(page, 'Riverside Club member directory');
    await sees(page, 'Add yourself');
    await mainPageIsUtf8(page);
    mainAdd = await formShape(page.locator('#add'));
    mainSearch = await formShape(page.locator('#search'));
  });

  await step(page, 'members-required-fields', async () => {
    await page.locator('#add select[name="City"]').selectOption('Shelbyville');
    await submit(page, page.locator('#add input[type="submit"]'));
    await sees(page, 'Sorry, but you have to fill in all the required fields!');
    // The program's own add form and search form: the main page's forms
    // must post the same items in the same order.
    programAdd = await formShape(programForm(page, 'add'));
    assert.deepEqual(programAdd.names, ['Name', 'E-mail', 'Homepage', 'City', 'Comment', 'Time Stamp', 'act']);
    assert.deepEqual(mainAdd, programAdd, 'main page add form vs the program\'s add form');
    assert.deepEqual(mainSearch, await formShape(programForm(page, 'search')), 'main page search form vs the program\'s');
    assert.equal(await page.locator('select[name="City"]').inputValue(), 'Shelbyville');
  });

  await step(page, 'members-add', async () => {
    await page.goto(`${base}/members/`);
    const form = page.locator('#add');
    await form.locator('input[name="Name"]').fill('Ada Lovelace');
    await form.locator('input[name="E-mail"]').fill('ada@example.org');
    await form.locator('input[name="Homepage"]').fill('http://ada.example.org');
    await form.locator('select[name="City"]').selectOption('Ogdenville');
    await form.locator('textarea[name="Comment"]').fill('Writes programs\nfor the engine');
    await submit(page, form.locator('input[type="submit"]'));
    assert.deepEqual(postedNames(posts.at(-1)), programAdd.names, 'posted items of the add form');
    await sees(page, 'Your entry has been added!');
    assert.equal(await page.locator('input[name="Name"]').inputValue(), 'Ada Lovelace');
    assert.equal(await page.locator('input[name="Homepage"]').inputValue(), 'ada.example.org');
    assert.equal(await page.locator('select[name="City"]').inputValue(), 'Ogdenville');
    assert.equal(await page.locator('textarea[name="Comment"]').inputValue(), 'Writes programs\nfor the engine');
    assert.equal(await page.locator('input[type="submit"][value="Change Profile"]').count(), 1);
  });

  await step(page, 'members-search-results', async () => {
    await page.goto(`${base}/members/`);
    await page.locator('#search input[name="keyword"]').fill('Ada');
    await submit(page, page.locator('#search input[type="submit"]'));
    await sees(page, 'Entries Found!');
    await sees(page, '2 Entries were Found!');
    const links = page.locator('table a[href*="act=profile"]');
    assert.deepEqual(await links.allInnerTexts(), ['Ada King', 'Ada Lovelace'], 'rows sorted by name');
    const row = page.locator('table tr', { has: page.locator('a', { hasText: 'Ada Lovelace' }) });
    await sees(row, 'City:Ogdenville');
    await sees(row, 'ada@example.org');
    await sees(row, 'http://ada.example.org');
    const comment = page.locator('td', { hasText: 'Comment:Writes programs' });
    // The cell carries the line break as a line feed, which HTML shows as
    // a space.
    assert.equal(await comment.textContent(), 'Comment:Writes programs\nfor the engine');
    assert.equal(await comment.innerText(), 'Comment:Writes programs for the engine');
  });

  await step(page, 'members-profile', async () => {
    await submit(page, page.locator('table a', { hasText: 'Ada Lovelace' }));
    await sees(page, "Here is the entry you're looking for:");
    assert.equal(await page.locator('input[name="E-mail"]').inputValue(), 'ada@example.org');
    assert.equal(await page.locator('select[name="City"]').inputValue(), 'Ogdenville');
    assert.equal(await page.locator('textarea[name="Comment"]').inputValue(), 'Writes programs\nfor the engine');
  });

  await step(page, 'members-change', async () => {
    const form = programForm(page, 'newinfo');
    await form.locator('select[name="City"]').selectOption('Springfield');
    await form.locator('textarea[name="Comment"]').fill('Writes programs\nfor the engine\nand notes');
    await submit(page, form.locator('input[type="submit"]'));
    await sees(page, '"Ada Lovelace" changed!');
    assert.equal(await page.locator('select[name="City"]').inputValue(), 'Springfield');
    assert.equal(await page.locator('textarea[name="Comment"]').inputValue(), 'Writes programs\nfor the engine\nand notes');
  });

  await step(page, 'members-delete', async () => {
    const form = programForm(page, 'delete').first();
    assert.equal(await form.locator('input[name="name"]').inputValue(), 'Ada Lovelace');
    await submit(page, form.locator('input[type="submit"]'));
    await sees(page, 'The following entry was deleted!');
    const undo = programForm(page, 'add');
    assert.equal(await undo.locator('input[name="Name"]').inputValue(), 'Ada Lovelace');
    assert.equal(await undo.locator('select[name="City"]').inputValue(), 'Springfield');
    assert.equal(await undo.locator('input[type="submit"][value="Add an Entry"]').count(), 1);
  });

  // A second tab confirms the entry is gone while the undo form stays open.
  const check = await context.newPage();
  await step(check, 'members-gone', async () => {
    await check.goto(`${base}/members/`);
    await check.locator('#search input[name="keyword"]').fill('Lovelace');
    await submit(check, check.locator('#search input[type="submit"]'));
    await sees(check, 'The entry was not found');
  });
  await check.close();

  await step(page, 'members-undo', async () => {
    await submit(page, programForm(page, 'add').locator('input[type="submit"]'));
    await sees(page, 'Your entry has been added!');
    assert.equal(await page.locator('input[name="Name"]').inputValue(), 'Ada Lovelace');
    assert.equal(await page.locator('textarea[name="Comment"]').inputValue(), 'Writes programs\nfor the engine\nand notes');
  });

  await step(page, 'members-back', async () => {
    await page.goto(`${base}/cgi-bin/members.cgi?act=display`);
    await sees(page, 'All members of the Riverside Club');
    assert.deepEqual(await page.locator('table a[href*="act=profile"]').allInnerTexts(), ['Ada King', 'Ada Lovelace']);
  });
  await page.close();
}

// ---------------------------------------------------------------------------
// Text beyond ASCII in the member directory. The record file is read after
// every step: a write step must leave exactly the UTF-8 bytes of what was
// typed in the entry's line, a read step must leave the file as it was, and
// the whole file must always decode as UTF-8.
{
  const recordPath = join(installation, 'data', 'members.dat');
  const settings = readFileSync(join(installation, process.env.WEBDIR_CGI_DIR ?? 'cgi-bin', 'members.ini'), 'utf8');
  const widths = settings
    .split('\n')
    .find((line) => line.startsWith('Widths='))
    .slice('Widths='.length)
    .split(',')
    .map(Number);
  const lineSize = widths.reduce((a, b) => a + b, 0) + 2; // slots, then CR LF
  const fieldNames = ['Name', 'E-mail', 'Homepage', 'City', 'Comment', 'Time Stamp', 'Password'];
  assert.equal(widths.length, fieldNames.length);

  // The record file's lines (line 0 is the header), after checking that the
  // file is whole lines of valid UTF-8.
  function recordLines() {
    const bytes = readFileSync(recordPath);
    assert.equal(bytes.length % lineSize, 0, 'record file length');
    const lines = [];
    for (let at = 0; at < bytes.length; at += lineSize) lines.push(bytes.subarray(at, at + lineSize));
    const bad = lines.findIndex((line) => !isUtf8(line));
    assert.ok(bad < 0, `line ${bad} of the record file is not UTF-8: ${lines[bad]?.subarray(0, 40).toString('hex')}`);
    assert.ok(isUtf8(bytes), 'the record file is not UTF-8');
    return lines;
  }
  // The slots of a line, each as its bytes.
  function slots(line) {
    const out = [];
    let at = 0;
    for (const width of widths) {
      out.push(line.subarray(at, at + width));
      at += width;
    }
    return out;
  }
  // A slot as stored: the text's UTF-8 bytes, the end mark 0x01, spaces to
  // the slot's end.
  function slotBytes(text, width) {
    const utf8 = Buffer.from(text, 'utf8');
    assert.ok(utf8.length < width, `"${text}" fits its slot`);
    return Buffer.concat([utf8, Buffer.from([1]), Buffer.alloc(width - utf8.length - 1, ' ')]);
  }
  // The index of the one live line whose name slot holds `name`.
  function lineOf(lines, name) {
    const nameSlot = slotBytes(name, widths[0]);
    const found = lines.flatMap((line, i) => (i > 0 && line[0] !== 1 && slots(line)[0].equals(nameSlot) ? [i] : []));
    assert.equal(found.length, 1, `live lines named "${name}"`);
    return found[0];
  }
  // The entry's line must be exactly the UTF-8 of `entry` (field name to
  // text): each slot as typed, a time stamp of date format 3, an empty
  // password slot (passwords are off), CR LF.
  function expectStored(entry) {
    const lines = recordLines();
    const index = lineOf(lines, entry.Name);
    const line = lines[index];
    const stamp = slots(line)[5];
    assert.match(stamp.toString('latin1'), /^\d\d\/\d\d\/\d{4}, \d\d:\d\d\x01 *$/, 'time stamp slot');
    const expected = Buffer.concat([
      ...fieldNames.slice(0, 5).map((field, k) => slotBytes(entry[field], widths[k])),
      stamp,
      slotBytes('', widths[6]),
      Buffer.from('\r\n'),
    ]);
    assert.ok(line.equals(expected), `stored line:\n${line.toString('utf8')}\nexpected:\n${expected.toString('utf8')}`);
    return { lines, index };
  }
  function expectUnchanged(before) {
    const now = Buffer.concat(recordLines());
    assert.ok(now.equals(Buffer.concat(before)), 'a read step changed the record file');
  }
  // What the program's entry form on the page shows.
  async function formShows(form, entry) {
    assert.equal(await form.locator('input[name="Name"]').inputValue(), entry.Name);
    assert.equal(await form.locator('input[name="E-mail"]').inputValue(), entry['E-mail']);
    assert.equal(await form.locator('select[name="City"]').inputValue(), entry.City);
    assert.equal(await form.locator('textarea[name="Comment"]').inputValue(), entry.Comment);
  }
  async function pageIsUtf8(page) {
    assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8', `character set of ${page.url()}`);
  }
  async function searchFromMainPage(page, keyword, field) {
    await page.goto(`${base}/members/`);
    await page.locator('#search input[name="keyword"]').fill(keyword);
    await page.locator('#search select[name="search field"]').selectOption(field);
    await submit(page, page.locator('#search input[type="submit"]'));
    await pageIsUtf8(page);
  }

  const page = await context.newPage();
  const entry = {
    Name: 'José Müller',
    'E-mail': 'jose@example.org',
    Homepage: '',
    City: 'Shelbyville',
    Comment: 'Café owner — “the best” coffee east of 東京',
  };
  let stored;

  await step(page, 'utf8-add', async () => {
    await page.goto(`${base}/members/`);
    await pageIsUtf8(page);
    const form = page.locator('#add');
    await form.locator('input[name="Name"]').fill(entry.Name);
    await form.locator('input[name="E-mail"]').fill(entry['E-mail']);
    await form.locator('select[name="City"]').selectOption(entry.City);
    await form.locator('textarea[name="Comment"]').fill(entry.Comment);
    await submit(page, form.locator('input[type="submit"]'));
    // The main page posts UTF-8: the body's escapes decode to what was typed.
    const posted = new URLSearchParams(posts.at(-1));
    assert.equal(posted.get('Name'), entry.Name);
    assert.equal(posted.get('Comment'), entry.Comment);
    await pageIsUtf8(page);
    await sees(page, 'Your entry has been added!');
    await formShows(programForm(page, 'newinfo'), entry);
    stored = expectStored(entry);
  });

  await step(page, 'utf8-search', async () => {
    await searchFromMainPage(page, 'Müller', 'all');
    await sees(page, "The following entry contains the info you're looking for:");
    await formShows(programForm(page, 'newinfo'), entry);
    assert.equal(await programForm(page, 'delete').locator('input[name="name"]').inputValue(), entry.Name);
    expectUnchanged(stored.lines);
  });

  await step(page, 'utf8-list', async () => {
    await page.goto(`${base}/members/`);
    await submit(page, page.locator('#list-all'));
    await pageIsUtf8(page);
    await sees(page, 'All members of the Riverside Club');
    const names = await page.locator('table a[href*="act=profile"]').allInnerTexts();
    assert.ok(names.includes(entry.Name), `listed names: ${names.join(', ')}`);
    const row = page.locator('table tr', { has: page.locator('a', { hasText: entry.Name }) });
    assert.equal(await row.locator('a[href*="act=profile"]').innerText(), entry.Name);
    assert.equal(await row.locator('td', { hasText: 'City:' }).textContent(), `City:${entry.City}`);
    assert.equal(await page.locator('td', { hasText: 'Comment:Café owner' }).textContent(), `Comment:${entry.Comment}`);
    expectUnchanged(stored.lines);
  });

  await step(page, 'utf8-profile', async () => {
    await submit(page, page.locator('table a', { hasText: entry.Name }));
    await pageIsUtf8(page);
    await sees(page, "Here is the entry you're looking for:");
    await formShows(programForm(page, 'newinfo'), entry);
    expectUnchanged(stored.lines);
  });

  const changed = { ...entry, Comment: `${entry.Comment}; crème brûlée on Sundays` };
  await step(page, 'utf8-change', async () => {
    const form = programForm(page, 'newinfo');
    await form.locator('textarea[name="Comment"]').fill(changed.Comment);
    await submit(page, form.locator('input[type="submit"]'));
    await pageIsUtf8(page);
    assert.equal(await page.locator('h2', { hasText: 'changed!' }).innerText(), `"${entry.Name}" changed!`);
    await formShows(programForm(page, 'newinfo'), changed);
    stored = expectStored(changed);
  });

  await step(page, 'utf8-delete', async () => {
    await searchFromMainPage(page, 'brûlée', 'Comment');
    await sees(page, "The following entry contains the info you're looking for:");
    await formShows(programForm(page, 'newinfo'), changed);
    const form = programForm(page, 'delete');
    assert.equal(await form.locator('input[name="name"]').inputValue(), changed.Name);
    await submit(page, form.locator('input[type="submit"]'));
    await pageIsUtf8(page);
    await sees(page, 'The following entry was deleted!');
    await formShows(programForm(page, 'add'), changed);
    // The entry's line is marked deleted over its first byte and otherwise
    // kept as it was; no live line bears the name.
    const lines = recordLines();
    assert.equal(lines.length, stored.lines.length);
    const line = lines[stored.index];
    assert.equal(line[0], 1, 'deleted mark');
    assert.ok(line.subarray(1).equals(stored.lines[stored.index].subarray(1)), 'deleted line kept');
    assert.ok(!lines.some((l) => l[0] !== 1 && slots(l)[0].equals(slotBytes(changed.Name, widths[0]))), 'a live line still bears the name');
  });

  // A long Greek name added three times: kept whole up to the name field's
  // width, then numbered from one base (cut between letters), never shorter.
  const greek = 'Παπαδοπούλου-Κωνσταντινίδου Αικατερίνη';
  // The longest start of `text` within `bytes` bytes of UTF-8, whole letters only.
  const cut = (text, bytes) => {
    let out = '';
    for (const letter of text) {
      if (Buffer.byteLength(out + letter) > bytes) break;
      out += letter;
    }
    return out;
  };
  const greekBase = cut(greek, widths[0] - 5);
  const kept = cut(greek, widths[0] - 1);
  for (const [k, expected] of [kept, `${greekBase}-1`, `${greekBase}-2`].entries()) {
    await step(page, `utf8-numbered-${k + 1}`, async () => {
      await page.goto(`${base}/members/`);
      const form = page.locator('#add');
      await form.locator('input[name="Name"]').fill(greek);
      await form.locator('input[name="E-mail"]').fill(`greek${k}@example.org`);
      await submit(page, form.locator('input[type="submit"]'));
      await pageIsUtf8(page);
      await sees(page, k === 0 ? 'Your entry has been added!' : k === 1 ? 'an entry with the same name' : 'multiple entries with the same name');
      assert.equal(await programForm(page, 'newinfo').locator('input[name="Name"]').inputValue(), expected);
    });
  }
  await page.close();
}

// ---------------------------------------------------------------------------
// The guarded staff directory: search, add, change and master passwords,
// per-entry passwords.
{
  const page = await context.newPage();
  let mainAdd;
  let mainSearch;
  let programAdd;

  await step(page, 'staff-main-page', async () => {
    await page.goto(`${base}/staff/`);
    await sees(page, 'Hillside Lab staff directory');
    await mainPageIsUtf8(page);
    mainAdd = await formShape(page.locator('#add'));
    mainSearch = await formShape(page.locator('#search'));
  });

  await step(page, 'staff-required-fields', async () => {
    await page.locator('#add input[name="password"]').fill('joinus');
    await submit(page, page.locator('#add input[type="submit"]'));
    await sees(page, 'Sorry, but you have to fill in all the required fields!');
    programAdd = await formShape(programForm(page, 'add'));
    assert.deepEqual(programAdd.names, ['Name', 'E-mail', 'Phone', 'Group', 'Notes', 'Time Stamp', 'password', 'act']);
    assert.deepEqual(mainAdd, programAdd, 'main page add form vs the program\'s add form');
    const programSearch = await formShape(programForm(page, 'search'));
    assert.deepEqual(programSearch.names, ['keyword', 'search field', 'sort option', 'password', 'act']);
    assert.deepEqual(mainSearch, programSearch, 'main page search form vs the program\'s');
  });

  await step(page, 'staff-add', async () => {
    await page.goto(`${base}/staff/`);
    const form = page.locator('#add');
    await form.locator('input[name="Name"]').fill('Grace Hopper');
    await form.locator('input[name="E-mail"]').fill('grace@example.org');
    await form.locator('input[name="Phone"]').fill('555-0101');
    await form.locator('select[name="Group"]').selectOption('Optics');
    await form.locator('textarea[name="Notes"]').fill('Lens bench\nRoom 12');
    await form.locator('input[name="password"]').fill('joinus');
    await submit(page, form.locator('input[type="submit"]'));
    assert.deepEqual(postedNames(posts.at(-1)), programAdd.names, 'posted items of the add form');
    await sees(page, 'Your entry has been added!');
    assert.equal(await page.locator('select[name="Group"]').inputValue(), 'Optics');
    assert.equal(await page.locator('textarea[name="Notes"]').inputValue(), 'Lens bench\nRoom 12');
  });

  await step(page, 'staff-search-wrong-password', async () => {
    await page.goto(`${base}/staff/`);
    await page.locator('#search input[name="keyword"]').fill('Grace');
    await page.locator('#search input[name="password"]').fill('guess');
    await submit(page, page.locator('#search input[type="submit"]'));
    await sees(page, 'Password Required!');
    await seesNot(page, 'Grace Hopper');
  });

  await step(page, 'staff-search-results', async () => {
    await page.goto(`${base}/staff/`);
    await page.locator('#search input[name="keyword"]').fill('Grace');
    await page.locator('#search input[name="password"]').fill('lookup');
    await submit(page, page.locator('#search input[type="submit"]'));
    await sees(page, '2 Entries were Found!');
    // No link carries the search password: each name is a small form.
    assert.equal(await page.locator('table a[href*="act=profile"]').count(), 0);
    assert.ok(!(await page.content()).includes('password=lookup'), 'password in a URL');
    const buttons = page.locator('table form input[type="submit"]');
    assert.deepEqual(await buttons.evaluateAll((b) => b.map((x) => x.value)), ['Grace Hopper', 'Grace Murray']);
    const row = page.locator('table tr', { has: page.locator('input[value="Grace Hopper"]') });
    await sees(row, 'Group:Optics');
  });

  await step(page, 'staff-profile', async () => {
    await submit(page, page.locator('table input[type="submit"][value="Grace Hopper"]'));
    assert.deepEqual(postedNames(posts.at(-1)), ['keyword', 'password', 'act']);
    assert.ok(!page.url().includes('lookup'), 'password in the address bar');
    await sees(page, "Here is the entry you're looking for:");
    assert.equal(await page.locator('input[name="Phone"]').inputValue(), '555-0101');
    assert.equal(await page.locator('textarea[name="Notes"]').inputValue(), 'Lens bench\nRoom 12');
  });

  await step(page, 'staff-change-wrong-password', async () => {
    const form = programForm(page, 'newinfo');
    await form.locator('select[name="Group"]').selectOption('Workshop');
    await form.locator('input[name="password"]').fill('fixit');
    await submit(page, form.locator('input[type="submit"]'));
    await sees(page, 'Password Required!');
    // The change form comes back with what was typed.
    assert.equal(await programForm(page, 'newinfo').locator('select[name="Group"]').inputValue(), 'Workshop');
  });

  await step(page, 'staff-change', async () => {
    const form = programForm(page, 'newinfo');
    await form.locator('input[name="password"]').fill('joinus');
    await submit(page, form.locator('input[type="submit"]'));
    await sees(page, '"Grace Hopper" changed!');
    assert.equal(await page.locator('select[name="Group"]').inputValue(), 'Workshop');
  });

  await step(page, 'staff-delete', async () => {
    const form = programForm(page, 'delete').first();
    assert.equal(await form.locator('input[name="name"]').inputValue(), 'Grace Hopper');
    await form.locator('input[name="password"]').fill('joinus');
    await submit(page, form.locator('input[type="submit"]'));
    await sees(page, 'The following entry was deleted!');
    assert.equal(await programForm(page, 'add').locator('select[name="Group"]').inputValue(), 'Workshop');
  });

  await step(page, 'staff-undo', async () => {
    const form = programForm(page, 'add');
    await form.locator('input[name="password"]').fill('joinus');
    await submit(page, form.locator('input[type="submit"]'));
    await sees(page, 'Your entry has been added!');
    assert.equal(await page.locator('input[name="Name"]').inputValue(), 'Grace Hopper');
    assert.equal(await page.locator('textarea[name="Notes"]').inputValue(), 'Lens bench\nRoom 12');
  });

  await step(page, 'staff-master-password', async () => {
    await page.goto(`${base}/staff/`);
    await page.locator('#list-all input[name="password"]').fill('HILLSIDE');
    await submit(page, page.locator('#list-all input[type="submit"]'));
    await sees(page, 'Everyone at Hillside Lab');
    await sees(page, '2 Entries were Found!');
  });
  await page.close();
}

await browser.close();
console.log(`browser: ${steps.count} steps, ${requests} requests from the browser, screenshots in ${shots}`);
