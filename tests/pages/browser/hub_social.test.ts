// The hub's social tab against the real game server, between real runs: codes,
// friends (the chosen target, removing one, none at all), visits with their
// cooldown, public visits and the mailbox.
import { describe, expect, it } from 'vitest';
import { expectSecondsLeft, secondsOf } from './countdown';
import { authOf, type TestRun } from './gameClient';
import type { Hub } from './hubHarness';
import { useHubSuite } from './hubSuite';
import { requestEventsDelivered } from './pageTurns';


const suite = useHubSuite();
const { server, client } = suite;

const MARKUP_NAME = '<img src=x onerror=__i=1>Lu';

async function socialHub(run: TestRun, fakeClock = false): Promise<Hub> {
  const hub = await suite.open({ config: { apiBaseUrl: server.url }, auth: authOf(run), fakeClock });
  await expect.poll(() => hub.text('#hubSubtitle')).toContain(`Run ${run.runId.slice(0, 8)}…`);
  await expect.poll(() => hub.text('#hofList')).not.toBe('');
  // The buttons are wired once every load of the start has answered.
  await hub.settled();
  await hub.page.click('.tab[data-tab="social"]');
  return hub;
}

async function expectNoInjectedMarkup(hub: Hub): Promise<void> {
  expect(await hub.page.locator('#tab-social img, #tab-ranking img').count()).toBe(0);
  expect(await hub.page.evaluate(() => (window as unknown as { __i?: number }).__i)).toBeUndefined();
}

async function friends(a: TestRun, b: TestRun): Promise<void> {
  await client.ok('POST', '/api/friends/connect', a.token, { friend_code: (await client.privacy(b)).friend_code });
}

describe('codes and friends', () => {
  it('rotates both codes and adds a friend by its code typed loosely', async () => {
    const anna = await client.hatchedRun('Anna');
    const bert = await client.hatchedRun('Bert');
    const hub = await socialHub(anna);
    const before = await client.privacy(anna);
    expect(await hub.text('#pubCodeVal')).toBe(before.pub_code);
    expect(await hub.text('#friendCodeVal')).toBe(before.friend_code);

    await hub.page.click('#btnRotatePub');
    await expect.poll(hub.toasts).toContain('Öffentlicher Code rotiert.');
    await hub.page.click('#btnRotateFriend');
    await expect.poll(hub.toasts).toContain('Freundes-Code rotiert.');
    const after = await client.privacy(anna);
    expect(after.pub_code).not.toBe(before.pub_code);
    expect(after.friend_code).not.toBe(before.friend_code);
    expect(await hub.text('#pubCodeVal')).toBe(after.pub_code);
    expect(await hub.text('#friendCodeVal')).toBe(after.friend_code);
    // The old friend code is gone on the server.
    expect((await client.call('POST', '/api/friends/connect', bert.token, { friend_code: before.friend_code })).status).toBe(404);

    // A public code in the friend field sends nothing.
    await hub.page.fill('#friendCodeInput', after.pub_code);
    await hub.page.click('#btnAddFriend');
    await expect.poll(hub.toasts).toContain(
      'Das ist ein öffentlicher PUB-Code – für Desktop-Freunde wird ein FRD-…-Code benötigt.',
    );

    const bertCode = (await client.privacy(bert)).friend_code;
    await hub.page.fill('#friendCodeInput', `  ${bertCode.toLowerCase()} `);
    await hub.page.click('#btnAddFriend');
    await expect.poll(hub.toasts).toContain('Freund verbunden! (1 Desktop-Gast/Gäste aktiv)');
    expect(await hub.page.inputValue('#friendCodeInput')).toBe('');
    expect(await hub.text('#friendList')).toMatch(/^Bert \(.+ · .+\) — Lv\.\d+ · \S+Pet hinschickenEntfernen$/);
    expect(await hub.page.locator('#friendTargetSelect option').allTextContents()).toEqual([
      expect.stringMatching(/^Bert \(Lv\.\d+\)$/),
    ]);
    expect(await hub.page.inputValue('#friendTargetSelect')).toBe(bert.runId);
    expect((await hub.emits('run-changed')).length).toBeGreaterThan(0);
    // Both sides are friends now.
    const bertsFriends = (await client.ok('GET', '/api/friends/snapshots', bert.token)).guests as { run_id: string }[];
    expect(bertsFriends.map((f) => f.run_id)).toEqual([anna.runId]);
    await hub.close();
  });

  it('tells the user when a code rotation fails and keeps the shown code', async () => {
    const run = await client.hatchedRun('Gone');
    const hub = await socialHub(run);
    const shown = await hub.text('#pubCodeVal');
    await client.ok('POST', '/api/runs/kill', run.token);
    await hub.page.click('#btnRotatePub');
    await expect.poll(hub.toasts).toContain('Öffentlicher Code nicht rotiert: Dieser Run wurde beendet.');
    expect(await hub.text('#pubCodeVal')).toBe(shown);
    await hub.close();
  });
});

describe('the friends list', () => {
  it('keeps the chosen target over a reload; removing that friend drops it and tells the overlay', async () => {
    const anna = await client.hatchedRun('Anna');
    const others = [await client.hatchedRun('Bert'), await client.hatchedRun('Cleo'), await client.hatchedRun('Dani')];
    for (const other of others) await friends(other, anna);
    const cleo = others[1];
    const hub = await socialHub(anna);
    await expect.poll(() => hub.page.locator('#friendTargetSelect option').count()).toBe(4);
    expect(await hub.page.inputValue('#friendTargetSelect')).toBe('all');
    expect(await hub.page.locator('#friendTargetSelect option').first().textContent()).toBe('Alle Freunde (3)');
    await hub.page.selectOption('#friendTargetSelect', cleo.runId);
    await expect.poll(() => hub.text('#visitPreviewInfo')).toMatch(/^Ziel: Cleo · /);

    // A reload of the list (the server answers again) keeps the choice.
    // The list is built anew from the reply: its old options are gone then.
    await hub.page.evaluate(() => {
      for (const option of Array.from(document.querySelectorAll<HTMLOptionElement>('#friendTargetSelect option'))) {
        option.dataset.before = '1';
      }
    });
    await hub.fire('server-recovered');
    await expect.poll(() => hub.page.locator('#friendTargetSelect option[data-before]').count()).toBe(0);
    expect(await hub.page.inputValue('#friendTargetSelect')).toBe(cleo.runId);

    await hub.page.locator('#friendList li', { hasText: 'Cleo' }).getByRole('button', { name: 'Entfernen' }).click();
    await expect.poll(hub.toasts).toContain('„Cleo“ aus der Freundesliste entfernt.');
    await expect.poll(() => hub.page.locator('#friendList li').count()).toBe(2);
    expect(await hub.text('#friendList')).not.toContain('Cleo');
    expect(await hub.page.inputValue('#friendTargetSelect')).toBe('all');
    expect(await hub.page.locator('#friendTargetSelect option').allTextContents()).toEqual([
      'Alle Freunde (2)',
      expect.stringMatching(/^Bert \(Lv\.\d+\)$/),
      expect.stringMatching(/^Dani \(Lv\.\d+\)$/),
    ]);
    const left = (await client.ok('GET', '/api/friends/snapshots', anna.token)).guests as { pet_name: string }[];
    expect(left.map((f) => f.pet_name).sort()).toEqual(['Bert', 'Dani']);
    expect((await hub.emits('run-changed')).length).toBe(1);
    await hub.close();
  });

  it('without friends offers no target: the visit controls are locked and say to connect one first', async () => {
    const solo = await client.hatchedRun('Solo');
    const hub = await socialHub(solo);
    await expect.poll(() => hub.page.isDisabled('#btnTriggerVisit')).toBe(true);
    expect(await hub.page.locator('#friendTargetSelect option').allTextContents()).toEqual(['Keine Freunde']);
    expect(await hub.page.isDisabled('#friendTargetSelect')).toBe(true);
    expect(await hub.page.isDisabled('#friendDurationSelect')).toBe(true);
    expect(await hub.text('#visitPreviewInfo')).toBe('Verbinde zuerst mindestens einen Freund über seinen FRD-…-Code.');
    expect(await hub.text('#friendList')).toBe(
      'Noch keine aktiven Desktop-Freunde (Snapshot aktualisiert sich alle paar Sekunden).',
    );
    const visits: string[] = [];
    hub.page.on('request', (r) => {
      if (r.url().endsWith('/api/friends/send-visit')) visits.push(r.url());
    });
    await hub.page.click('#btnTriggerVisit', { force: true });
    await requestEventsDelivered(hub.page);
    expect(visits).toEqual([]);
    await hub.close();
  });
});

describe('visits', () => {
  it('sends the pet with a chosen preset and counts the cooldown down', async () => {
    const dora = await client.hatchedRun('Dora');
    const emil = await client.hatchedRun('Emil');
    await friends(dora, emil);
    const hub = await socialHub(dora, true);
    await expect.poll(() => hub.text('#friendList')).toContain('Emil');
    expect(await hub.text('#visitPreviewInfo')).toBe(
      'Ziel: Emil · Dauer: Kurz (Basis-Boost für Sender & Gastgeber · keine lokalen XP) · Basis-Cooldown: mind. 7 Min. 30 Sek. (bzw. bis Rückkehr)',
    );

    await hub.page.selectOption('#friendDurationSelect', 'coffee');
    await hub.page.fill('#friendVisitMsgInput', '  Bis gleich <3 ');
    await hub.page.click('#btnTriggerVisit');
    // The cooldown part ends with its own full stop after "Sek.".
    await expect.poll(hub.toasts).toContain(
      'Pet bricht zu „Emil“ auf (3 Min.)! · Nachricht: „Bis gleich <3“ Cooldown: 7 Min. 30 Sek. Reisebonus (+4 Likes = +100 XP) wartet im Briefkasten.',
    );
    const sent = await hub.emits('friend-visit-sent');
    expect(sent).toHaveLength(1);
    expect(sent[0].payload).toMatchObject({ target_name: 'Emil', duration_seconds: 180, message: 'Bis gleich <3' });
    expect(await hub.page.inputValue('#friendVisitMsgInput')).toBe('');
    expect(await hub.text('#mailboxList')).toContain('Reisebonus von Emil: Bis gleich <3 (+100 XP)');

    // The count-down ticks without server calls.
    await hub.page.clock.runFor(1000);
    const seconds = (text: string): number => {
      const m = /(\d\d):(\d\d)/.exec(text);
      return m ? Number(m[1]) * 60 + Number(m[2]) : -1;
    };
    const waitBefore = seconds(await hub.text('#btnTriggerVisit'));
    expect(waitBefore).toBeGreaterThan(400);
    expect(await hub.page.isDisabled('#btnTriggerVisit')).toBe(true);
    expect(await hub.page.isDisabled('.btn-visit-friend')).toBe(true);
    expect(await hub.page.isDisabled('#hubPatBtn')).toBe(true);
    // The trip's time left, from the page's time at the tick in the second just run.
    const banner = await hub.text('#hubAwayBanner');
    expect(banner).toMatch(/^🧳 Dein Pet ist noch auf Besuchsreise \(\d\d:\d\d\) – unterwegs/);
    const pageNow = await hub.page.evaluate(() => Date.now());
    expectSecondsLeft(secondsOf(banner), Date.parse((sent[0].payload as { away_until: string }).away_until), pageNow - 1000, pageNow);
    await hub.page.clock.runFor(60_000);
    expect(seconds(await hub.text('#btnTriggerVisit'))).toBe(waitBefore - 60);
    expect(await hub.text('#btnTriggerVisit')).toMatch(/^Warten \(\d\d:\d\d\)$/);
    expect(await hub.text('#visitPreviewInfo')).toMatch(/^🧳 Unterwegs: noch \d\d:\d\d · Cooldown: noch \d\d:\d\d \| Ziel: Emil · Dauer: Auf einen Kaffee/);
    await hub.close();
  });

  it('names the remaining cooldown when the server refuses a visit with 429, and shows it from then on', async () => {
    const fynn = await client.hatchedRun('Fynn');
    const gina = await client.hatchedRun('Gina');
    await friends(fynn, gina);
    const hub = await socialHub(fynn);
    await expect.poll(() => hub.text('#friendList')).toContain('Gina');
    // The overlay (or another computer) sent the pet meanwhile; the hub does not know yet.
    const trip = await client.ok('POST', '/api/friends/send-visit', fynn.token, { friend_run_id: gina.runId });
    const cooldownEnd = Date.parse(String(trip.visit_cooldown_until));
    expect(await hub.page.isDisabled('.btn-visit-friend')).toBe(false);

    const pressedAt = Date.now();
    await hub.page.click('.btn-visit-friend');
    const refusal = /^Besuchs-Cooldown aktiv: noch (\d+ Min\.( \d+ Sek\.)?|\d+ Sek\.) warten\.$/;
    let said = '';
    await expect.poll(async () => (said = (await hub.toasts()).find((t) => refusal.test(t)) ?? '')).not.toBe('');
    // The cooldown left as the server counted it, and as the button counts it down from then on.
    expectSecondsLeft(secondsOf(said), cooldownEnd, pressedAt, Date.now());
    let button = '';
    await expect.poll(async () => (button = await hub.text('#btnTriggerVisit'))).toMatch(/^Warten \(\d\d:\d\d\)$/);
    expectSecondsLeft(secondsOf(button), cooldownEnd, pressedAt, Date.now());
    expect(await hub.emits('friend-visit-sent')).toEqual([]);
    await hub.close();
  });
});

describe('public visit and mailbox', () => {
  it('looks a pet up by its public code and leaves a like and a greeting in its mailbox', async () => {
    const hanna = await client.hatchedRun('Hanna');
    const tom = await client.hatchedRun('Tom');
    const tomPub = (await client.privacy(tom)).pub_code;
    const hub = await socialHub(hanna);

    // A friend code in the visit field sends nothing.
    await hub.page.fill('#visitCodeInput', (await client.privacy(tom)).friend_code);
    await hub.page.click('#btnVisitPub');
    await expect.poll(() => hub.text('#visitResult')).toMatch(/^Das ist ein Freundes-Code \(FRD-…\)/);
    expect(await hub.page.isHidden('#mailboxSendBox')).toBe(true);

    await hub.page.fill('#visitCodeInput', `  ${tomPub.toLowerCase()} `);
    await hub.page.click('#btnVisitPub');
    await expect.poll(hub.toasts).toContain('Besuch geladen: Tom');
    expect(await hub.page.inputValue('#visitCodeInput')).toBe(tomPub);
    expect(await hub.text('#visitResult')).toMatch(new RegExp(`^Tom \\(${tomPub}\\): .+ \\(.+\\), Lv\\.\\d+ · Status: \\S+$`));
    expect(await hub.page.isHidden('#mailboxSendBox')).toBe(false);

    await hub.page.click('#btnSendLike');
    await expect.poll(hub.toasts).toContain('Like (+25 XP Boost) in den Briefkasten gelegt!');
    await hub.page.fill('#mailboxMsgInput', '  <b>Hallo</b> Tom ');
    await hub.page.click('#btnSendGreeting');
    await expect.poll(hub.toasts).toContain('Gruß gesendet!');

    const items = await client.mailbox(tom);
    expect(items.map((i) => [i.kind, i.sender_label, i.payload])).toEqual([
      ['like', 'Hanna', ''],
      ['greeting', 'Hanna', '<b>Hallo</b> Tom'],
    ]);
    await hub.close();
  });

  it('lists the mailbox as text and collects it', async () => {
    const ida = await client.hatchedRun('Ida');
    const idaPub = (await client.privacy(ida)).pub_code;
    await client.ok('POST', `/api/mailbox/${idaPub}`, undefined, { kind: 'like', payload: '', sender_label: MARKUP_NAME });
    await client.ok('POST', `/api/mailbox/${idaPub}`, undefined, {
      kind: 'greeting',
      payload: '<i>hi</i>',
      sender_label: 'Jo',
    });
    const hub = await socialHub(ida);
    await hub.page.click('#btnRefreshMailbox');
    await expect.poll(() => hub.page.locator('#mailboxList li').allTextContents()).toEqual([
      `Like von ${MARKUP_NAME} (+25 XP)`,
      expect.stringMatching(/^Gruß von Jo: <i>hi<\/i>( \(\+\d+ XP\))?$/),
    ]);
    expect(await hub.page.locator('#mailboxList li strong').allTextContents()).toEqual(['Like', 'Gruß']);
    await expectNoInjectedMarkup(hub);

    await hub.page.click('#btnCollectMailbox');
    await expect.poll(hub.toasts).toContainEqual(
      expect.stringMatching(/^2 Briefkasten-Einträge abgeholt \(\+\d+ XP, \+1 Likes\)!$/),
    );
    await expect.poll(() => hub.text('#mailboxList')).toBe('Briefkasten ist leer.');
    // The events go out after the list is redrawn: wait for the last of them.
    await expect
      .poll(async () => {
        const names = (await hub.emits()).map((e) => e.event);
        const at = names.indexOf('mailbox-collected');
        return at >= 0 && names.indexOf('run-changed', at) > at;
      })
      .toBe(true);
    const events = (await hub.emits()).map((e) => e.event);
    const collected = events.indexOf('mailbox-collected');
    expect(collected).toBeGreaterThanOrEqual(0);
    expect(events.indexOf('run-changed', collected)).toBeGreaterThan(collected);
    expect((await hub.emits('mailbox-collected'))[0].payload).toMatchObject({ collected: 2, likes_gained: 1 });
    expect(await client.mailbox(ida)).toEqual([]);
    await hub.close();
  });
});
