// The checks every modern page passes in the browser: axe-core's WCAG 2.0
// and 2.1 A and AA rules with no violation, a document no wider than the
// viewport, no visible text under 16 CSS px, an HTML5 doctype and lang.
import assert from 'node:assert/strict';
import { AxeBuilder } from '@axe-core/playwright';

// The smallest computed font size of any text a visitor can see, with
// where it is; form controls count with their own size.
export async function smallestText(page) {
  return page.evaluate(() => {
    let smallest = { size: Infinity, where: '' };
    const consider = (element, what) => {
      const style = getComputedStyle(element);
      const size = parseFloat(style.fontSize);
      if (size < smallest.size) smallest = { size, where: `${element.tagName} ${what}` };
    };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const box = range.getBoundingClientRect();
      if (box.width <= 1 || box.height <= 1) continue; // not shown (or shown to screen readers only)
      consider(node.parentElement, JSON.stringify(node.textContent.trim().slice(0, 30)));
    }
    for (const control of document.querySelectorAll('input:not([type=hidden]), select, textarea, button')) {
      if (control.getClientRects().length) consider(control, control.name || control.textContent.trim());
    }
    return smallest;
  });
}

export async function audit(page, label) {
  const axe = await new AxeBuilder({ page }).withTags(['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']).analyze();
  const violations = axe.violations.map(
    (v) => `${v.id} (${v.impact}): ${v.help}\n    ${v.nodes.map((n) => n.target.join(' ')).slice(0, 5).join('\n    ')}`,
  );
  assert.equal(violations.length, 0, `${label}: axe violations:\n  ${violations.join('\n  ')}`);
  const widths = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  assert.ok(widths[0] <= widths[1], `${label}: document ${widths[0]} px wide in a ${widths[1]} px viewport`);
  const smallest = await smallestText(page);
  assert.ok(smallest.size >= 16, `${label}: text of ${smallest.size} px: ${smallest.where}`);
  assert.equal(await page.evaluate(() => document.doctype?.name), 'html');
  assert.equal(await page.locator('html').getAttribute('lang'), 'en');
}

