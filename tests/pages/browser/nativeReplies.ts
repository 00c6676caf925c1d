// Programmable answers of native commands for the hub's fake shell: a command
// named here answers its value or is refused with its error text, or answers
// its value only once the test releases it (a late reply); the others keep
// the recording shell's answers. The test may change them at any time.
//   await openHub(browser, url, { config, beforeLoad: nativeReplies({ get_autostart: { ok: true } }) });
//   await setNativeReplies(page, { install_app_update: { held: false } }); ... await releaseNative(page);
import type { Page } from 'playwright-core';

export type NativeReply = { ok: unknown } | { err: string } | { held: unknown };
export type NativeReplies = Record<string, NativeReply>;

function installReplies(initial: NativeReplies): void {
  const w = window as unknown as Record<string, unknown>;
  w.__nativeReplies = initial;
  const heldReplies: (() => void)[] = [];
  w.__releaseNative = () => {
    for (const answer of heldReplies.splice(0)) answer();
  };
  const shell = w.__vesk as { invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
  const recorded = shell.invoke.bind(shell);
  shell.invoke = (cmd, args = {}) => {
    const own = (w.__nativeReplies as NativeReplies)[cmd];
    const recording = recorded(cmd, args);
    if (!own) return recording;
    if ('held' in own) return new Promise((answer) => heldReplies.push(() => answer(own.held)));
    return 'err' in own ? Promise.reject(own.err) : Promise.resolve(own.ok);
  };
}

/** A beforeLoad hook giving these commands these answers. */
export function nativeReplies(initial: NativeReplies): (page: Page) => Promise<void> {
  return async (page) => {
    await page.addInitScript(installReplies, initial);
  };
}

/** Changes the answers of a loaded page. */
export async function setNativeReplies(page: Page, replies: NativeReplies): Promise<void> {
  await page.evaluate((r) => {
    const w = window as unknown as { __nativeReplies: NativeReplies };
    Object.assign(w.__nativeReplies, r);
  }, replies);
}

/** Answers every held reply of the page. */
export async function releaseNative(page: Page): Promise<void> {
  await page.evaluate(() => (window as unknown as { __releaseNative: () => void }).__releaseNative());
}
