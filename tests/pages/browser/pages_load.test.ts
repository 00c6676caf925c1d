// Both built pages load in Chromium, run their script modules and reach the
// shell through the page bridge.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useChromiumSite } from './suiteHooks';

const site = useChromiumSite();

/** The page with a shell that answers every call with nothing, once it is ready; page errors go to `errors`. */
async function openWithQuietShell(file: string, readySelector: string, errors: string[]): Promise<Page> {
  const tab = await site.browser.newPage();
  tab.on('pageerror', (e) => errors.push(e.message));
  await tab.addInitScript(() => {
    (window as unknown as { __vesk: unknown }).__vesk = {
      invoke: () => Promise.resolve(null),
      listen: () => Promise.resolve(() => undefined),
      emit: () => Promise.resolve(),
      appVersion: () => Promise.resolve('0.1.21'),
    };
  });
  await tab.goto(`${site.url}/${file}`);
  await tab.waitForSelector(readySelector, { state: 'attached' });
  return tab;
}

// The overlay shows that it ran by its element tree being live; the hub by
// its status line, which it fills from the game-server loads of its start-up.
describe.each([
  ['index.html', '#overlayRoot.overlay-root #petDock #avatarContainer[data-hit="true"]'],
  ['hub.html', '#hubToast:not(:text-is("Bereit."))'],
])('%s', (file, readySelector) => {
  it('runs its script module with the shared module and reaches the shell', async () => {
    const errors: string[] = [];
    const tab = await openWithQuietShell(file, readySelector, errors);
    const sharedStyle = await tab.evaluate(() =>
      Array.from(document.querySelectorAll('link[rel="stylesheet"]')).map((l) => l.getAttribute('href')),
    );
    expect(sharedStyle.some((href) => href?.startsWith('/assets/sound-'))).toBe(true);
    expect(errors).toEqual([]);
    await tab.close();
  });

  it('loads no frame and no script of another origin', async () => {
    const tab = await openWithQuietShell(file, readySelector, []);
    const foreign = 'http://127.0.0.1:9';
    const blocked = await tab.evaluate(async (other) => {
      const seen: string[] = [];
      document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));
      const frame = (src: string) => {
        const f = document.createElement('iframe');
        f.src = src;
        document.body.appendChild(f);
      };
      frame('data:text/html,<p>x</p>');
      frame(`${other}/frame.html`);
      const script = document.createElement('script');
      script.src = `${other}/foreign.js`;
      document.head.appendChild(script);
      // Each refusal reports once; the test's deadline bounds the wait.
      while (seen.length < 3) await new Promise((r) => setTimeout(r, 50));
      return seen.sort();
    }, foreign);
    // A data: frame, a frame and a script of another origin.
    expect(blocked).toEqual(['frame-src', 'frame-src', 'script-src-elem']);
    await tab.close();
  });
});