// The hub's settings tab against the real game server: saving the address and
// the privacy, a server that cannot be reached, start with the system,
// updates, the hit-debug line, the browser-source profiles and recovery.
import { describe, expect, it } from 'vitest';
import { authOf, type TestRun } from './gameClient';
import { unusedAddress } from './gameServer';
import type { Hub, HubOptions } from './hubHarness';
import { useHubSuite } from './hubSuite';
import { nativeReplies, setNativeReplies, type NativeReplies } from './nativeReplies';
import { pageTurn } from './pageTurns';


const suite = useHubSuite();
const { server, client } = suite;

async function settingsHub(run: TestRun | null, replies: NativeReplies = {}, extra: Partial<HubOptions> = {}): Promise<Hub> {
  const hub = await suite.open({
    config: { apiBaseUrl: server.url },
    auth: run ? authOf(run) : null,
    beforeLoad: nativeReplies(replies),
    ...extra,
  });
  if (run) await expect.poll(() => hub.text('#hubSubtitle')).toContain(`Run ${run.runId.slice(0, 8)}…`);
  // The save and recovery buttons are wired once every load of the start has
  // answered, the hall of fame's being only one of them.
  await expect.poll(() => hub.text('#hofList')).not.toBe('');
  await hub.settled();
  await hub.page.click('.tab[data-tab="settings"]');
  return hub;
}

function storedConfig(hub: Hub): Promise<Record<string, unknown>> {
  return hub.page.evaluate(() => JSON.parse(localStorage.getItem('vesk_app_config_v1') ?? '{}') as Record<string, unknown>);
}

describe('saving address and privacy', () => {
  it('saves the address, sends the privacy within 0 to 5, announces both events and keeps the address through the re-sync', async () => {
    const run = await client.hatchedRun();
    const hub = await settingsHub(run);
    expect(await hub.page.inputValue('#apiUrlInput')).toBe(server.url);
    const newAddress = `${server.url.replace('127.0.0.1', 'localhost')}/`;
    await hub.page.fill('#apiUrlInput', `  ${newAddress}  `);
    await hub.page.selectOption('#privacyRanking', 'anon');
    await hub.page.selectOption('#privacyMailbox', 'paused');
    await hub.page.fill('#privacyMaxGuests', '9');
    const emitsBefore = (await hub.emits()).length;
    await hub.page.click('#btnSaveSettings');

    const saved = newAddress.replace(/\/$/, '');
    await expect.poll(hub.toasts).toContain(`Gespeichert! Server: ${saved}`);
    await expect.poll(async () => (await hub.emits()).slice(emitsBefore).map((e) => [e.event, e.payload])).toEqual([
      ['config-updated', {}],
      ['run-changed', null],
    ]);
    const privacy = (await client.me(run)).privacy as Record<string, unknown>;
    expect([privacy.ranking_visibility, privacy.mailbox_mode, privacy.max_guests]).toEqual(['anon', 'paused', 5]);
    // run-changed copied the native store back, while its save may have been
    // pending, before the message came.
    expect((await hub.invokes('load_local_store')).length).toBeGreaterThan(1);
    expect((await storedConfig(hub)).apiBaseUrl).toBe(saved);
    const lastNative = (await hub.invokes('save_config_store')).at(-1);
    expect(JSON.parse(String(lastNative?.args.configJson)).apiBaseUrl).toBe(saved);
    // The field is not rewritten with the normalised address; the run reload fills the privacy back.
    expect(await hub.page.inputValue('#apiUrlInput')).toBe(`  ${newAddress}  `);
    expect(await hub.page.inputValue('#privacyMaxGuests')).toBe('5');
    expect(hub.errors).toEqual([]);
    await hub.close();
  });

  it('keeps the new address locally and sends no event when the server cannot be reached', async () => {
    const run = await client.hatchedRun();
    const hub = await settingsHub(run);
    const away = await unusedAddress();
    await hub.page.fill('#apiUrlInput', away);
    const emitsBefore = (await hub.emits()).length;
    await hub.page.click('#btnSaveSettings');

    // The message ends the save: what it would have announced came before.
    await expect.poll(hub.toasts).toContainEqual(expect.stringMatching(/^Lokal gespeichert, Server-Sync fehlgeschlagen: .+/));
    expect((await hub.emits()).slice(emitsBefore)).toEqual([]);
    expect((await storedConfig(hub)).apiBaseUrl).toBe(away);
    await hub.close();
  });
});

describe('start with the system', () => {
  it('shows the stored state, follows the tray and reports a refused change', async () => {
    const hub = await settingsHub(null, { get_autostart: { ok: true } });
    expect(await hub.page.isChecked('#autostartCheck')).toBe(true);
    await hub.fire('autostart-updated', { enabled: false });
    await expect.poll(() => hub.page.isChecked('#autostartCheck')).toBe(false);

    await hub.page.click('#autostartCheck');
    await expect.poll(hub.toasts).toContain('Autostart aktiviert.');
    expect((await hub.invokes('set_autostart')).at(-1)?.args).toEqual({ enabled: true });

    await setNativeReplies(hub.page, { set_autostart: { err: 'Zugriff verweigert. (os error 5)' } });
    await hub.page.click('#autostartCheck');
    await expect.poll(hub.toasts).toContain('Autostart-Fehler: Zugriff verweigert. (os error 5)');
    expect(await hub.page.isChecked('#autostartCheck')).toBe(false);
    await hub.close();
  });

  it.each([
    // What the box does differs: a registry value on Windows, an autostart entry started at log-in elsewhere.
    ['Linux x86_64', 'Beim Anmelden starten (Autostart-Eintrag)'],
    ['Win32', 'Mit Windows starten (Autostart in Registry)'],
  ])('on %s the box says %j', async (platform, label) => {
    const hub = await settingsHub(null, {}, {
      beforeLoad: async (page) => {
        await nativeReplies({})(page);
        await page.addInitScript((p) => Object.defineProperty(navigator, 'platform', { get: () => p }), platform);
      },
    });
    const row = hub.page.locator('label.check-row', { has: hub.page.locator('#autostartCheck') });
    expect((await row.innerText()).trim()).toBe(label);
    await hub.close();
  });
});

describe('version and updates', () => {
  it('shows the version, an offered update, none, a failed check, and the install outcomes', async () => {
    const hub = await settingsHub(null, { check_app_update: { ok: { current_version: '0.1.21', version: '0.2.0', notes: '' } } });
    expect(await hub.text('#appVersionInfo')).toBe('Installierte Version: v0.1.21');
    expect(await hub.text('#updateStatusText')).toBe('');

    await hub.page.click('#btnCheckUpdate');
    await expect.poll(() => hub.text('#updateStatusText')).toBe('Update v0.2.0 verfügbar! ');
    expect(await hub.text('#btnInstallUpdate')).toBe('v0.2.0 installieren & neu starten');
    expect(await hub.page.isVisible('#btnInstallUpdate')).toBe(true);
    expect((await hub.invokes('check_app_update')).at(-1)?.args).toEqual({ apiBaseUrl: server.url });

    await setNativeReplies(hub.page, { install_app_update: { err: 'Download request failed with status: 404' } });
    await hub.page.click('#btnInstallUpdate');
    await expect.poll(() => hub.text('#updateStatusText')).toBe('Installation fehlgeschlagen: Download request failed with status: 404');
    // A release withdrawn in between: the line must not stay on "installing".
    await setNativeReplies(hub.page, { install_app_update: { ok: false } });
    await hub.page.click('#btnInstallUpdate');
    await expect.poll(() => hub.text('#updateStatusText')).toBe('Du hast bereits die neueste Version.');
    expect((await hub.invokes('install_app_update')).at(-1)?.args).toEqual({ apiBaseUrl: server.url });

    await setNativeReplies(hub.page, { check_app_update: { ok: { current_version: '0.1.21', version: '0.3.1', notes: 'Neue Hüte' } } });
    await hub.page.click('#btnCheckUpdate');
    await expect.poll(() => hub.text('#updateStatusText')).toBe('Update v0.3.1 verfügbar! (Neue Hüte)');

    await setNativeReplies(hub.page, { check_app_update: { ok: null } });
    await hub.page.click('#btnCheckUpdate');
    await expect.poll(() => hub.text('#updateStatusText')).toBe('Du hast bereits die neueste Version.');
    expect(await hub.page.isVisible('#btnInstallUpdate')).toBe(false);

    await setNativeReplies(hub.page, { check_app_update: { err: 'Ungültige Update-URL: relative URL without a base' } });
    await hub.page.click('#btnCheckUpdate');
    await expect.poll(() => hub.text('#updateStatusText')).toBe(
      'Update-Prüfung fehlgeschlagen: Ungültige Update-URL: relative URL without a base',
    );
    expect(await hub.page.isVisible('#btnInstallUpdate')).toBe(false);
    await hub.close();
  });

  it('switches to the settings tab and checks when the tray asks', async () => {
    const hub = await settingsHub(null, { check_app_update: { ok: null } });
    await hub.page.click('.tab[data-tab="status"]');
    const checks = (await hub.invokes('check_app_update')).length;
    await hub.fire('trigger-update-check');
    await expect.poll(async () => (await hub.invokes('check_app_update')).length).toBe(checks + 1);
    expect(await hub.page.getAttribute('#tab-settings', 'class')).toContain('active');
    await expect.poll(() => hub.text('#updateStatusText')).toBe('Du hast bereits die neueste Version.');
    await hub.close();
  });
});

describe('hit-debug line', () => {
  it('shows the native reply in its one-line form and follows it every second', async () => {
    const hub = await settingsHub(null, {
      get_hit_debug: {
        ok: {
          ghost_mode: false,
          hit_rects: [{ height: 180.4, width: 150.6, x: 884.5, y: 320.49 }],
          ignore_cursor: null,
          main_window: { cursor: [12.6, -3.2], dpr: 1.25, pos: [0, 540], scale: 1.5, size: [1920, 500] },
        },
      },
    });
    await expect.poll(() => hub.text('#hitDebugInfo')).toBe(
      'Hitbox(px): 885,320 (151×180) · Cursor(px): 13,-3 · Win: 0,540 (1920×500) · Scale: 1.5 / DPR: 1.25 · Ignore: null · Ghost: false',
    );
    await setNativeReplies(hub.page, {
      get_hit_debug: { ok: { ghost_mode: true, hit_rects: [], ignore_cursor: true, main_window: null } },
    });
    await expect.poll(() => hub.text('#hitDebugInfo')).toBe(
      'Hitbox(px): LEER · Cursor(px): ? · Win: ? (?) · Scale: ? / DPR: ? · Ignore: true · Ghost: true',
    );
    await hub.close();
  });

  it('asks nothing while the hub is hidden and asks at once when it shows again', async () => {
    // Page time moves only as the test lets it.
    const hub = await settingsHub(
      null,
      { get_hit_debug: { ok: { ghost_mode: false, hit_rects: [], ignore_cursor: null, main_window: null } } },
      { fakeClock: true },
    );
    await hub.page.clock.runFor(1000);
    await expect.poll(async () => (await hub.invokes('get_hit_debug')).length).toBeGreaterThan(1);
    // The page is hidden as the shell hides the hub.
    await hub.page.evaluate(() => {
      const w = window as unknown as { hubShown: boolean };
      w.hubShown = false;
      Object.defineProperty(document, 'visibilityState', {
        configurable: true,
        get: () => (w.hubShown ? 'visible' : 'hidden'),
      });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const asked = (await hub.invokes('get_hit_debug')).length;
    // The refresh timer comes round twice while hidden.
    await hub.page.clock.runFor(2000);
    await pageTurn(hub.page);
    expect((await hub.invokes('get_hit_debug')).length).toBe(asked);

    await hub.page.evaluate(() => {
      (window as unknown as { hubShown: boolean }).hubShown = true;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await expect.poll(async () => (await hub.invokes('get_hit_debug')).length).toBeGreaterThan(asked);
    await hub.close();
  });
});

describe('browser-source profiles', () => {
  it('shows the configured port, copies an address and announces both profiles when a box changes', async () => {
    const hub = await suite.open({
      config: { apiBaseUrl: server.url, obsLocalPort: 4999 },
      beforeLoad: nativeReplies({}),
    });
    await hub.page.click('.tab[data-tab="settings"]');
    expect(await hub.text('#obsUrlIngame')).toBe('http://127.0.0.1:4999/obs?profile=ingame');
    expect(await hub.text('#obsUrlChat')).toBe('http://127.0.0.1:4999/obs?profile=chat');
    // Defaults: chat shows name, guests and likes; in-game shows nothing.
    expect(await hub.page.isChecked('#obsChatName')).toBe(true);
    expect(await hub.page.isChecked('#obsIngameName')).toBe(false);

    await hub.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.site.url });
    await hub.page.click('#btnCopyObsChat');
    await expect.poll(hub.toasts).toContain('Just-Chatting OBS-URL kopiert!');
    expect(await hub.page.evaluate(() => navigator.clipboard.readText())).toBe('http://127.0.0.1:4999/obs?profile=chat');

    await hub.page.click('#obsChatText');
    await expect.poll(hub.toasts).toContain('OBS-Profil „chat“ aktualisiert.');
    const payload = (await hub.emits('config-updated')).at(-1)?.payload as Record<string, unknown>;
    expect(Object.keys(payload)).toEqual(['obsProfiles']);
    expect(payload.obsProfiles).toEqual({
      ingame: { showNameLevel: false, showGuests: false, permanentGuests: false, showMailboxLikes: false, showMailboxText: false },
      chat: { showNameLevel: true, showGuests: true, permanentGuests: false, showMailboxLikes: true, showMailboxText: true },
    });
    await hub.close();
  });
});

describe('recovery secret', () => {
  it('sends nothing for a blank secret and reports a refused one without touching the sign-in', async () => {
    const run = await client.hatchedRun();
    const hub = await settingsHub(run);
    const requests: string[] = [];
    hub.page.on('request', (r) => {
      if (r.url().includes('/api/runs/recover')) requests.push(r.postData() ?? '');
    });
    await hub.page.fill('#recoverInput', '    ');
    await hub.page.click('#btnRecoverRun');

    // The refused secret's request comes after whatever the blank one sent.
    await hub.page.fill('#recoverInput', 'f'.repeat(64));
    await hub.page.click('#btnRecoverRun');
    await expect.poll(() => requests.some((body) => body.includes('f'.repeat(64)))).toBe(true);
    expect(requests).toHaveLength(1);
    await expect.poll(async () => (await hub.toasts()).at(-1)).not.toBe('Bereit.');
    expect(await hub.invokes('save_auth_store')).toEqual([]);
    expect(await hub.page.evaluate(() => localStorage.getItem('vesk_run_auth_v1'))).toBe(JSON.stringify(authOf(run)));
    await hub.close();
  });

  it('takes over a run by its secret without the former read token, and shows the secret on request', async () => {
    const former = await client.hatchedRun('Alt');
    const other = await client.hatchedRun('Umzug');
    const hub = await settingsHub(former);
    expect(await hub.text('#recoverySecretVal')).toBe('••••••••');
    await hub.page.click('#btnToggleRecovery');
    expect(await hub.text('#recoverySecretVal')).toBe(former.recoverySecret);

    await hub.page.fill('#recoverInput', `  ${other.recoverySecret} `);
    await hub.page.click('#btnRecoverRun');
    await expect.poll(hub.toasts).toContain('Run erfolgreich wiederhergestellt!');
    const auth = JSON.parse(String((await hub.invokes('save_auth_store')).at(-1)?.args.authJson)) as Record<string, string>;
    expect(auth.runId).toBe(other.runId);
    expect(auth.recoverySecret).toBe(other.recoverySecret);
    expect(auth.obsReadToken).toBe('');
    expect((await client.call('GET', '/api/runs/me', auth.runToken)).body.pet_name).toBe('Umzug');
    expect((await hub.emits('run-changed')).length).toBeGreaterThan(0);
    await expect.poll(() => hub.text('#hubSubtitle')).toContain(`Run ${other.runId.slice(0, 8)}…`);
    // The shown line is not refreshed by the recovery; toggling twice reads the new secret.
    expect(await hub.text('#recoverySecretVal')).toBe(former.recoverySecret);
    await hub.page.click('#btnToggleRecovery');
    await hub.page.click('#btnToggleRecovery');
    expect(await hub.text('#recoverySecretVal')).toBe(other.recoverySecret);
    expect(await hub.page.inputValue('#recoverInput')).toBe(`  ${other.recoverySecret} `);
    await hub.close();
  });
});
