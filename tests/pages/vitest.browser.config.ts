// Page tests in Debian's Chromium, driven by playwright-core against the built
// pages (pages/dist) served on loopback.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['tests/pages/browser/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: true,
    // Each file runs its own Chromium; more at once than this only makes
    // them compete for the cores and miss their timers.
    maxWorkers: 3,
    // Pages answer through real servers and timers; leave room on a busy machine.
    expect: { poll: { timeout: 10_000 } },
  },
});
