// One press, one request: every hub button that sends something to the game
// server or the native side sends once for a double click, also while the
// reply is late; key repeat and impatient clicks while a request is under way
// send nothing more, and the button sends again once the reply is in.
import { describe, expect, it } from 'vitest';
import { authOf, type TestRun } from './gameClient';
import type { Hub } from './hubHarness';
import { useHubSuite } from './hubSuite';
import { nativeReplies, releaseNative, setNativeReplies } from './nativeReplies';
import { gateRequests } from './requestGate';

const suite = useHubSuite();
const { server, client } = suite;

/** Anna, signed in; Bert her friend with a public code; Carl not yet a friend; a like in Anna's mailbox. */
interface World {
  anna: TestRun;
  bert: TestRun;
  bertPub: string;
  carlFriendCode: string;
}

async function world(): Promise<World> {
  const [anna, bert, carl] = [
    await client.hatchedRun('Anna'),
    await client.hatchedRun('Bert'),
    await client.hatchedRun('Carl'),
  ];
  await client.ok('POST', '/api/friends/connect', anna.token, {
    friend_code: (await client.privacy(bert)).friend_code,
  });
  const annaPub = (await client.privacy(anna)).pub_code;
  await client.ok('POST', `/api/mailbox/${annaPub}`, undefined, { kind: 'like', payload: '', sender_label: 'Bert' });
  return {
    anna,
    bert,
    bertPub: (await client.privacy(bert)).pub_code,
    carlFriendCode: (await client.privacy(carl)).friend_code,
  };
}

const UPDATE = { current_version: '0.1.21', version: '0.2.0', notes: '' };

async function hubOf(w: World, tab: string): Promise<Hub> {
  const hub = await suite.open({
    config: { apiBaseUrl: server.url },
    auth: authOf(w.anna),
    beforeLoad: nativeReplies({}),
  });
  hub.page.on('dialog', (dialog) => void dialog.accept());
  await expect.poll(() => hub.text('#hubSubtitle')).toContain('„Anna“');
  // The buttons are wired once every load of the start has answered, the hall
  // of fame's being only one of them.
  await expect.poll(() => hub.text('#hofList')).not.toBe('');
  await hub.settled();
  await expect.poll(() => hub.text('#friendList')).toContain('Bert');
  await hub.page.click(`.tab[data-tab="${tab}"]`);
  return hub;
}

async function showMailboxButtons(hub: Hub, w: World): Promise<void> {
  await hub.page.fill('#visitCodeInput', w.bertPub);
  await hub.page.click('#btnVisitPub');
  await expect.poll(() => hub.page.isVisible('#mailboxSendBox')).toBe(true);
}

async function showInstallButton(hub: Hub): Promise<void> {
  await setNativeReplies(hub.page, { check_app_update: { ok: UPDATE } });
  await hub.page.click('#btnCheckUpdate');
  await expect.poll(() => hub.page.isVisible('#btnInstallUpdate')).toBe(true);
}

interface SendingButton {
  name: string;
  tab: string;
  button: string;
  /** The game-server request it sends, or the native command it calls (with its reply). */
  sends: RegExp | { command: string; reply: unknown };
  prepare?: (hub: Hub, w: World) => Promise<void>;
}

const BUTTONS: SendingButton[] = [
  { name: 'Namen speichern', tab: 'status', button: '#btnSavePetName', sends: /^PATCH \/api\/runs\/name$/ },
  { name: 'Lumo-Lumo', tab: 'status', button: '#hubPatBtn', sends: /^POST \/api\/runs\/action$/ },
  { name: 'Like', tab: 'status', button: '#hubLikeBtn', sends: /^POST \/api\/runs\/action$/ },
  { name: 'Abo', tab: 'status', button: '#hubSubBtn', sends: /^POST \/api\/runs\/action$/ },
  { name: 'Run beenden', tab: 'status', button: '#btnKillRun', sends: /^POST \/api\/runs\/kill$/ },
  { name: 'Accessoires speichern', tab: 'appearance', button: '#btnSaveItems', sends: /^PATCH \/api\/runs\/items$/ },
  { name: 'Neu (öffentlicher Code)', tab: 'social', button: '#btnRotatePub', sends: /^POST \/api\/runs\/codes\/rotate$/ },
  { name: 'Neu (Freundes-Code)', tab: 'social', button: '#btnRotateFriend', sends: /^POST \/api\/runs\/codes\/rotate$/ },
  {
    name: 'Besuchen',
    tab: 'social',
    button: '#btnVisitPub',
    sends: /^GET \/api\/visit\//,
    prepare: (hub, w) => hub.page.fill('#visitCodeInput', w.bertPub),
  },
  { name: 'Like dalassen', tab: 'social', button: '#btnSendLike', sends: /^POST \/api\/mailbox\/PUB-/, prepare: showMailboxButtons },
  { name: 'Gruß senden', tab: 'social', button: '#btnSendGreeting', sends: /^POST \/api\/mailbox\/PUB-/, prepare: showMailboxButtons },
  { name: 'Alle abholen', tab: 'social', button: '#btnCollectMailbox', sends: /^POST \/api\/mailbox\/collect$/ },
  {
    name: 'Freund hinzufügen',
    tab: 'social',
    button: '#btnAddFriend',
    sends: /^POST \/api\/friends\/connect$/,
    prepare: (hub, w) => hub.page.fill('#friendCodeInput', w.carlFriendCode),
  },
  { name: 'Entfernen', tab: 'social', button: '#friendList li >> text=Entfernen', sends: /^DELETE \/api\/friends\// },
  { name: 'Pet auf Besuch schicken', tab: 'social', button: '#btnTriggerVisit', sends: /^POST \/api\/friends\/send-visit$/ },
  { name: 'Pet hinschicken', tab: 'social', button: '#friendList .btn-visit-friend', sends: /^POST \/api\/friends\/send-visit$/ },
  { name: 'Einstellungen speichern', tab: 'settings', button: '#btnSaveSettings', sends: /^PATCH \/api\/runs\/privacy$/ },
  {
    name: 'Run übernehmen',
    tab: 'settings',
    button: '#btnRecoverRun',
    sends: /^POST \/api\/runs\/recover$/,
    prepare: (hub, w) => hub.page.fill('#recoverInput', w.anna.recoverySecret),
  },
  { name: 'Nach Updates suchen', tab: 'settings', button: '#btnCheckUpdate', sends: { command: 'check_app_update', reply: null } },
  {
    name: 'Update installieren',
    tab: 'settings',
    button: '#btnInstallUpdate',
    sends: { command: 'install_app_update', reply: false },
    prepare: showInstallButton,
  },
];

describe('a double click on a sending button', () => {
  it.each(BUTTONS)('$name sends one request, also while the reply is late', async (b) => {
    const w = await world();
    const hub = await hubOf(w, b.tab);
    await b.prepare?.(hub, w);
    if (b.sends instanceof RegExp) {
      const pattern = b.sends;
      const gate = await gateRequests(hub.page, server.url);
      gate.hold(pattern);
      await hub.page.dblclick(b.button);
      await expect.poll(gate.held).toBeGreaterThanOrEqual(1);
      await gate.release();
      await gate.mark();
      expect(gate.sent(pattern)).toHaveLength(1);
    } else {
      const { command, reply } = b.sends;
      await setNativeReplies(hub.page, { [command]: { held: reply } });
      const before = (await hub.invokes(command)).length;
      await hub.page.dblclick(b.button);
      await expect.poll(async () => (await hub.invokes(command)).length).toBeGreaterThan(before);
      await releaseNative(hub.page);
      // Reading the record comes after both clicks were handled.
      expect((await hub.invokes(command)).length).toBe(before + 1);
    }
    expect(hub.errors).toEqual([]);
  });
});

describe('pressing one button again and again', () => {
  it('leaves one like per press that finds no request under way', async () => {
    const w = await world();
    const hub = await hubOf(w, 'social');
    await showMailboxButtons(hub, w);
    const gate = await gateRequests(hub.page, server.url);
    const likes = /^POST \/api\/mailbox\/PUB-/;
    const DONE = 'Like (+25 XP Boost) in den Briefkasten gelegt!';
    const done = async () => (await hub.toasts()).filter((t) => t === DONE).length;

    // A quick double click: the reply may be in before the second click, which still sends nothing.
    await hub.page.dblclick('#btnSendLike');
    await expect.poll(done).toBe(1);
    await gate.mark();
    expect(gate.sent(likes)).toHaveLength(1);

    // The reply is late: more clicks and key repeat on the focused button send nothing.
    gate.hold(likes);
    await hub.page.click('#btnSendLike');
    await expect.poll(gate.held).toBe(1);
    expect(await hub.page.getAttribute('#btnSendLike', 'aria-busy')).toBe('true');
    await hub.page.click('#btnSendLike');
    for (let repeat = 0; repeat < 3; repeat += 1) await hub.page.keyboard.press('Enter');
    await gate.mark();
    expect(gate.sent(likes)).toHaveLength(2);
    await gate.release();
    await expect.poll(done).toBe(2);
    expect(await hub.page.getAttribute('#btnSendLike', 'aria-busy')).toBeNull();

    // Once the reply is in, the next press sends again.
    await hub.page.click('#btnSendLike');
    await expect.poll(done).toBe(3);
    await gate.mark();
    expect(gate.sent(likes)).toHaveLength(3);
    // The server keeps one like per request.
    expect((await client.mailbox(w.bert)).filter((item) => item.kind === 'like')).toHaveLength(3);
  });
});
