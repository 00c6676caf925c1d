// The hub at its window's size (960 × 700): in the long tabs the result of an
// action is in view where the user pressed its button, without scrolling.
import { describe, expect, it } from 'vitest';
import { authOf, type TestRun } from './gameClient';
import type { Hub } from './hubHarness';
import { useHubSuite } from './hubSuite';

const suite = useHubSuite();
const { server, client } = suite;

const HUB_WINDOW = { width: 960, height: 700 };

interface Runs {
  anna: TestRun;
  bertPub: string;
  carlCode: string;
}

async function furnishedRuns(): Promise<Runs> {
  const anna = await client.hatchedRun('Anna');
  const bert = await client.hatchedRun('Bert');
  const carl = await client.hatchedRun('Carl');
  // Enough in the lists that the social tab is as long as a streamer's.
  for (let n = 0; n < 6; n += 1) {
    await client.ok('POST', `/api/mailbox/${(await client.privacy(anna)).pub_code}`, undefined, {
      kind: 'greeting',
      payload: `Hallo Nummer ${n}`,
      sender_label: 'Bert',
    });
  }
  await client.ok('POST', '/api/friends/connect', anna.token, { friend_code: (await client.privacy(bert)).friend_code });
  return { anna, bertPub: (await client.privacy(bert)).pub_code, carlCode: (await client.privacy(carl)).friend_code };
}

/** Whether the element lies inside the window's view and nothing covers its middle. */
function inView(hub: Hub, selector: string): Promise<boolean> {
  return hub.page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el) return false;
    const r = el.getBoundingClientRect();
    if (r.height === 0 || r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth) return false;
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit !== null && (hit === el || el.contains(hit));
  }, selector);
}

interface ActionInView {
  tab: string;
  button: string;
  result: string | RegExp;
  prepare?: (hub: Hub, runs: Runs) => Promise<void>;
}

async function showMailboxButtons(hub: Hub, runs: Runs): Promise<void> {
  await hub.page.fill('#visitCodeInput', runs.bertPub);
  await hub.page.click('#btnVisitPub');
  await expect.poll(() => hub.page.isVisible('#mailboxSendBox')).toBe(true);
}

const ACTIONS: ActionInView[] = [
  { tab: 'social', button: '#btnSendLike', result: 'Like (+25 XP Boost) in den Briefkasten gelegt!', prepare: showMailboxButtons },
  { tab: 'social', button: '#btnSendGreeting', result: 'Gruß gesendet!', prepare: showMailboxButtons },
  {
    tab: 'social',
    button: '#btnAddFriend',
    result: /^Freund verbunden!/,
    prepare: (hub, runs) => hub.page.fill('#friendCodeInput', runs.carlCode),
  },
  { tab: 'social', button: '#btnTriggerVisit', result: /^Pet bricht zu „Bert“ auf/ },
  { tab: 'appearance', button: '#btnSaveItems', result: 'Accessoires gespeichert & mit Overlay/OBS synchronisiert!' },
  { tab: 'settings', button: '#btnSaveSettings', result: /^Gespeichert! Server: / },
  {
    tab: 'settings',
    button: '#btnRecoverRun',
    result: 'Run erfolgreich wiederhergestellt!',
    prepare: (hub, runs) => hub.page.fill('#recoverInput', runs.anna.recoverySecret),
  },
];

describe('the status line in the long tabs', () => {
  it.each(ACTIONS)('$tab: the result of $button is in view without scrolling', async (action) => {
    const runs = await furnishedRuns();
    const hub = await suite.open({ config: { apiBaseUrl: server.url }, auth: authOf(runs.anna) });
    await hub.page.setViewportSize(HUB_WINDOW);
    await expect.poll(() => hub.text('#hubSubtitle')).toContain('„Anna“');
    await expect.poll(() => hub.text('#friendList')).toContain('Bert');
    await expect.poll(() => hub.page.locator('#mailboxList li').count()).toBe(6);
    await hub.page.click(`.tab[data-tab="${action.tab}"]`);
    // The tab is longer than the window: the user scrolls to the button and presses it.
    expect(await hub.page.evaluate(() => document.documentElement.scrollHeight)).toBeGreaterThan(HUB_WINDOW.height);
    await action.prepare?.(hub, runs);
    await hub.page.click(action.button);
    await expect.poll(() => hub.text('#hubToast')).toMatch(action.result);
    expect(await inView(hub, '#hubToast')).toBe(true);
  });
});
