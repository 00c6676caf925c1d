// The page clock standing still from the moment it is put into the pages, for
// tests that move page time themselves.
//   await pausedClock(tab);                         // before the page loads: page time is now
//   await pausedClock(tab, Date.parse(hatchAt));     // or any other moment
//   await tab.clock.runFor(5000);                    // then time moves only by the test
import type { Page } from 'playwright-core';

/**
 * Installs the page clock of the tab's context standing still at `time` (a
 * `prepare` step, before the page loads): page time moves only when the test
 * says so. Pausing is the clock's first step in the context, so the clock never
 * runs on its own, and no later step can find its moment already passed however
 * slow the machine is (a clock installed running and paused later can: it
 * fails with "Cannot fast-forward to the past"). Call it once per context.
 */
export async function pausedClock(tab: Page, time: number | Date = Date.now()): Promise<void> {
  await tab.clock.pauseAt(time);
}
