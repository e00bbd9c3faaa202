// Refused saves of the page's dialogs, checked as a table. Each row opens its
// dialog, fills it and submits it, and must see exactly its refusal in the
// dialog's error line, with the dialog still open and the browser store as it
// was. A row marked `typed` is filled through the keyboard and mouse as a user
// does (one such row per form); every other row is filled and submitted by
// the page script in one step, so the table costs no browser round trip per field.
import assert from 'node:assert/strict';
import { storedText } from '../support/app.mjs';
import { goTo, submitRefused } from './records-support.mjs';
import { fill } from './workflow-steps.mjs';

// A row: { name, view, open, values, message, offered, typed }. `view` is the
// view whose control `open` (a selector) opens the dialog; `values` maps field
// names to text, a boolean for a checkbox or the value of a radio button;
// `offered` maps select names to a value the form does not offer, added to the
// select and chosen.
export async function expectRefusals(page, rows) {
  const before = await storedText(page);
  for (const row of rows) {
    const what = row.name ?? JSON.stringify(row.values);
    const shown = row.typed ? await refusedAsTyped(page, row) : await refusedInPage(page, row);
    assert.equal(shown.message, row.message, what);
    assert.equal(shown.open, true, `${what}: the dialog stays open`);
    if (row.typed) await page.keyboard.press('Escape');
    assert.equal(await storedText(page), before, `${what}: nothing was stored`);
  }
}

async function refusedAsTyped(page, row) {
  await goTo(page, row.view);
  await page.click(row.open);
  await page.waitForSelector('#modal-form');
  await offer(page, row.offered);
  await fill(page, row.values);
  const message = await submitRefused(page);
  return { message, open: await page.locator('#modal-form').count() === 1 };
}

async function offer(page, offered = {}) {
  await page.evaluate((choices) => {
    for (const [name, value] of Object.entries(choices)) {
      const select = document.querySelector(`#modal-form [name="${name}"]`);
      select.add(new Option(value, value));
      select.value = value;
    }
  }, offered);
}

async function refusedInPage(page, row) {
  return page.evaluate(async ({ view, open, values, offered = {} }) => {
    const turn = () => new Promise((resolve) => { setTimeout(resolve, 0); });
    const tab = document.querySelector(`#sidebar [data-action="navigate"][data-view="${view}"]`);
    if (!tab.classList.contains('active')) {
      tab.click();
      // The page draws a change once the task that made it has ended.
      await turn();
    }
    document.querySelector(open).click();
    const form = document.getElementById('modal-form');
    if (!form) return { message: `no dialog opened by ${open}`, open: false };
    for (const [name, value] of Object.entries(offered)) form.querySelector(`[name="${name}"]`).add(new Option(value, value));
    for (const [name, value] of Object.entries({ ...offered, ...values })) {
      const controls = [...form.querySelectorAll(`[name="${name}"]`)];
      const control = controls.find((el) => el.type !== 'radio' || el.value === value);
      if (!control) return { message: `no field ${name} for ${value}`, open: true };
      if (control.type === 'radio') control.checked = true;
      else if (control.type === 'checkbox') control.checked = value;
      else control.value = value;
      control.dispatchEvent(new Event('input', { bubbles: true }));
      control.dispatchEvent(new Event('change', { bubbles: true }));
    }
    form.requestSubmit();
    const line = document.getElementById('form-error');
    const submit = form.querySelector('[type=submit]');
    const deadline = performance.now() + 5000;
    while (!(line.textContent && !submit.disabled) && performance.now() < deadline) await turn();
    const shown = { message: line.textContent, open: form.isConnected };
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    return shown;
  }, row);
}
