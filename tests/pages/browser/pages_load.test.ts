// Both built pages load in Chromium, run their script modules and reach the
// shell through the page bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { distDir, launchChromium, serveFolder, type ChromiumHandle, type StaticServer } from './chromium';

let chromium: ChromiumHandle;
let server: StaticServer;

beforeAll(async () => {
  [chromium, server] = await Promise.all([launchChromium(), serveFolder(distDir)]);
});

afterAll(async () => {
  await Promise.all([chromium?.close(), server?.close()]);
});

// The overlay shows that it ran by its element tree being live; the hub by
// its status line, which it fills from the game-server loads of its start-up.
describe.each([
  ['index.html', '#overlayRoot.overlay-root #petDock #avatarContainer[data-hit="true"]'],
  ['hub.html', '#hubToast:not(:text-is("Bereit."))'],
])('%s', (file, readySelector) => {
  it('runs its script module with the shared module and reaches the shell', async () => {
    const tab = await chromium.browser.newPage();
    const errors: string[] = [];
    tab.on('pageerror', (e) => errors.push(e.message));
    await tab.addInitScript(() => {
      (window as unknown as { __vesk: unknown }).__vesk = {
        invoke: () => Promise.resolve(null),
        listen: () => Promise.resolve(() => undefined),
        emit: () => Promise.resolve(),
        appVersion: () => Promise.resolve('0.1.21'),
      };
    });
    await tab.goto(`${server.url}/${file}`);
    await tab.waitForSelector(readySelector, { state: 'attached' });
    const sharedStyle = await tab.evaluate(() =>
      Array.from(document.querySelectorAll('link[rel="stylesheet"]')).map((l) => l.getAttribute('href')),
    );
    expect(sharedStyle.some((href) => href?.startsWith('/assets/sound-'))).toBe(true);
    expect(errors).toEqual([]);
    await tab.close();
  });
});
