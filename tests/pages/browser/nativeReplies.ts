// Programmable answers of native commands for the hub's fake shell: a command
// named here answers its value or is refused with its error text; the others
// keep the recording shell's answers. The test may change them at any time.
//   await openHub(browser, url, { config, beforeLoad: nativeReplies({ get_autostart: { ok: true } }) });
import type { Page } from 'playwright-core';

export type NativeReply = { ok: unknown } | { err: string };
export type NativeReplies = Record<string, NativeReply>;

function installReplies(initial: NativeReplies): void {
  const w = window as unknown as Record<string, unknown>;
  w.__nativeReplies = initial;
  const shell = w.__vesk as { invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
  const recorded = shell.invoke.bind(shell);
  shell.invoke = (cmd, args = {}) => {
    const own = (w.__nativeReplies as NativeReplies)[cmd];
    const recording = recorded(cmd, args);
    if (!own) return recording;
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
