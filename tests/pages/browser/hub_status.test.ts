// The hub's status tab against the real game server: ending the run into the
// hall of fame, with its name prompt and confirmation.
import type { Dialog } from 'playwright-core';
import { describe, expect, it } from 'vitest';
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
  // Buttons are wired once the first load has finished.
  await expect.poll(() => hub.text('#hofList')).not.toBe('');
  return { hub, dialogs };
}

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
    await new Promise((ok) => setTimeout(ok, 300));
    expect(dialogs).toHaveLength(1);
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
    await new Promise((ok) => setTimeout(ok, 300));
    expect(dialogs.map((d) => d[0])).toEqual(['confirm']);
    expect((await client.me(run)).pet_name).toBe('Momo');
    expect(await hub.invokes('save_auth_store')).toEqual([]);
    await hub.close();
  });
});
