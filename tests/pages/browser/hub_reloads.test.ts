// What the hub loads from the real game server after one of its own actions:
// the action announces the change to every window, this one included, and the
// hub then loads its run, its mailbox and its friends once each.
import { describe, expect, it } from 'vitest';
import { authOf, type TestRun } from './gameClient';
import type { Hub } from './hubHarness';
import { useHubSuite } from './hubSuite';
import { requestEventsDelivered } from './pageTurns';

const suite = useHubSuite();
const { server, client } = suite;


interface ActionCase {
  name: string;
  tab: 'status' | 'social';
  /** Prepares the server side; returns the friend code to type, if any. */
  prepare(run: TestRun): Promise<string>;
  act(hub: Hub, code: string): Promise<void>;
  message: RegExp;
}

const cases: ActionCase[] = [
  {
    name: 'the pat button',
    tab: 'status',
    prepare: async () => '',
    act: (hub) => hub.page.click('#hubPatBtn'),
    message: /^Aktion 'pat' verbucht!$/,
  },
  {
    name: 'saving the name',
    tab: 'status',
    prepare: async () => '',
    act: async (hub) => {
      await hub.page.fill('#petNameInput', 'Bello');
      await hub.page.click('#btnSavePetName');
    },
    message: /^Name auf „Bello“ gespeichert!$/,
  },
  {
    name: 'collecting the mailbox',
    tab: 'social',
    prepare: async (run) => {
      const pub = (await client.privacy(run)).pub_code;
      await client.ok('POST', `/api/mailbox/${pub}`, undefined, { kind: 'like', payload: '', sender_label: 'Jo' });
      return '';
    },
    act: (hub) => hub.page.click('#btnCollectMailbox'),
    message: /^1 Briefkasten-Einträge abgeholt/,
  },
  {
    name: 'adding a friend',
    tab: 'social',
    prepare: async () => (await client.privacy(await client.hatchedRun('Bert'))).friend_code,
    act: async (hub, code) => {
      await hub.page.fill('#friendCodeInput', code);
      await hub.page.click('#btnAddFriend');
    },
    message: /^Freund verbunden! \(1 Desktop-Gast\/Gäste aktiv\)$/,
  },
];

describe('after an action', () => {
  it.each(cases)('$name: the hub loads run, mailbox and friends once each', async (c) => {
    const run = await client.hatchedRun();
    const code = await c.prepare(run);
    const hub = await suite.open({ config: { apiBaseUrl: server.url }, auth: authOf(run) });
    await expect.poll(() => hub.text('#hubSubtitle')).toContain(`Run ${run.runId.slice(0, 8)}…`);
    await expect.poll(() => hub.text('#hofList')).not.toBe('');
    // The buttons are wired once every load of the start has answered.
    await hub.settled();
    await hub.page.click(`.tab[data-tab="${c.tab}"]`);
    // Counting starts after every request of the start and the tab switch.
    await requestEventsDelivered(hub.page);

    const loads: string[] = [];
    hub.page.on('request', (request) => {
      if (request.method() === 'GET' && request.url().startsWith(server.url)) {
        loads.push(new URL(request.url()).pathname);
      }
    });
    await c.act(hub, code);
    // The message follows the action's reload; a second round would have
    // started by then, or with the run-changed that every window hears.
    await expect.poll(hub.toasts).toContainEqual(expect.stringMatching(c.message));
    await requestEventsDelivered(hub.page);

    expect(loads.sort()).toEqual(['/api/friends/snapshots', '/api/mailbox', '/api/runs/me']);
    expect((await hub.emits('run-changed')).length).toBe(1);
    expect(hub.errors).toEqual([]);
  });
});
