// Page tests in Debian's Chromium, driven by playwright-core against the built
// pages (pages/dist) served on loopback.
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['tests/pages/browser/**/*.test.ts'],
    environment: 'node',
    // Deadlines only end a test that hangs: every wait ends as soon as what it
    // waits for happened, and a busy or two-core machine is slow.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    fileParallelism: true,
    // Each file runs its own Chromium; more at once than this, or than the
    // cores this run may use, only makes them compete and miss their timers.
    maxWorkers: Math.max(1, Math.min(3, availableParallelism())),
    // Pages answer through real servers and timers; leave room on a busy machine.
    expect: { poll: { timeout: 30_000 } },
  },
});
