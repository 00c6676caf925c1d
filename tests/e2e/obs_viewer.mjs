// A viewer of the browser source: opens the page in headless Chromium and
// prints, one JSON object a line, what a viewer sees appear on it.
//
//   node obs_viewer.mjs http://127.0.0.1:PORT/obs?profile=chat
//
// Lines: {"seen":"pet","pill":"Lv.2"} once the pet is drawn and its pictures
// have loaded; {"seen":"symbol","text":"✨ +10","shown":true} for each symbol
// that floats up (shown: inside the page and not transparent);
// {"seen":"animation","name":"chibi-pat"} for each one-shot animation that
// starts on the pet. Ends when its standard input closes.
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

// The launch flags the page tests use too.
const chromiumArgs = JSON.parse(
  readFileSync(new URL('../support/chromium_flags.json', import.meta.url), 'utf8'),
);

// Runs in the page: watches for symbols and animations the way they are drawn.
function watchPage() {
  const report = (record) => window.reportSeen(JSON.stringify(record));
  const shown = (element) => {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return (
      box.width > 0 &&
      box.height > 0 &&
      box.right > 0 &&
      box.bottom > 0 &&
      box.left < window.innerWidth &&
      box.top < window.innerHeight &&
      style.visibility !== 'hidden' &&
      style.display !== 'none'
    );
  };
  document.addEventListener('animationstart', (event) => {
    if (event.target instanceof Element && event.target.closest('.avatar-box')) {
      report({ seen: 'animation', name: event.animationName });
    }
  });
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (node instanceof Element && node.classList.contains('particle')) {
          report({ seen: 'symbol', text: node.textContent, shown: shown(node) });
        }
      }
    }
  }).observe(document, { childList: true, subtree: true });
  let petReported = false;
  const petCheck = setInterval(() => {
    const pictures = Array.from(document.querySelectorAll('#obsStage img'));
    const pill = document.getElementById('obsNamePill');
    if (petReported || pictures.length === 0 || !pictures.every((img) => img.complete && img.naturalWidth > 0)) {
      return;
    }
    petReported = true;
    clearInterval(petCheck);
    report({ seen: 'pet', pill: pill && !pill.classList.contains('hidden') ? pill.textContent : '' });
  }, 100);
}

const url = process.argv[2];
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
const page = await browser.newPage({ viewport: { width: 480, height: 480 } });
await page.exposeFunction('reportSeen', (line) => process.stdout.write(`${line}\n`));
await page.addInitScript(`document.addEventListener('DOMContentLoaded', ${watchPage.toString()});`);
page.on('pageerror', (err) => process.stdout.write(`${JSON.stringify({ seen: 'error', text: String(err) })}\n`));
await page.goto(url);
process.stdout.write(`${JSON.stringify({ seen: 'opened' })}\n`);

process.stdin.resume();
await new Promise((done) => process.stdin.on('end', done));
await browser.close();
