// The hub's status tab against the real game server: the run's details,
// progress and milestones, the three actions (and the away refusal), saving
// and clearing the name, and ending the run into the hall of fame, with its
// name prompt and confirmation.
import type { Dialog } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { expectSecondsLeft, secondsOf } from './countdown';
import { authOf, type TestRun } from './gameClient';
import type { Hub } from './hubHarness';
import { useHubSuite } from './hubSuite';

const NAME_PROMPT =
  'Dein Pet hat noch keinen Namen für die Hall of Fame. Jetzt vergeben? (Leer lassen für „Namenlos“):';
const KILL_CONFIRM = 'Run wirklich beenden und in die Hall of Fame verschieben?';


const suite = useHubSuite();
const { server, client } = suite;

async function hubSignedInAs(run: TestRun, answers: { prompt: string | null; confirm: boolean }): Promise<{ hub: Hub; dialogs: string[][] }> {
  const hub = await suite.open({ config: { apiBaseUrl: server.url }, auth: authOf(run) });
  const dialogs: string[][] = [];
  hub.page.on('dialog', (dialog: Dialog) => {
    dialogs.push([dialog.type(), dialog.message(), dialog.defaultValue()]);
    if (dialog.type() === 'prompt') void (answers.prompt === null ? dialog.dismiss() : dialog.accept(answers.prompt));
    else void (answers.confirm ? dialog.accept() : dialog.dismiss());
  });
  await expect.poll(() => hub.text('#hubSubtitle')).toContain(`Run ${run.runId.slice(0, 8)}…`);
  // Buttons are wired once every load of the start has answered, the hall of
  // fame's being only one of them.
  await expect.poll(() => hub.text('#hofList')).not.toBe('');
  await hub.settled();
  return { hub, dialogs };
}

const rows = (hub: Hub) => hub.page.locator('#statusDetails > div').allTextContents();
const bar = (hub: Hub) => hub.page.evaluate(() => document.getElementById('hubXpFill')!.style.width);

describe('the run', () => {
  it('shows five detail rows, the progress in percent and as a bar, and no milestones yet', async () => {
    const run = await client.hatchedRun();
    const me = await client.me(run);
    const { hub } = await hubSignedInAs(run, { prompt: null, confirm: false });
    expect(await rows(hub)).toEqual([
      'Name: Noch namenlos',
      `Status: ${me.status}`,
      'Level: 1 (0 XP gesamt)',
      `Fortschritt: 0 / ${me.xp_for_next} XP (0 %)`,
      'Lumos / Likes / Subs: 0 / 0 / 0',
    ]);
    expect(await bar(hub)).toBe('0%');
    expect(await hub.page.locator('#milestoneList li').allTextContents()).toEqual(['Noch keine Meilensteine']);
    expect(await hub.page.locator('#statusDetails strong').allTextContents()).toEqual([
      'Name', 'Status', 'Level', 'Fortschritt', 'Lumos / Likes / Subs',
    ]);
  });

  // A new run's first level spans 100 XP, the second 150: a subscription's
  // 150 XP reach level 2 with 50 of 150, a third rounded down.
  it.each([
    ['pat', '#hubPatBtn', 'Erste Streicheleinheit', '1 / 0 / 0', 'Level: 1 (10 XP gesamt)', '10 / 100 XP (10 %)', '10%'],
    ['like', '#hubLikeBtn', 'Erstes Like', '0 / 1 / 0', 'Level: 1 (25 XP gesamt)', '25 / 100 XP (25 %)', '25%'],
    ['sub', '#hubSubBtn', 'Erstes Abo', '0 / 0 / 1', 'Level: 2 (150 XP gesamt)', '50 / 150 XP (33 %)', '33%'],
  ])('the %s button books the action, shows the new progress and milestone and tells the overlay', async (type, button, milestone, counts, level, progress, width) => {
    const run = await client.hatchedRun();
    const { hub } = await hubSignedInAs(run, { prompt: null, confirm: false });
    await hub.page.click(button);
    await expect.poll(hub.toasts).toContain(`Aktion '${type}' verbucht!`);
    const me = await client.me(run);
    expect(await rows(hub)).toEqual([
      'Name: Noch namenlos',
      `Status: ${me.status}`,
      level,
      `Fortschritt: ${progress}`,
      `Lumos / Likes / Subs: ${counts}`,
    ]);
    expect(await bar(hub)).toBe(width);
    expect(await hub.page.locator('#milestoneList li').allTextContents()).toEqual([milestone]);
    expect((await hub.emits('run-changed')).length).toBe(1);
  });

  it('refuses an action while the pet travels, with the time left, and locks the buttons', async () => {
    const run = await client.hatchedRun();
    const friend = await client.hatchedRun('Bo');
    await client.ok('POST', '/api/friends/connect', run.token, { friend_code: (await client.privacy(friend)).friend_code });
    const { hub } = await hubSignedInAs(run, { prompt: null, confirm: false });
    // The overlay (or another computer) sent the pet; the hub has not loaded since.
    const trip = await client.ok('POST', '/api/friends/send-visit', run.token, { friend_run_id: friend.runId, duration_preset: 'quick' });
    expect(await hub.page.isDisabled('#hubLikeBtn')).toBe(false);
    const pressedAt = Date.now();
    await hub.page.click('#hubLikeBtn');
    const refusal = /^Pet ist noch unterwegs \((1 Min\.|\d+ Sek\.)\) – keine lokalen XP\.$/;
    let said = '';
    await expect.poll(async () => (said = (await hub.toasts()).find((t) => refusal.test(t)) ?? '')).not.toBe('');
    // The time left as the server counted it while the like was under way.
    expectSecondsLeft(secondsOf(said), Date.parse(String(trip.away_until)), pressedAt, Date.now());
    // The run is loaded again: the hub now knows the trip.
    await expect.poll(() => hub.page.isDisabled('#hubLikeBtn')).toBe(true);
    expect(await hub.page.isDisabled('#hubPatBtn')).toBe(true);
    expect((await client.me(run)).likes_given).toBe(0);
    expect(await hub.emits('run-changed')).toEqual([]);
  });

  it('saves a name without its blanks and clears it again', async () => {
    const run = await client.hatchedRun();
    const { hub } = await hubSignedInAs(run, { prompt: null, confirm: false });
    await hub.page.fill('#petNameInput', '  Bello ');
    await hub.page.click('#btnSavePetName');
    await expect.poll(hub.toasts).toContain('Name auf „Bello“ gespeichert!');
    expect((await client.me(run)).pet_name).toBe('Bello');
    expect(await hub.text('#hubSubtitle')).toContain('· „Bello“ ·');
    expect((await rows(hub))[0]).toBe('Name: Bello');
    expect(await hub.page.inputValue('#petNameInput')).toBe('Bello');

    await hub.page.fill('#petNameInput', '   ');
    await hub.page.click('#btnSavePetName');
    await expect.poll(hub.toasts).toContain('Name geleert.');
    expect((await client.me(run)).pet_name ?? '').toBe('');
    expect((await rows(hub))[0]).toBe('Name: Noch namenlos');
    expect(await hub.text('#hubSubtitle')).not.toContain('„');
    expect((await hub.emits('run-changed')).length).toBe(2);
  });
});

describe('ending the run', () => {
  it('names an unnamed pet, confirms, drops the sign-in record and shows the pet in the hall of fame', async () => {
    const run = await client.hatchedRun();
    const { hub, dialogs } = await hubSignedInAs(run, { prompt: '  Bello  ', confirm: true });
    await hub.page.click('#btnKillRun');

    await expect.poll(hub.toasts).toContain('Run beendet! Neues Ei wird erstellt…');
    expect(dialogs).toEqual([
      ['prompt', NAME_PROMPT, ''],
      ['confirm', KILL_CONFIRM, ''],
    ]);
    const bello = hub.page.locator('#hofList li', { hasText: 'Bello' });
    expect(await bello.locator('strong').textContent()).toBe('Bello');
    expect(await bello.textContent()).toMatch(/^Bello \(.+ · .+\) — Lv\.\d+ \(\d+ XP\)$/);

    expect((await client.call('GET', '/api/runs/me', run.token)).status).toBe(410);
    expect((await hub.invokes('save_auth_store')).at(-1)?.args).toEqual({ authJson: null });
    expect((await hub.emits('run-changed')).length).toBeGreaterThan(0);
    expect(
      await hub.page.evaluate(() => [localStorage.getItem('vesk_run_auth_v1'), localStorage.getItem('vesk_last_run_v1')]),
    ).toEqual([null, null]);
    // 700 ms later the hub looks for the new egg, which the overlay has not created yet.
    await expect.poll(hub.toasts).toContain('Fehler beim Laden: Kein run_token vorhanden');
    expect(hub.errors).toEqual([]);
    await hub.close();
  });

  it('changes nothing when the name prompt is cancelled', async () => {
    const run = await client.hatchedRun();
    const { hub, dialogs } = await hubSignedInAs(run, { prompt: null, confirm: true });
    await hub.page.click('#btnKillRun');
    await expect.poll(() => dialogs.length).toBe(1);
    // A second click asks for the name again: nothing came between the two.
    await hub.page.click('#btnKillRun');
    await expect.poll(() => dialogs.length).toBe(2);
    expect(dialogs.map((d) => d[0])).toEqual(['prompt', 'prompt']);
    const me = await client.me(run);
    expect(me.status).not.toBe('killed');
    expect(me.pet_name).toBeNull();
    expect(await hub.invokes('save_auth_store')).toEqual([]);
    await hub.close();
  });

  it('keeps a named run when the confirmation is declined, asking no name', async () => {
    const run = await client.hatchedRun('Momo');
    const { hub, dialogs } = await hubSignedInAs(run, { prompt: 'nie', confirm: false });
    await hub.page.click('#btnKillRun');
    await expect.poll(() => dialogs.length).toBe(1);
    // A second click asks again: nothing came between the two.
    await hub.page.click('#btnKillRun');
    await expect.poll(() => dialogs.length).toBe(2);
    expect(dialogs.map((d) => d[0])).toEqual(['confirm', 'confirm']);
    const me = await client.me(run);
    expect(me.pet_name).toBe('Momo');
    expect(me.status).not.toBe('killed');
    expect(await hub.invokes('save_auth_store')).toEqual([]);
    await hub.close();
  });
});
