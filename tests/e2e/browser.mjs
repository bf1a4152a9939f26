// What the browser walks share: headless Chromium started as the walks need
// it, numbered steps that each leave a screenshot, and the checks of what a
// visitor reads.
// CHROMIUM names the browser (default: chromium on PATH, /usr/bin/chromium).
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    return '/usr/bin/chromium';
  }
}

// The browser and a context with this viewport and a 15 s timeout.
export async function openBrowser(viewport) {
  const executablePath = findChromium();
  if (!existsSync(executablePath)) throw new Error(`no browser at ${executablePath}`);
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      // Chromium's sandbox refuses to run as root; as anyone else it stays on.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
  });
  const context = await browser.newContext({ viewport });
  context.setDefaultTimeout(15000);
  return { browser, context };
}

// Numbered steps, each leaving a screenshot in `shots` (emptied first),
// whether its checks pass or not.
export class Steps {
  constructor(shots) {
    this.shots = shots;
    this.count = 0;
    rmSync(shots, { recursive: true, force: true });
    mkdirSync(shots, { recursive: true });
  }

  async step(page, name, body) {
    this.count += 1;
    const label = `${String(this.count).padStart(2, '0')}-${name}`;
    try {
      await body();
    } finally {
      await page.screenshot({ path: join(this.shots, `${label}.png`), fullPage: true });
    }
    console.log(`ok ${this.count} ${name}`);
  }
}

// What the visitor reads on the page (or in one part of it).
const shownText = (where) => (where.goto ? where.locator('body') : where).innerText();
export async function sees(where, text) {
  const shown = await shownText(where);
  assert.ok(shown.includes(text), `page does not show "${text}":\n${shown.slice(0, 800)}`);
}
export async function seesNot(where, text) {
  const shown = await shownText(where);
  assert.ok(!shown.includes(text), `page shows "${text}"`);
}

// Submits by clicking the button and waits for the page it leads to.
export async function submit(page, button) {
  await Promise.all([page.waitForNavigation(), button.click()]);
}
